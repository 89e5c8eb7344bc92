#pragma once
// The program's main window `fm_main`: the connection page and the login sequence that brings
// it to the invoice list, the toolbars, the progress bar of long commands and the invoice
// grid view `table` with the commands over its invoices. It lives for the whole run; closing
// it ends the program.
#include "foundation/busy_mark.h"
#include "foundation/main_window_link.h"

#include <QMainWindow>
#include <functional>
#include <memory>

namespace Ui {
class Tfm_main;
}
class GridTableView;
class QAction;
class QMenu;
class QTimer;

class Tfm_main final : public QMainWindow, public MainWindowLink {
    Q_OBJECT
public:
    explicit Tfm_main(QWidget* parent = nullptr);
    ~Tfm_main() override;

    GridTableView* table() const;

    // --- MainWindowLink ---
    QString developerKeyText() const override;
    void setCounterCaption(const QString& item, const QString& caption) override;
    QProgressBar* progressBar() override;
    LoginFields loginFields() const override;

    // The program's busy mark: true while a command over several invoices or a request runs;
    // a second command started meanwhile (from the events it processes) does nothing.
    bool& busy = programBusy();

    // Ends the process at once; tests put a recorder here.
    std::function<void()> exitProcess;

    // --- event handlers ---
    void FormCreate() {}
    void FormShow();
    void FormClose();
    void bloginClick();

    // list and pickup
    void b_refreshClick();
    void b_other_dbClick();
    void cxButton5Click();
    void tableDblClick();
    // the ellipsis of the list's inf_coname column
    void tableinf_conamePropertiesButtonClick();

    // windows, pages, links, exit
    void dxBarButton14Click();
    void b_tamasClick();
    void dxBarButton1Click();
    void cxButton3Click();
    void cxButton10Click();
    void cxButton11Click();
    void cxButton12Click();
    void cxButton9Click();
    void b_exitClick();
    void dxBarButton9Click();
    void dxBarButton2Click();

    // derivation, validation, deletion
    void gen_from(const QString& typ);
    void dxBarButton10Click();
    void dxBarButton16Click();
    void dxBarButton13Click();
    void dxBarButton12Click();
    void dxBarButton11Click();
    void b_checkerClick();
    void b_debuggerClick();
    void b_soratClick();
    void b_rizClick();
    void dxBarButton5Click();
    void dxBarButton6Click();

    // the invoice workbook, and the list's export as shown
    void dxBarButton3Click();
    void dxBarButton4Click();
    void b_g_excellClick();

    // send and inquiry batches, queues, results, manual send
    void b_ersalClick();
    void b_esterClick();
    void dxBarButton8Click();
    void dxBarButton21Click();
    void dxBarButton19Click();
    void b_payamsClick();
    void dxBarButton15Click();

    // national-id inquiries; `header_id` empty: the answer belongs to no invoice and is shown
    void est_shenase_meli(const QString& shenase, const QString& header_id);
    void b_est_shenase_tokenClick();
    void b_est_shenase_soratClick();
    void b_set_taraf_nameClick();
    void cxButton7Click();
    void b_sher_tokClick();
    void cxButton6Click();

    // automatic engine
    void ch_atomatedPropertiesChange();
    void cxSpinEdit1PropertiesChange();
    void ato_timerTimer();
    void b_ato_sendClick();
    QTimer* ato_timer = nullptr;
    // Milliseconds of one minute of the engine's period; tests shorten it.
    qint64 msPerMinute = 60000;
    // The batches' pauses in tenths of a second; tests and the benchmark may replace it.
    std::function<void(int tenths)> pause;

    // server message, new version, installer, database version
    void b_srv_noticeClick();
    void b_load_payamClick();
    void cxButton13Click();
    void b_www_verClick();
    void b_inf_verClick();
    void b_db_verClick();
    void b_db_upClick();

    // system information page: double click on mem_com_info
    void cxMemo2DblClick();

    // the database tool
    void b_sql_uiClick();
    void b_sqlClick();
    void dxBarButton7Click();

    // maintenance: the optimisation of the system and the working database, server settings
    void b_set_temp_winClick() override;
    void cxButton8Click();
    void b_sql_advClick();
    void cxButton2Click();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The companies-and-keys window reaches the list refresh and the national-id inquiry.
    void linkTokenWindow();
    void unlinkTokenWindow();
    void buildToolbars();
    void declareListColumns();
    void connectCommands();
    void connectSystemInfo();
    void connectDatabaseTool();
    void connectMaintenance();
    // The current invoice's id as the statements take it: 0 when there is none.
    qint64 currentInvoiceId() const;
    // Focuses each invoice of a snapshot of the list's selection in turn and runs `step` for
    // it, with a progress step labelled `label` after each.
    void walkSelected(const QString& label, const std::function<void(qint64 id)>& step);

    // The batches behind b_ersal and b_ester, run inside one busy scope. `interactive`: the
    // selection is checked (and the send asks) as on the invoice page; the engine runs them
    // without. `keys`: the invoices to walk, a snapshot of the ticked rows.
    void sendBatch(bool interactive);
    void inquiryBatch(bool interactive, const QVariantList* keys = nullptr);
    void runQueue(const QString& sql, bool send);
    bool invoicePageActive() const;
    // Reads the database's version into e_db_ver; false (its notice shown) when it cannot.
    bool readDatabaseVersion();
    void updateDatabase();
    void startEngineTimer();

    qint64 enginePeriodMs_ = 0; // the period taken when the box was last ticked; 0: none

    std::unique_ptr<Ui::Tfm_main> ui;
    QMenu* m_amaliat = nullptr;  // the toolbar's submenu "عملیات"
    QMenu* m_parvande = nullptr; // the toolbar's submenu "پرونده"
    QMenu* m_system = nullptr;   // the toolbar's submenu "سیستم"
    bool shown_ = false;
};

// The main window, null before it exists. Kept out of the global scope, where the generated
// form's setupUi(fm_main) would shadow it.
namespace open_windows {
extern Tfm_main* fm_main;
} // namespace open_windows
