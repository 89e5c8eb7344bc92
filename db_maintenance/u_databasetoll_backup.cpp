// Tfm_database_tool: the backup of the ticked databases with pg_dump, the restore of one from
// a dump, and the archive of files as a tablespace of its own.
#include "db_maintenance/client_tool.h"
#include "db_maintenance/db_files.h"
#include "db_maintenance/dbfiles_texts.h"
#include "db_maintenance/sql_names.h"
#include "db_maintenance/u_databasetoll.h"
#include "foundation/core/errors.h"
#include "foundation/core/text_rules.h"
#include "foundation/guard.h"
#include "foundation/patern_texts.h"
#include "foundation/service_texts.h"
#include "foundation/upatern.h"
#include "ui_u_databasetoll.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

using namespace Qt::StringLiterals;
using namespace dbfiles_texts;
using patern_texts::kCR;

namespace {

// The archive: the database's files kept in a tablespace in the program's data folder.
// @tablespace and @owner are identifiers, @folder a quoted literal.
constexpr char16_t kArchiveScript[] = u"-- The archive of the database's files: a tablespace of its own, owned by the\n"
                                      u"-- database's owner, in the program's data folder.\n"
                                      u"create tablespace @tablespace owner @owner location @folder\n"
                                      u"GO\n";

} // namespace

// Connects the backup, restore, archive, create, attach, detach, delete and script buttons in the
// same way as connectCommands.
void Tfm_database_tool::connectFileCommands()
{
    Ui::Tfm_database_tool& f = *ui;
    const std::pair<QAbstractButton*, void (Tfm_database_tool::*)()> buttons[] = {
        {f.cxButton3, &Tfm_database_tool::cxButton3Click},
        {f.restore, &Tfm_database_tool::restoreClick},
        {f.b_arr, &Tfm_database_tool::b_arrClick},
        {f.cxButton2, &Tfm_database_tool::cxButton2Click},
        {f.b_ref, &Tfm_database_tool::b_refClick},
        {f.b_att, &Tfm_database_tool::b_attClick},
        {f.cxButton18, &Tfm_database_tool::cxButton18Click},
        {f.cxButton7, &Tfm_database_tool::cxButton7Click},
        {f.cxButton9, &Tfm_database_tool::cxButton9Click},
        {f.bsc, &Tfm_database_tool::bscClick},
    };
    for (const auto& [button, handler] : buttons)
        onSignal(button, &QAbstractButton::clicked, this, handler);
}

// Reads the boxes on every call, so a change of server or login takes effect on the next command;
// port() throws on a port that is not a number.
client_tool::Login Tfm_database_tool::login() const
{
    return {ui->e_server->text(), port(), ui->e_name->text(), ui->e_pass->text()};
}

void Tfm_database_tool::cxButton3Click()
{
    // chekcon and selecter end the command before anything runs when there is no connection or no
    // ticked row.
    chekcon();
    selecter(false);
    if (ui->e_backer->text().isEmpty())
        patern->raiser(kNoFolder);
    // An empty name connects conref to postgres, which tests the login before the confirmation
    // question is asked.
    connectTo(conref, QString());
    patern->checkermsg(kBackupAsk);
    // alive is true, so the window handles its events between databases during a long backup.
    walkSelected(
        [this](const QString& d) {
            // Example: folder D:/bak and database kolvar_1 give D:/bak/kolvar_1, whose folder part
            // is D:/bak/, so the dump is written as D:/bak/kolvar_1.backup.
            const QString path = ui->e_backer->text() + u'/' + d;
            add_inf(kBackupLogDb + d + kBackupLogPath + path, false);
            const QString folder = path.left(path.lastIndexOf(u'/') + 1);
            patern->sp_backup(login(), d, folder, d + u".backup"_s);
        },
        true);
}

void Tfm_database_tool::restoreClick()
{
    chekcon();
    // A restore works on exactly one ticked database and refuses two or more.
    selecter(true);
    const QString d = currentName();
    patern->checkermsg(kRestoreAsk + d);
    const QString file = ui->e_restore->text();
    // A missing path or a folder is refused before any connection is made.
    if (!QFileInfo(file).isFile())
        patern->raiser(kNoFile);
    connectTo(conref, QString());
    // Each name that drop_restore_leftovers returns is logged before the restore starts.
    for (const QString& left : patern->drop_restore_leftovers(conref))
        add_inf(kLeftoverDropped + left, false);
    // The figures' own link to the database would keep the old one from stepping aside.
    info_.close();
    patern->db_restore(conref, login(), d, file);
    doner();
}

void Tfm_database_tool::b_arrClick()
{
    chekcon();
    selecter(false);
    const QString d = currentName();
    patern->checkermsg(kArchiveAsk + d);
    // The database name and the tablespace name built from it are both checked, because both
    // become identifiers and the database name is also a path component.
    if (!sql_names::refusal(d).isEmpty())
        patern->raiser(sql_names::refusedText(d));
    const QString tablespace = db_files::archiveTablespace(u"filer"_s, d);
    if (!sql_names::refusal(tablespace).isEmpty())
        patern->raiser(sql_names::refusedText(tablespace));
    const QString folder = db_files::of(d).filestream;
    // The server takes the folder as it is: it must exist, empty.
    QDir().mkpath(folder);
    // The owner is read from pg_database with the name bound as a parameter and cast to name for
    // the comparison.
    const QString owner = patern->datasetretunstr_ex(
        master, u"select pg_get_userbyid(datdba)::text as str from pg_database where datname = ?::text::name"_s, {d});

    // The script is first written to the temp folder, then its placeholders are filled in the file
    // itself.
    const QString file = Tpatern::tempdir() + u"sql_arshiv.txt"_s;
    {
        QSaveFile f(file);
        // QSaveFile replaces the target only on commit, so a failed write leaves no half-written
        // script.
        if (!f.open(QIODevice::WriteOnly) || f.write(QString::fromUtf16(kArchiveScript).toUtf8()) < 0 || !f.commit())
            throw RuntimeError(service_texts::kFileNotWritten + file + kCR + f.errorString());
    }
    // The identifiers get double quotes through sql_names::quoted, and the folder gets a string
    // literal, as create tablespace expects.
    patern->replace_text_in_file(file, u"@tablespace"_s, sql_names::quoted(tablespace));
    patern->replace_text_in_file(file, u"@owner"_s, sql_names::quoted(owner));
    patern->replace_text_in_file(file, u"@folder"_s, text::sqlQuoted(folder));
    // Runs on master because a tablespace belongs to the whole server, not to one database.
    patern->runsql(master, file);
    doner();
}
