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
#include <QVector>
#include <functional>
#include <memory>

class GridTableView;
class QPlainTextEdit;
class QTranslator;
class QWidget;
class ShDateEdit;
class WindowSystem;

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

    // --- SQL, process, file and dataset helpers (defined in dormant_services/) ---
    // A rowset for a FROM clause that runs `cmt` on the program's own server under its own
    // login (dblink over a named link opened with bound values: no SQL text holds the
    // password); the caller adds the column list, "as t(a int, b text)".
    QString openrowset(const QString& cmt);
    // Compares the program's version with the database's (tbl_pub_options.ver) and offers
    // the update through `sql_ui_runner`, the database tool run with its update flag.
    void update_ver(const QString& exe_version);
    std::function<void(bool)> sql_ui_runner;

    // Processes of this program's user only; names match without regard to ASCII case.
    int KillTask(const QString& exeFileName);
    bool processExists(const QString& exeFileName);
    // The windows of the X server (DISPLAY); with none, every window is "not found".
    using WindowHandle = quint64;
    enum ShiftKey : unsigned { ssShift = 1,
                               ssAlt = 2,
                               ssCtrl = 4 };
    void KillProcess(WindowHandle hWindowHandle);
    bool FindWindowByTitle(const QString& WindowTitle);
    void PostKeyEx32(quint16 key, unsigned shift, bool specialkey);
    void postkeytohandel(WindowHandle ahandle, quint16 key, unsigned shift, bool specialkey);
    // 0 when no new window comes up within `waitMs`.
    WindowHandle showfileinobject(const QString& afile, QWidget* obj, int waitMs = 30000);
    QString GetUserFromWindows();
    WindowSystem& windowSystem();
    // Tests put a window system on their own display here.
    void setWindowSystem(std::shared_ptr<WindowSystem> w) { windows_ = std::move(w); }

    // Text files: written as UTF-8, read by their byte-order mark, else UTF-8, else Windows-1256.
    void text_to_file(const QString& atext, const QString& afile);
    void texttofile(const QString& vorod, const QString& af);
    QString filetotext(const QString& af);
    static QString utf8_str(const QString& aval);
    void utf8_file(const QString& af);
    static QString encode_64(const QString& a_in);
    static QString decode_64(const QString& a_in);
    void zip_file(const QString& a_ref, const QString& afile);
    // The files of an archive come back only under `folder`; an entry that would land outside
    // it refuses the whole archive.
    void unzip_file(const QString& afile, const QString& folder);
    void zipperArchiveSaveProgress(QObject* Sender, int Progress, bool& Abort);
    static double FileSize(const QString& FileName);
    // Only folders inside the program's own folders: never an empty path, the root or home.
    void DeleteDirectory(const QString& DirName);
    void showhelppart(const QString& chmfile, const QString& apart);
    void showfile_ex(const QString& averb, const QString& afile, const QString& apar, int awin_state);
    QString google_drive_text(const QString& af);
    QString iniapp_www;
    QString www_ver();
    // FTP: the login travels as curl options, never in the address or a log.
    bool www_fileexist(const QString& host, const QString& u, const QString& p, const QString& addr,
                       const QString& af);
    void uploder(const QString& host, const QString& u, const QString& p, const QString& addr,
                 const QString& mabda_file);
    void ftp_erProgress(QObject* Sender, qint64 ABytesDone, qint64 ATotalBytes);

    // Datasets and their fields.
    struct DataRecordEntry {
        QString FieldName;
        QVariant Value;
    };
    using TDataRecord = QVector<DataRecordEntry>;
    static QString get_indexval(Dataset* ad);
    static TDataRecord GetDataRecord(Dataset* dataset);
    static void do_readonly_field(Field af, bool act);
    void datasetreturnfile(const QString& cmt, const QString& afile, const QVariantList& params = {});
    static bool field_active(Dataset* ds, const QString& fieldName);
    void UpdateError(Dataset& dataset, const QString& error);
    void dbError(Dataset& dataset, const QString& error);
    // Hangs dbError and UpdateError on the dataset's error events.
    void hookErrors(Dataset& dataset);
    void new_rec_look(Dataset& adataset);
    static void refresh_dep(Dataset& adataset);
    static void set_cap_from(Field af, Field afrom);
    static void fill_lookup(Field af);
    void check_readonly_field(Field af);
    void readonly_field(Field afi);
    static void readonlydataset(Dataset& adtata, bool aval);
    static void nil_field(Field) {}
    static void dataset_allrows(Dataset& dataset);
    void fild_clear(Field f);
    static void set_sqlstr(Dataset& adataset, const QString& Astr);
    void chekval(Dataset& adata);
    void datasetadd(Dataset& adataset);
    void datasetedit(Dataset& adataset);
    static void null0(Field af);
    bool datasetretunbool(const QString& cmt, const QVariantList& params = {});
    double datasetretuncur(const QString& cmt, const QVariantList& params = {});
    void confrimdataset(Dataset& adataset);

private:
    // The failure exit for a failed query or statement, in or out of developer mode.
    [[noreturn]] void sqlFailure(const QString& error, const QString& described);
    // Opens a temporary query for a single value.
    QVariant singleValue(const QString& cmt, const QVariantList& params, const QString& column);

    std::unique_ptr<UiProvider> ui_;
    std::unique_ptr<Launcher> launcher_ = std::make_unique<DesktopLauncher>();
    QTranslator* locale_ = nullptr; // the Persian texts, once loaded
    // Made on first use.
    std::shared_ptr<WindowSystem> windows_;
};

extern Tpatern* patern;
