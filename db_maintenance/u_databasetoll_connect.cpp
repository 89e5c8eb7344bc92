// Tfm_database_tool: the connection and the list of databases, the figures of the database
// under the cursor, the checks every command makes, the log and the pickers.
#include "db_maintenance/dbtool_texts.h"
#include "db_maintenance/sql_names.h"
#include "db_maintenance/u_databasetoll.h"
#include "foundation/core/errors.h"
#include "foundation/core/text_rules.h"
#include "foundation/data_grid.h"
#include "foundation/dataset.h"
#include "foundation/main_window_link.h"
#include "foundation/patern_texts.h"
#include "foundation/upatern.h"
#include "ui_u_databasetoll.h"

#include <QCoreApplication>
#include <QPlainTextEdit>

using namespace Qt::StringLiterals;
using namespace dbtool_texts;

namespace {

// Background colors for the version box: pink marks a database version older than the program's,
// light blue one that is the same or newer.
const QString kLightBlue = u"#A6CAF0"_s;
const QString kPink = u"#FCC5D3"_s;

} // namespace

QString Tfm_database_tool::programVersion()
{
    // The text is fixed at compile time by the macro.
    return QStringLiteral(TAVRIX_PROGRAM_VERSION);
}

int Tfm_database_tool::port() const
{
    // A blank box means the server's default port 5432, and " 5433 " is trimmed to 5433. Text such
    // as 54a3 throws, quoting the box's untrimmed text.
    const QString t = text::trim(ui->e_port->text());
    if (t.isEmpty())
        return 5432;
    bool ok = false;
    const int p = t.toInt(&ok);
    if (!ok)
        throw RuntimeError(kNotWholeNumber.arg(ui->e_port->text()));
    return p;
}

void Tfm_database_tool::connectTo(Connection& c, const QString& database, int fixedPort)
{
    // An empty name skips the check and connects to postgres; any other name must pass
    // sql_names::refusal first.
    if (!database.isEmpty() && !sql_names::refusal(database).isEmpty())
        patern->raiser(sql_names::refusedText(database));
    // A fixedPort above zero overrides the port box, as bscClick does with 5432.
    const int p = fixedPort > 0 ? fixedPort : port();
    patern->databesecon(c, ui->e_server->text(), database.isEmpty() ? u"postgres"_s : database, ui->e_name->text(),
                        ui->e_pass->text(), u"auserver"_s, p);
}

void Tfm_database_tool::b_conClick()
{
    connectTo(master, u"postgres"_s);
    patern->activedataset(dataset, u"select datname::varchar(128) as name \tfrom pg_database order by datname"_s);
    patern->traybaloon(kConnected, patern_texts::kAttention);
}

void Tfm_database_tool::b_curClick()
{
    // Connects first when needed, so the locate below has a list to search.
    if (!master.connected())
        b_conClick();
    // Falls back to kolvar_1 when the main connection names no database.
    const QString working = patern->con.database().isEmpty() ? u"kolvar_1"_s : patern->con.database();
    dataset->locate(u"name"_s, working);
    ui->table->selectFocusedRow();
}

QString Tfm_database_tool::currentName()
{
    // Empty when the list is closed, holds no rows or has no current record, so callers can test
    // for the absence of a database.
    if (!dataset->active() || dataset->isEmpty() || dataset->recNo() < 0)
        return {};
    return dataset->field(u"name"_s).asString();
}

void Tfm_database_tool::markVersion(bool older)
{
    ui->l_ver->setStyleSheet(u"QLineEdit { background-color: %1; }"_s.arg(older ? kPink : kLightBlue));
}

void Tfm_database_tool::db_info()
{
    // Name, version and color are cleared first, so a row that returns early shows no figures left
    // over from the previous database.
    ui->l_name->clear();
    ui->l_ver->clear();
    ui->l_ver->setStyleSheet(QString());
    const QString n = currentName();
    if (n.isEmpty() || !master.connected())
        return;
    // A name the list holds but sql_names refuses stops here, before it reaches any query or
    // connection.
    if (!sql_names::refusal(n).isEmpty())
        patern->raiser(sql_names::refusedText(n));

    // Whole megabytes by integer division: 5,000,000 bytes shows 4.
    ui->e_data->setText(patern->datasetretunstr_ex(
        master, u"select (pg_database_size(?::text::name) / 1048576)::text as str"_s, {n}));
    // The write-ahead log is the server's, shared by its databases; a login that may not list
    // it sees no figure.
    ui->e_log->clear();
    // The privilege test is cast to 1 or 0, and only 1 lets the WAL query run, so a login without
    // the right sees an empty box instead of an error.
    if (patern->datasetretunadad_ex(
            master, u"select has_function_privilege('pg_ls_waldir()', 'execute')::int as adad"_s) == 1)
        ui->e_log->setText(patern->datasetretunstr_ex(
            master, u"select div(coalesce(sum(size), 0), 1048576)::text as str from pg_ls_waldir()"_s));
    // The archive of files is a tablespace of its own: the size of what the database keeps
    // outside its default one, read in the database itself.
    ui->e_filestream->clear();
    // info_ is connected only when the database exists, allows connections and may be connected to
    // by this login, so a database with datallowconn false is skipped.
    if (patern->datasetretunadad_ex(master,
                                    u"select count(*) as adad from pg_database where datname = ?::text::name "
                                    u"and datallowconn and has_database_privilege(datname, 'CONNECT')"_s,
                                    {n}) == 1) {
        connectTo(info_, n);
        // Relations with reltablespace 0 use the database's default tablespace and pg_global holds
        // the shared catalogs, so the sum covers only data stored elsewhere. With having count(*)
        // > 0 the query returns no row when there is no such data.
        ui->e_filestream->setText(patern->datasetretunstr_ex(
            info_, u"select div(sum(pg_total_relation_size(c.oid)), 1048576)::text as str from pg_class c "
                   u"where c.reltablespace not in (0, (select oid from pg_tablespace where spcname = 'pg_global')) "
                   u"having count(*) > 0"_s));
    }
    ui->e_win_temp->setText(QString::number(Tpatern::GetDirSize(Tpatern::tempdir(), true)));

    const QString trimmed = text::trim(n);
    // Only company databases, whose names start with the company prefix, other than the shared
    // database, go on to get a company name and a version; every other database ends here.
    if (!trimmed.startsWith(kCompanyPrefix) || trimmed == kSharedDatabase)
        return;
    connectTo(info_, kSharedDatabase);
    // The first five characters after the prefix are matched with like against the company id as
    // text.
    ui->l_name->setText(patern->datasetretunstr_ex(
        info_, u" select sharkat_name as str from dbo.tbl_pub_sherkat where id::text like   ?"_s,
        {trimmed.mid(kCompanyPrefix.size(), 5)}));
    // info_ moves back from the shared database to the current one to read its version.
    connectTo(info_, n);
    const QString ver = patern->datasetretunstr_ex(info_, u"select ver as str from dbo.tbl_pub_options limit 1"_s);
    ui->l_ver->setText(ver);
    // Compared as trimmed text: the box turns pink when the database's version sorts before the
    // program's, for example 2.3 before 2.4.
    markVersion(text::trim(ver).compare(text::trim(programVersion())) < 0);
}

void Tfm_database_tool::chekcon()
{
    // Every command on the list starts with this check.
    if (!master.connected())
        patern->raiser(kNotConnected);
}

void Tfm_database_tool::selecter(bool oner)
{
    // Zero ticked rows are always refused, and with oner so is more than one.
    const int n = ui->table->selectedCount();
    if (n == 0)
        patern->raiser(kNoneSelected);
    if (oner && n > 1)
        patern->raiser(kSelectOne);
    // The first ticked key becomes the cursor's row, so currentName then returns that database.
    ui->table->focusKey(ui->table->selectedKeys().first());
}

void Tfm_database_tool::walkSelected(const std::function<void(const QString& name)>& step, bool alive)
{
    // A snapshot: the ticks may change while the walk processes events.
    const QVariantList keys = ui->table->selectedKeys();
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (!ui->table->focusKey(keys[i]))
            continue; // the database left the list meanwhile
        step(currentName());
        // The index passed is the one before counting the step just done, so after the first of
        // three databases the call gets 0 and 3.
        patern->prog_pos(i, keys.size(), alive, QString());
    }
}

void Tfm_database_tool::add_inf(const QString& atext, bool aclear)
{
    // Switches to the log page only when another page is shown.
    if (ui->pageres->currentWidget() != ui->page_run_info)
        ui->pageres->setCurrentWidget(ui->page_run_info);
    if (aclear)
        ui->ls->clear();
    // Paths and names read left to right on the log's right-to-left lines.
    ui->ls->appendPlainText(text::isolateLeftToRight(atext));
    // Processing events lets the log repaint during long commands, and lets other queued events
    // run as well.
    QCoreApplication::processEvents();
}

void Tfm_database_tool::doner()
{
    patern->traybaloon(kDone, patern_texts::kAttention);
}

void Tfm_database_tool::cxButton1Click()
{
    // Clears the log through add_inf, which also appends the empty text.
    add_inf(QString(), true);
}

void Tfm_database_tool::masterError(const QString& e)
{
    patern->traybaloon(e, patern_texts::kAttention);
}

void Tfm_database_tool::conrefError(const QString& e)
{
    add_inf(e, false);
}

namespace {

// A picker's answer; a cancelled dialog leaves the box as it was.
void fill(QLineEdit* box, const QString& chosen)
{
    if (!chosen.isEmpty())
        box->setText(chosen);
}

} // namespace

void Tfm_database_tool::eldfPropertiesButtonClick()
{
    fill(ui->eldf, patern->op_file(u"*.ldf"_s, QString()));
}

void Tfm_database_tool::emdfPropertiesButtonClick()
{
    fill(ui->emdf, patern->op_file(u"*.mdf"_s, QString()));
}

void Tfm_database_tool::e_fsmasirPropertiesButtonClick()
{
    fill(ui->e_fsmasir, patern->op_folder());
}

void Tfm_database_tool::e_backerPropertiesButtonClick()
{
    fill(ui->e_backer, patern->op_folder());
}

void Tfm_database_tool::e_restorePropertiesButtonClick()
{
    fill(ui->e_restore, patern->op_file(u"*.*"_s, QString()));
}

void Tfm_database_tool::f_pathPropertiesButtonClick()
{
    fill(ui->f_path, patern->op_folder());
}

void Tfm_database_tool::bsetClick()
{
    // Focuses the program's database first, then fills the script folder with scriptsDir minus its
    // trailing slash, so ".../scripts/" becomes ".../scripts".
    b_curClick();
    QString dir = scriptsDir();
    dir.chop(1);
    ui->f_path->setText(dir);
}

void Tfm_database_tool::openLogin(bool updater)
{
    // Server, port and password come from the main window only when it is linked; the login name
    // comes from the settings' default user in every case.
    if (main_window_link) {
        const MainWindowLink::LoginFields l = main_window_link->loginFields();
        ui->e_server->setText(l.server);
        ui->e_port->setText(l.port);
        ui->e_pass->setText(l.password);
    }
    // The server has no built-in administrator login: the installation's default one.
    ui->e_name->setText(patern->settings.defaultUser);
    // The script-generation tab is shown only to a developer.
    ui->page->setTabVisible(ui->page->indexOf(ui->p_gen_sc), patern->is_debuger());
    ui->page->setCurrentIndex(0);
    // A developer connects with the program's own SQL login and lands on the script tab with its
    // folder filled.
    if (patern->is_debuger()) {
        ui->e_name->setText(patern->sql_user);
        ui->e_pass->setText(patern->sql_pass);
        b_conClick();
        ui->page->setCurrentWidget(ui->p_gen_sc);
        bsetClick();
    }
    // Only an update goes on: it connects, focuses the program's database, updates it, tells the
    // user and quits the application with code 0.
    if (!updater)
        return;
    ui->e_name->setText(patern->sql_user);
    ui->e_pass->setText(patern->sql_pass);
    b_conClick();
    b_curClick();
    b_up_verClick();
    patern->ui().showMessage(dbtool_texts::kUpdatedRestart);
    QCoreApplication::exit(0);
}
