#pragma once
// Where the database tool keeps a database's files: one folder per database under the
// program's data folder, with the dump ("_data.mdf") and its log ("_log.ldf") in the
// subfolder database/, the report templates in report/, the window layouts in forms_ini/ and
// the archive of files in files/. The maker's shared database keeps its two files directly
// in the data folder. The empty database and the reference reports ship with the program.
#include <QString>

class Connection;
class Tpatern;
namespace client_tool {
struct Login;
}

namespace db_files {

struct Files {
    QString folder;     // data/<name>/, empty for the shared database
    QString data;       // the dump
    QString log;        // the dump's log
    QString filestream; // the archive's folder, data/<name>/files
};

// The files of the database `name` (a name sql_names allows).
Files of(const QString& name);

// The shipped empty database and its log, and the folder of the reference report templates.
QString emptyData();
QString emptyLog();
QString referenceReports();

// The tablespace that holds the archive of the database's files: `fsname` + "_" + `name`.
QString archiveTablespace(const QString& fsname, const QString& name);

// True when the file is a dump in pg_dump's custom format (else it is read as SQL text).
bool isCustomDump(const QString& file);

// The owner a custom-format dump records for the database it was made of; empty when it
// records none (SQL text, a broken file).
QString dumpOwner(const QString& file, const QString& reportFile, int timeoutMs);

// Restores the dump `file` into the existing, empty `database`, as `owner` (empty: as the
// login), so that every object it makes is the owner's: pg_restore for the custom format (the
// tablespaces kept only with `tablespaces`), else the text batch by batch through the script
// runner, stopping at the first failing batch; a text that holds a client program's commands
// is refused unread. Empty when it ended well, else why not.
QString restore(const client_tool::Login& login, const QString& database, const QString& owner, const QString& file,
                bool tablespaces, const QString& reportFile, int timeoutMs);

// restore() into `database`, which is dropped again when the restore fails, so that nothing
// half made stays behind.
QString restoreOrDrop(Connection& c, const client_tool::Login& login, const QString& database, const QString& owner,
                      const QString& file, bool tablespaces, const QString& reportFile, int timeoutMs);

// pg_dump -Fc of `database` (which records the database's owner) into `target` (its log into `reportFile`, in detail with
// `verbose`), written under a working name and put in place, replacing an older file, only
// once it is whole; readable by its owner alone. Empty when done, else why not.
QString dump(const client_tool::Login& login, const QString& database, const QString& target, bool verbose,
             const QString& reportFile, int timeoutMs);

// The statement that ends the other client sessions of the database its one parameter names.
// The server's own workers (autovacuum among them) are left alone: a login that is no
// superuser may not end them, and the server stops them itself for a rename or a drop.
QString endSessionsStatement();

// The drop of `database`, without ending its sessions.
QString dropStatement(const QString& database, bool ifExists);

// Drops `database` with its other sessions ended, and says whether it is gone. The server
// refuses a login that is not a superuser the forced drop while an autovacuum worker is in the
// database, as it may not signal that worker; then the client sessions are ended and false is
// returned, and the caller runs the plain drop, for which the server stops the worker itself.
bool dropForced(Connection& c, const QString& database, bool ifExists);

// Makes `con`, open on a database, act as that database's owner when its login may (a
// superuser, a member of the owner) and is not the owner itself, so that what the session
// makes is the owner's. A server error ends the command with the standard message.
void actAsOwner(Tpatern& p, Connection& con);

// A statement that tidies up after a failure that is already the command's message: its own
// failure is not reported.
void tidy(Connection& c, const QString& sql, const QVariantList& params = {});

} // namespace db_files
