#pragma once
// The shared services object: one instance, `patern`, never shown. It owns the program's
// connection `con` and the login state, and every window calls it for SQL access, notices
// and questions, registry settings, folders, files and progress.
#include "foundation/connection.h"
#include "foundation/core/install_settings.h"
#include "foundation/dataset.h"
#include "foundation/launcher.h"
#include "foundation/providers.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <memory>

class GridTableView;
class QAbstractButton;
class QAction;
class QPlainTextEdit;
class QTranslator;
class QWidget;
class ShDateEdit;
class TrayIcon;

class Tpatern final : public QObject {
    Q_OBJECT
public:
    explicit Tpatern(QObject* parent = nullptr);
    ~Tpatern() override;

    // --- login and diagnostic state ---
    QString reg_addr;
    QString sql_user;
    QString sql_pass;
    QString main_database;
    QString USER_ID;
    QString pass; // developer-mode key
    QString LAST_EROR;
    QString last_cmd_sql;
    QString last_eror_sql;

    Connection con{QStringLiteral("con")};
    InstallSettings settings;

    // Reads appdir/data/settings.ini; a file that cannot be read gives a notice and the defaults.
    void loadSettings();

    // --- screen providers ---
    UiProvider& ui() { return *ui_; }
    // Takes ownership; tests put a scripted provider here.
    void setUi(std::unique_ptr<UiProvider> ui);

    // --- failure exit, notices, questions ---
    [[noreturn]] void abortSilently();
    void raiser(const QString& msg);
    void showeror(const QString& e);
    void traybaloon(const QString& msg, const QString& header, bool new_window = false);
    bool chmsg(const QString& msg);
    void checkermsg(const QString& msg);
    void checkfield_val(const Field& af);
    void checkreadonly(const Dataset& adata);
    void formcl(Dataset& adataset);
    bool is_debuger() const;
    void show_err_dialog() {}

    // --- waits ---
    void sys_waiter(bool app_pros);
    void sys_sleep(int dahom, bool app_pros);

    // --- SQL access ---
    void activedataset(Dataset* dataset, const QString& cmt, bool if_active = false,
                       const QVariantList& params = {});
    void execsql(const QString& cmt, const QVariantList& params = {});
    QString datasetretunstr(const QString& cmt, const QVariantList& params = {});
    qint64 datasetretunadad(const QString& cmt, const QVariantList& params = {});
    static QString isnull(const QString& v, const QString& kh);
    void datasetpost(Dataset& adataset);
    QString serverdate();
    static QString shstr(const QDateTime& tarikh);
    QString say_rangedate_controls(const QString& af, ShDateEdit* eaz, ShDateEdit* eta,
                                   const QString& param);
    static QString say_rangedate_str(const QString& af, const QString& az, const QString& ta, const QString& param);

    // --- connection ---
    void databesecon(Connection& cone, const QString& aserver, const QString& adatabase, const QString& ausername,
                     const QString& apass, const QString& aurthen, int port);

    // --- registry and folders ---
    QString regread(const QString& addr, const QString& akey);
    void regwrite(const QString& addr, const QString& akey, const QString& aval);
    static QString appdir();
    static QString tempdir();

    // --- Persian texts of the components ---
    // Loads appdir/data/farsi.qm; a file that cannot be loaded gives a notice and the caller goes on.
    void langer();
    // Qt's own Persian texts (standard buttons, file dialogs, context menus), once per run;
    // a missing file leaves Qt's English texts.
    static void loadQtTexts();

    // --- layout files (per database, user, window and part) ---
    QString f_say_ininame(const QString& afm, const QString& apart, const QString& name = QString());
    // `act` is "load", "save" or "del"; `part` "grid", "filter" or "tree" (a GridTableView, or a
    // QTreeView for "tree").
    void iniact(const QString& Aname, const QString& afm, QObject* obj, const QString& act, const QString& part);
    void ini_filter(const QString& afile, GridTableView* aobj, const QString& act);

    // --- grid services ---
    void cxgrid_check_select(GridTableView* at, const QString& amsg, bool aselect_all);
    void requset_grid(GridTableView* ag, const QString& af, const QString& amsg);
    // One statement per selected row: `befere`, the row's value as a bound parameter, `after`;
    // `afterParams` bind the placeholders the caller puts in `after`.
    void halghe_grid(GridTableView* at, const QString& af, const QString& befere, const QString& after,
                     const QString& amsg, bool arefresh, bool selector_all, const QVariantList& afterParams = {});
    void cxset(GridTableView* table);
    void setgridcol(GridTableView* atv);
    void cxgridmod(QWidget* af, bool aact);
    void cxexportxls(GridTableView* g, const QString& aFileName);
    void free_log_sql(bool ques, int limit_mb, const QString& db_name);

    // --- progress on the main window's bar ---
    void prog_pos(qint64 ap, qint64 amax, bool app_pros, const QString& texer);

    // --- pickers, shell and files ---
    QString op_folder(); // empty when cancelled
    QString op_file(const QString& typ, const QString& adir);
    QString sd_file(const QString& typ);
    void openfile(const QString& af, const QString& apar);
    void open_explorer(const QString& apath);
    void open_url(const QString& addr);
    void adelfiles(const QString& apath, const QString& ext);
    static bool IsFileInUse(const QString& fName);
    void file_use_wait(const QString& af, int awaiter_sec);
    Launcher& launcher() { return *launcher_; }
    // Takes ownership; tests put a recording launcher here.
    void setLauncher(std::unique_ptr<Launcher> l) { launcher_ = std::move(l); }

    // --- downloads ---
    QNetworkAccessManager* httper = new QNetworkAccessManager(this);
    void dl_file(QNetworkAccessManager* http, const QString& S, const QString& d, bool show_err);
    void httperReceiveProgress(QObject* Sender, qint64 ABytesProceed, qint64 ATotalBytes);

    // --- server administration (defined in db_maintenance/) ---
    // The only programs the administration runs, on the database server or in a terminal
    // here: never a command text built from input.
    enum class SystemCommand { System,
                               Cpu,
                               Disks,
                               Memory };
    static QString systemCommandText(SystemCommand command);
    // The program's own date, time and number formats, set by datetimestyleset.
    struct RegionalFormats {
        bool set = false; // false: the system's own formats
        QString shortDate, longDate, shortTime, longTime;
        QChar dateSeparator, timeSeparator, decimalSeparator, thousandSeparator;
        QString currency;
        int currencyDecimals = 0;
    };
    RegionalFormats formats;

    // The server settings the maintenance relies on, through ALTER SYSTEM and a reload; a
    // login that may not change them gets a clear message.
    void sql_set_Adv(Connection& accon);
    // The first non-empty line of what the command printed on the database server.
    QString wmic(SystemCommand command);
    // Appends every non-empty line the command printed on the database server.
    void sql_cmd(SystemCommand command, QPlainTextEdit* amemo);
    void get_system_info(QPlainTextEdit* amemo);
    // Empties the program's own temporary folders when they hold at least `limit_mb` MB
    // (always for 0 or less); `cleaner` and `defrag` have nothing to start here.
    void free_temp(bool ques, bool cleaner, bool defrag, int limit_mb);
    void datetimestyleset(bool set_win);
    // Runs the command in a terminal window (or without one when no terminal starts); returns at once.
    void cmd_exe(SystemCommand commander);
    // The program's per-user temporary folder, ending in "/".
    static QString GetTempDirectory();
    static qint64 GetDirSize(const QString& dir, bool subdir);
    static QString GetComputerNetName();
    static QString get_ip();
    static bool internet_acs();

    // --- keyboard, forms, notices and dates (defined in dormant_services/) ---
    // Numbers the tab order of every control inside `Parent` by position (rows from the top,
    // then from the right) and makes the focus chain follow it.
    void Taborders(QWidget* Parent);
    // Screen height (width) minus the control's top (left) edge in its parent.
    int win_control_y(QObject* acmpt);
    int win_control_x(QObject* acmpt);
    // Key handler of currency editors: the keypad's "*" and "/" (Qt::KeypadModifier in
    // `shift`) scale a positive value by a thousand; `key` is passed on unchanged.
    void curKeyDown(QObject* Sender, int& key, Qt::KeyboardModifiers shift);
    // Focus colours of the Solar Hijri date pickers, plain and data-aware.
    void sh_p_enter(QObject* Sender);
    void sh_p_exit(QObject* Sender);
    void sh_db_p_enter(QObject* Sender);
    void sh_db_p_exit(QObject* Sender);
    static QString cureditformat();
    // The editor that holds the keyboard focus (the spin box or combo box around an inner
    // line edit); null when the focus is elsewhere or nowhere.
    static QWidget* GetEditor();

    void butvis(QAction* abut, bool acses);
    void butpaint(QAction* abut, const QString& acap);
    // Hides every menu of the window that has no visible entry, in the window's object order.
    void paint_submenu(QWidget* aform);
    // Shows every toolbar of the window but the first.
    void dxbarssho(QWidget* amenu);
    // Shows `f` (the active window when null) as an ordinary modal window until it closes.
    void modal_form(QWidget* f);
    // True when a child window of the frame's multi-document area has a name starting with
    // `taform`; false while the frame is minimised.
    bool check_form_show(QWidget* mdi, const QString& taform);

    TrayIcon* trayicon = nullptr; // made on first use, hidden until tray(true)
    QPointer<QAbstractButton> tray_button;
    void balloon(const QString& amsg, const QString& atitle, bool abeep);
    void tray(bool show);
    void trayiconClick(QObject* Sender);
    bool reg_check_read(const QString& key);
    int timer_val();
    // `act` "load" or "save"; the "form" and "controls" parts of a window's layout files.
    void ini_forms(const QString& afile, QWidget* aobj, const QString& act);
    void ini_conrols(const QString& afile, QWidget* aobj, const QString& act);
    void ini_del(const QString& fm);

    void tarikhchecker(const QString& tar);
    static QDate strdate(const QString& tarikh);
    static void datepicker_val(ShDateEdit* adate, const QString& VAL);
    QString datemiladi(const QString& sh) const;
    QString lang_date(const QString& sh) const;
    static QString dateader(const QString& tarikh, int ader);
    static QString mahader(const QString& tarikh, int add);
    static QString correctdate(const QString& tar);
    QString servertime();
    QString timeader(const QString& azaman, const QString& amin);
    QString timeincer(const QString& azaman, const QString& amin);
    void scope_checker(const QString& az_d, const QString& ta_d, const QString& az_t, const QString& ta_t);

private:
    // The failure exit for a failed query or statement, in or out of developer mode.
    [[noreturn]] void sqlFailure(const QString& error, const QString& described);
    // Opens a temporary query for a single value.
    QVariant singleValue(const QString& cmt, const QVariantList& params, const QString& column);

    std::unique_ptr<UiProvider> ui_;
    std::unique_ptr<Launcher> launcher_ = std::make_unique<DesktopLauncher>();
    QTranslator* locale_ = nullptr; // the Persian texts, once loaded
};

extern Tpatern* patern;
