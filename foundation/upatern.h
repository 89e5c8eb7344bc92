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
#include <QVector>
#include <functional>
#include <memory>
#include <optional>

class GridTableView;
class QAbstractButton;
class QAction;
class QPlainTextEdit;
class QTranslator;
class QWidget;
class ShDateEdit;
class TrayIcon;

// The fax, scanning, lines and voice services' own types (dormant_services/).
class PhoneLine;
class QComboBox;
class QImage;
class VoiceRecorder;
enum class TCallState;
enum class TLineState;
struct TScanInfo;
class WindowSystem;
// The office documents' own type (dormant_services/).
class DocxDocument;
// The report layer's types (dormant_services/report/).
class Report;
class ReportDbDataset;
class ReportExportFilter;
class ReportServices;
namespace client_tool {
struct Login; // the database tool's login for pg_dump, pg_restore and psql (db_maintenance/)
}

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
    // On, serverdate() reads the server's date once and gives it until switched off: a command
    // that makes many rows in a moment asks the server once, not for each row.
    void holdServerDate(bool on);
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
    // How large a kind of downloaded file may be, and how long its whole download may take
    // (one deadline, however the bytes trickle in).
    struct DownloadBound {
        qint64 maxBytes;
        int deadlineMs;
    };
    struct DownloadBounds {
        DownloadBound serverMessage{1LL << 20, 20000};
        DownloadBound versionFile{64LL << 10, 20000};
        DownloadBound installer{512LL << 20, 30 * 60000};
        DownloadBound installerSignature{64LL << 10, 20000};
        DownloadBound identifierList{128LL << 20, 10 * 60000};
    } downloadBounds;
    // Writes the body to `d` as it arrives; a body past the bound's size or a download past its
    // deadline is a failure, and a failure leaves no file `d`.
    void dl_file(QNetworkAccessManager* http, const QString& S, const QString& d, bool show_err,
                 const DownloadBound& bound);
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

    // --- grids, rights, dictionary, skins and blobs (defined in dormant_services/) ---
    // The signed-in user's role, language and users table, set by whatever logs a user in
    // for these services ("1" is the base language). Table and column names are checked as
    // plain identifiers before they reach a statement.
    QString ROLE_ID;
    QString LANG_ID;
    QString trole;
    QString frole_id;
    QString fuid;
    // The bar buttons the user may use (field `but`) and the language rows (current row: the
    // current language); made on first use over `con`.
    Dataset& vis();
    Dataset& tbl_lang();

    // Grid columns: a column is the view's column of a field.
    bool cx_isadad(GridTableView* atv, const QString& acol);
    void cx_vis_col(GridTableView* atv, const QString& acol, bool aval);
    void gridcolumnact(GridTableView* atv, const QString& culomn, bool val_vis, bool val_cus, const QString& cap,
                       bool readonl);
    void cx_readonly_grid(GridTableView* atv);
    // Leaves the query closed with the hidden columns' fields calculated; returns the fields
    // it still needs, last first ("0" when none).
    QString cx_grid_field_vis_set(GridTableView* atv);
    QString cxgrid_sql_sort_param(GridTableView* atv);
    void cxgrid_dataset_sync_order(GridTableView* atv, Dataset* adata);
    // The view's filter as SQL over the dataset's own columns: " and " + the condition, or
    // empty; its values are appended to `params`, in the order of their "?" marks.
    QString cxgrid_sql_param(GridTableView* atv, QVariantList* params);
    void cxfilterrow(QWidget* af, bool show);
    void cxfilterrowadder(GridTableView* atv);
    void serarchertype(GridTableView* atv);
    bool IsGridFocused();
    // -1 when no column after the first is visible.
    int cx_last_vis_col(GridTableView* atv);
    void cxcopyatb(GridTableView* at, GridTableView* bt);
    void cxlastfieldset(GridTableView* atv);
    void cxfocuseprev(GridTableView* atv);
    void cxfocusedfirst(GridTableView* cxg);
    void cxfocusedlast(GridTableView* cxg);
    void cxexpand(GridTableView* ag);
    void cxcollapse(GridTableView* ag);
    void cxfilterclear(GridTableView* atableview);

    // Action log, row stamps and rights.
    void logger(const QString& aact, const QString& form_id, bool alow, const QString& sharh);
    void setuserevent(const QString& atable, const QString& auser, const QString& adate, const QString& atime,
                      const QString& aid, int id);
    bool acseser(const QString& aform, const QString& act);
    void check_action(const QString& form_name, const QString& act);
    QString ref_form(const QString& aform);
    int id_role();
    void paint_but(QWidget* afrom);
    // Checks the show right of the form named after the class without its first letter
    // (Tfm_sys: "fm_sys") and creates the form, not shown.
    template <typename Form>
    Form* showform()
    {
        check_action(QString::fromLatin1(Form::staticMetaObject.className()).mid(1), QStringLiteral("show"));
        return new Form();
    }

    // Translation dictionary.
    void lang_trans(QWidget* aform, const QString& form_id);
    void adder(const QString& an, const QString& av, const QString& avc);
    void lang_trans_loder(QWidget* aform, Dataset* adata);
    QString lang_str(const QString& v);

    // Skins (style sheets under appdir/skins) and files kept in blob fields.
    void setskin(const QString& sk);
    void saveskin(const QString& sk);
    void blob_save(const Field& fmem, const Field& ffile, const QString& typ);
    void blobsave(const Field& afield, const Field& afilenamefield);
    void blob_load(Field fmem, std::optional<Field> ffile, const QString& typ);
    void blobload(Dataset& adataset, const QString& afield, const QString& afilenamefield, const QString& filer);
    void blob_clear(Field fmem, Field ffile);
    void blobclear(Dataset& adataset, const QString& afield, const QString& afilenamefield);
    void blob_show(const Field& fmem, const Field& ffile);
    static double GetBlobSize(const Field& Field);

    // Small helpers.
    static QString chekbox_sql_val(const class QCheckBox* ch);
    static int checkint(const QString& Astr);
    static bool moghayese(const QString& a1, const QString& a2) { return a1 == a2; }
    static bool substr_exist(const QString& st, const QString& sub);
    static QString comalight(const QString& a, int coman);
    static QString GetLayoutShortName();
    void set_config(const QString&) {}
    void set_atoback(bool) {}
    // State of the services above.
    std::unique_ptr<Dataset> vis_, tbl_lang_;
    QString formId_; // the dictionary id of the form lang_trans walks
    // --- fax, printing, scanning, lines and SMS (defined in dormant_services/) ---
    // The fax and printing go through HylaFAX's sendfax and CUPS's lp, lpstat and lpoptions,
    // scanning through SANE, voice through ALSA's arecord and aplay, and the lines through
    // PhoneLine (an AT modem on the configured serial ports).
    QString send_fax_to_windows(const QString& ano, const QString& afile, const QString& Aname,
                                const QString& asharh);
    void sendfax(const QString& no, const QString& afile);
    void print_file(const QString& afile, const QString& printer_name);
    void print_pdf(const QString& af);
    QString GetDefaultPrinter();
    void SetDefaultPrinter(const QString& NewDefPrinter);
    static int tif_page_count(const QString& afile);
    QString scan(int typ);
    void OnAcquire(const QImage& DibHandle, quint16 XDpi, quint16 YDpi, TScanInfo& CallBackData);

    void kd_state(TCallState astate, QPlainTextEdit* amemo, int apra, PhoneLine& akd);
    void kd_linestate(TLineState al, QPlainTextEdit* memo, int par, PhoneLine& akd);
    void kd_wavecapi(PhoneLine& akd, int ids);
    void kd_property(PhoneLine& akd, QPlainTextEdit* amemo, int ids);
    void kd_list(QComboBox* combo, PhoneLine& kd);
    static int kd_line_id(PhoneLine& kd, const QString& modem_name);
    static QString activecontroltext();
    void dialer() {}
    void recvoice(const QString& asf);
    void voicestop();
    void play_wave(const QString& afile);
    void sms_resive(const QString& shomare, const QString& text, qint64 dev, const QString& ref);
    void sms_send(const QString& shomare, const QString& text, qint64 dev, const QString& ref);
    void sms_delivery(qint64 dev, const QString& ref_id);
    VoiceRecorder* recorder = nullptr; // made by the first recvoice, a child of this object
    // --- database tool (defined in db_maintenance/) ---
    // Opens a new database tool window; with `updater` it also updates the databases and ends
    // the program.
    void sql_ui(bool updater);
    // A statement or a single value (column str or adad) on one of the tool's own connections;
    // a server error ends the command with the standard message.
    void execsqlcon(Connection& cone, const QString& cmt, const QVariantList& params = {});
    QString datasetretunstr_ex(Connection& cone, const QString& cmt, const QVariantList& params = {});
    qint64 datasetretunadad_ex(Connection& cone, const QString& cmt, const QVariantList& params = {});
    // The script runner: the batches of `script` on `acon`, each failing one reported through
    // runnerError and the next one run.
    void runner(Connection& acon, const QString& script);
    void runnerError(const QString& e, const QString& sql);
    // A script file with the runner; a missing file is skipped.
    void runsql(Connection& acon, const QString& afile);
    // A script file run batch by batch at its GO lines, as the runner runs it, on a connection
    // of its own; what each batch did and each failure go to the report file `aarep`, and a
    // failing batch is reported through runnerError. With `asOwner` the batches run as the
    // database's owner, so what they make is the owner's.
    void runsql_ref(const QString& aase, int port, const QString& aadb, const QString& aau, const QString& aap,
                    const QString& aafile, const QString& aarep, bool asOwner = false);
    // How long pg_dump, pg_restore or pg_amcheck may run before it is stopped.
    int clientToolTimeoutMs = 30 * 60 * 1000;
    void replace_text_in_file(const QString& afile, const QString& atext, const QString& areplace);
    // The plain files of a folder (no folders, hidden or system files), by name, case ignored.
    static QStringList ListFileDir(const QString& Path);
    // --- backup, restore, create, attach, detach, delete, scripts (defined in db_maintenance/) ---
    // pg_dump -Fc of `dbname` into folder + file, put in place only once it is whole.
    void sp_backup(const client_tool::Login& login, const QString& dbname, const QString& folder, const QString& file);
    // Restores the dump `af` into a new database and swaps it in for `dbname`: a failed
    // restore leaves `dbname` as it was. The new database and its objects belong to the
    // owner of the old one.
    void db_restore(Connection& cone, const client_tool::Login& login, const QString& dbname, const QString& af);
    // Drops the working copies that restores which never ended left on the server, unless a
    // session or a running restore holds them; gives their names.
    QStringList drop_restore_leftovers(Connection& cone);
    // The owner of a database the program makes: the program's login, else the
    // installation's default login, else the tool's own login, whichever the server has first.
    QString program_owner(Connection& cone);
    bool db_exister(Connection& cone, const QString& dbname);
    // Creates `dbname` and restores its dump `mdf` (a dump of pg_dump's custom format, or SQL
    // text without client commands, as the shipped empty database is); with `fsname` the
    // archive's tablespace at `fsmasir` is made first when missing and used. The database and
    // its objects belong to `owner`; empty: to the owner the dump names when the server has
    // that role, else to program_owner().
    void attachdb(Connection& cone, const client_tool::Login& login, const QString& dbname, const QString& mdf,
                  const QString& ldf, const QString& fsname, const QString& fsmasir, const QString& owner = QString());
    // Ends every other session's work on `dbname` at once and keeps writes out of it for as
    // long as `cone`, open on `dbname`, stays in the transaction this begins: the switch ends
    // with that session, whatever way it ends.
    void db_singleuser(Connection& cone, const QString& dbname);
    // Dumps `dbname` into its files (the dump and its log), then drops it.
    void db_deaatach(Connection& cone, const client_tool::Login& login, const QString& dbname);
    void db_dell(Connection& cone, const QString& dbname);
    // Writes the `sc` column of each row of `ad` into `sc_file` (UTF-8 with a byte-order mark),
    // with a GO line after each when `ago`; no rows write no file.
    void db_sc_generate(Connection& conf, const QString& ad, const QString& sc_file, bool ago);
    QString tcompany; // the version's table and column, as the script generation sets them
    QString up_field;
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
    // --- form styling (defined in dormant_services/) ---
    // Gives the window the common right-to-left look and behaviour: by each component's kind
    // its direction, alignment, focus and disabled colours, keys, formats, drop-down and date
    // behaviour, the items of its grids, its queries' fetch settings and error handlers, Enter
    // as Tab in grids and tree lists, and its timers' interval. Running it again applies the
    // same settings again, with the registry switches read afresh.
    void componentpaint(QWidget* frm);
    // --- SQL, process, file and dataset helpers (defined in dormant_services/) ---
    // A rowset for a FROM clause that runs `cmt` on the program's own server under its own
    // login (dblink over a named link opened with bound values: no SQL text holds the
    // password); the caller adds the column list, "as t(a int, b text)".
    QString openrowset(const QString& cmt);
    // Compares the program's version with the database's (tbl_pub_options.ver) and offers
    // the update through the database tool run with its update flag (`sql_ui_runner` when
    // set: tests record it there).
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
    // --- office documents (defined in dormant_services/) ---
    // Word templates are .docx files filled on their own XML; conversions go through
    // LibreOffice headless, each within `officeTimeoutMs`. `aw` is the document of a
    // placeholder fill from ms_word_assign to ms_word_close, empty otherwise.
    std::shared_ptr<DocxDocument> aw;
    int officeTimeoutMs = 120 * 1000;
    void show_fieldcap(const QString& af, Dataset& ad, const QString& abef, const QString& a_after);
    static QString replace_text_from_dataset(Dataset& adata, const QString& ref);
    // Fills the template in place and returns its name.
    QString dataset_to_wordtemplate(Dataset& adata, const QString& template_doc);
    void ms_word_assign(const QString& afile);
    void msword_replace(const QString& SearchString, const QString& ReplaceString);
    void msword_pic(const QString& SearchString, const QString& pic);
    void ms_word_close(const QString& afile);
    // Fills a copy under the working folder and returns the copy's name.
    QString dataset_to_wordtemplate_bookmark(Dataset& adata, const QString& template_doc);
    // `a1` as Rich Text Format in `a2`.
    void filetodoc(const QString& a1, const QString& a2);
    // "x.xls" becomes "x.xlsx"; the old file goes once the new one is written.
    void xlstoxlsx(const QString& af);

    // --- report services (defined in dormant_services/report/) ---
    // The report components: the report `rep`, the designer's settings `tarahi` and the
    // export filters; made on first use, a child of this object.
    ReportServices& reports();
    void frloadshow(Report& frrep, const QString& filepath);
    void frloaddesign(Report& frrep, const QString& filepath);
    void frloadprint(Report& frrep, const QString& filepath, bool shdialog, const QString& aprinter, int acopies);
    void fr_export(const QString& frfile, Report& frrep, ReportExportFilter& afilter, const QString& exp_file);
    void fr_locale(const QString& masir);
    void fr_add_func(Report& frrep);
    QVariant repUserFunction(const QString& MethodName, const QVariantList& Params);
    QVariant fr_func_res(const QString& MethodName, const QVariantList& Params);
    void frlink(ReportDbDataset& linker);
    void fr_setcaps(QObject* aform);
    void fr_set_watermark(Report& arep);
    void fr_add_prew_but(Report& arep, const QString& cap, int AWidth, int Aleft, QAction* act);
    QString sayreportname(const QString& fms, int inf);
    void rep_loder(const QString& fm, int no, const Field& repfield);
    void reporter_fild(const QString& cmt, const QString& filln);
    void rep_save(const Field& af, const QString& Aname);
    void rep_caption(QAction* abut, const QString& acap);
    void download_rep(const QString&, const Field&, const Field&, const QString&) {}
    ReportServices* reports_ = nullptr;

private:
    // The failure exit for a failed query or statement, in or out of developer mode.
    [[noreturn]] void sqlFailure(const QString& error, const QString& described);
    // Opens a temporary query for a single value.
    QVariant singleValue(const QString& cmt, const QVariantList& params, const QString& column);

    bool holdDate_ = false;
    QString heldDate_; // the date read while held; empty until then
    std::unique_ptr<UiProvider> ui_;
    std::unique_ptr<Launcher> launcher_ = std::make_unique<DesktopLauncher>();
    QTranslator* locale_ = nullptr; // the Persian texts, once loaded
    // Made on first use.
    std::shared_ptr<WindowSystem> windows_;
};

extern Tpatern* patern;
