#pragma once
// The database tool `fm_database_tool`: the administrator's window onto the database server.
// It connects to the server's maintenance database with its own login, lists every database
// of the server in a grid whose ticked rows its commands work on, shows sizes and the version
// of the database under the cursor, keeps a log, and runs scripts and the version update.
// Each opening makes a new window, which frees itself when closed.
#include "db_maintenance/client_tool.h"
#include "foundation/connection.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

namespace Ui {
class Tfm_database_tool;
}
class Dataset;
class DatasetModel;
class GridTableView;
class QFileSystemModel;

class Tfm_database_tool final : public QWidget {
    Q_OBJECT
public:
    explicit Tfm_database_tool(QWidget* parent = nullptr);
    ~Tfm_database_tool() override;

    GridTableView* table() const;
    // The login fields filled for opening: from the main window's login, the installation's
    // default login; a developer or an update connects at once.
    void openLogin(bool updater);

    // `master`: the server's maintenance database "postgres" (the list and the server-wide
    // commands); `conref`: the database a command works on, reconnected by each command.
    Connection master;
    Connection conref;
    Dataset* dataset = nullptr; // the list of databases, on master
    Dataset* t_res = nullptr;   // the result of the query command

    // The program's version text: the version its database files set.
    static QString programVersion();

    // --- window, connection and list ---
    void FormClose() {}
    void b_conClick();
    void b_curClick();
    void db_info();
    void chekcon();
    void selecter(bool oner);
    void add_inf(const QString& atext, bool aclear);
    void doner();
    void cxButton1Click();
    void masterError(const QString& e);
    void conrefError(const QString& e);
    void eldfPropertiesButtonClick();
    void emdfPropertiesButtonClick();
    void e_fsmasirPropertiesButtonClick();
    void e_backerPropertiesButtonClick();
    void e_restorePropertiesButtonClick();
    void f_pathPropertiesButtonClick();
    void bsetClick();
    // The database name under the list's cursor, empty when there is none.
    QString currentName();
    // Focuses each ticked database in the order of the selection and runs `step` for it, with a
    // progress step after each.
    // `alive`: the window's pending events are processed after each step, instead of waiting
    // for the next one.
    void walkSelected(const std::function<void(const QString& name)>& step, bool alive = false);

    // --- script page ---
    void browDblClick();
    void openFolder(const QString& path);
    void b_app_pathClick();
    void b_se_allClick();
    void cxButton11Click();
    void cxButton17Click();
    void cxButton12Click();
    void b_loderClick();
    void clDblClick();
    void b_execClick();
    void b_osqlClick();
    void b_runnerClick();
    void b_run_selectClick();
    void b_optClick();

    // --- version update ---
    void b_up_verClick();
    void updater(const QString& dba);
    // The update files' folder: "scripts/" beside the executable.
    static QString scriptsDir();

    // --- backup, restore and archive; create, attach, detach, delete; script generation ---
    void cxButton3Click();
    void restoreClick();
    void b_arrClick();
    void cxButton2Click();
    void b_refClick();
    void b_attClick();
    void cxButton18Click();
    void cxButton7Click();
    void cxButton9Click();
    void bscClick();
    // --- maintenance of the ticked databases, the login set-up, the server's settings ---
    void b_repairClick();
    void b_shirinkClick();
    void b_recompileClick();
    void b_fix_dataClick();
    void b_tempClick();
    void bloginClick();
    void cxButton5Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void connectCommands();
    int port() const;
    // Connects `c` to `database` with the tool's server, port (or `fixedPort`) and login; a
    // name that may not be used ends the command first.
    void connectTo(Connection& c, const QString& database, int fixedPort = 0);
    void markVersion(bool older);
    void connectFileCommands();
    // The tool's server, port and login, for pg_dump, pg_restore and pg_amcheck.
    client_tool::Login login() const;
    void connectMaintenance();
    // Writes `text` as UTF-8 through a save file.
    static void saveText(const QString& file, const QString& text);

    std::unique_ptr<Ui::Tfm_database_tool> ui;
    Connection info_; // db_info's reads of a database's own tables
    DatasetModel* resModel_ = nullptr;
    QFileSystemModel* folders_ = nullptr;
};

// The newest tool window, null when none is open. Kept out of the global scope, where the
// generated form's setupUi(fm_database_tool) would shadow it.
namespace open_windows {
extern QPointer<Tfm_database_tool> fm_database_tool;
} // namespace open_windows
