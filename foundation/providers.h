#pragma once
// What the shared services ask of the screen: questions, notices, the error box and the
// file pickers. Tests put a scripted provider in its place and run headless.
#include <QString>

#include <memory>

class QMessageBox;

// A notice or question as the screen shows it: each carriage return (alone or before a line
// feed) is a line break, and each left-to-right run is isolated (text::isolateLeftToRight).
QString displayLines(const QString& text);

class UiProvider {
public:
    virtual ~UiProvider() = default;
    // A Yes/No question; true only for Yes.
    virtual bool ask(const QString& question) = 0;
    // A non-modal notice; `closeOthers` closes the notices now shown first.
    virtual void notify(const QString& header, const QString& msg, bool closeOthers) = 0;
    // The run time's error message (a failure that is no notice of ours).
    virtual void showError(const QString& msg) = 0;
    // A message box with its OK button, waited for.
    virtual void showMessage(const QString& msg) = 0;
    // File and folder pickers; empty text when cancelled.
    virtual QString openFile(const QString& pattern, const QString& startDir) = 0;
    virtual QString saveFile(const QString& pattern) = 0;
    virtual QString pickFolder() = 0;
};

// The production provider: QMessageBox, the alert windows and QFileDialog.
class QtUiProvider final : public UiProvider {
public:
    bool ask(const QString& question) override;
    void notify(const QString& header, const QString& msg, bool closeOthers) override;
    void showError(const QString& msg) override;
    void showMessage(const QString& msg) override;
    QString openFile(const QString& pattern, const QString& startDir) override;
    QString saveFile(const QString& pattern) override;
    QString pickFolder() override;

    // The boxes that ask() and showError() run, made but not yet shown.
    static std::unique_ptr<QMessageBox> questionBox(const QString& question);
    static std::unique_ptr<QMessageBox> errorBox(const QString& msg);
};
