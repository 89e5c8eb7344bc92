#pragma once
// The program's main window `fm_main`: the connection page and the login sequence that brings
// it to the invoice list, the toolbars, the progress bar of long commands and the invoice
// grid view `table`. It lives for the whole run; closing it ends the program.
#include "foundation/main_window_link.h"

#include <QMainWindow>
#include <memory>

namespace Ui {
class Tfm_main;
}
class GridTableView;
class QAction;
class QMenu;

class Tfm_main final : public QMainWindow, public MainWindowLink {
    Q_OBJECT
public:
    explicit Tfm_main(QWidget* parent = nullptr);
    ~Tfm_main() override;

    Ui::Tfm_main* form() const { return ui.get(); }
    GridTableView* table() const;

    // --- MainWindowLink ---
    QString developerKeyText() const override;
    void setCounterCaption(const QString& item, const QString& caption) override;
    QProgressBar* progressBar() override;

    // --- event handlers ---
    void FormCreate() {}
    void FormShow();
    void FormClose();
    void bloginClick();
    void b_refreshClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<Ui::Tfm_main> ui;
    QMenu* m_system = nullptr; // the toolbar's submenu "سیستم"
    bool shown_ = false;
};

extern Tfm_main* fm_main;
