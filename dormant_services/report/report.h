#pragma once
// The report object: a template, the report datasets it reads, the functions registered for
// its expressions and, once prepared, its pages. Preparing runs no window; the preview, the
// designer and the printer work on what it holds.
#include "dormant_services/report/report_dataset.h"
#include "dormant_services/report/report_model.h"

#include <QObject>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class Connection;
class ReportQueryDataset;

// A function registered for a report's expressions: answered by the report's user-function
// handler, which gets the name in capitals.
struct ReportFunction {
    QString name, declaration, category, description;
};

// A button the program adds to the report's preview window.
struct ReportPreviewButton {
    QString caption;
    int width = 75;
    int left = 0;
    std::function<void()> click;
};

class Report : public QObject {
    Q_OBJECT
public:
    explicit Report(QObject* parent = nullptr);
    ~Report() override;

    report::ReportTemplate tmpl;
    QString fileName;    // the template's file once loaded or saved
    QString printerName; // empty: the default printer
    int copies = 1;
    report::PreparedPages prepared;
    std::vector<ReportFunction> functions;
    std::vector<ReportPreviewButton> previewButtons;
    // Where the template's own queries run; without one a template with queries cannot prepare.
    Connection* connection = nullptr;
    // Answers a registered function; a null value leaves the answer empty.
    std::function<QVariant(const QString& methodName, const QVariantList& params)> onUserFunction;

    // False when the file does not exist (the report stays as it was); throws RuntimeError when
    // it cannot be read or is no template.
    bool loadFromFile(const QString& path);
    // Written whole or not at all.
    void saveToFile(const QString& path);

    void addDataset(ReportDataset* ds);
    QList<ReportDataset*> datasets() const;
    ReportDataset* findDataset(const QString& userName) const;

    // Registers a function by its declaration ("function NAME(a: int64):string;").
    void addFunction(const QString& declaration, const QString& category, const QString& description);
    const ReportFunction* findFunction(const QString& name) const;
    // The names of the script's own items, at most `limit`.
    QStringList scriptItemNames(int limit) const;

    // Prepares the pages afresh; throws RuntimeError when an expression fails.
    void prepareReport();
    void addPreviewButton(const ReportPreviewButton& b)
    {
        previewButtons.push_back(b);
        emit previewButtonAdded();
    }
    // Tells the preview that the prepared pages changed.
    void pagesChanged() { emit preparedChanged(); }

signals:
    void preparedChanged();
    void previewButtonAdded();

private:
    void openQueries();
    QList<QPointer<ReportDataset>> datasets_;
    std::vector<std::unique_ptr<ReportQueryDataset>> queries_; // the template's, found first
};
