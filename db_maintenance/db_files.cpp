/*
 * Locates a database's files under the data folder, recognises pg_dump custom archives, and drives
 * backup, restore and drop through the client programs or a connection of its own. restore uses
 * pg_restore for a custom dump and the script runner for SQL text; restoreOrDrop adds a drop when
 * that fails. dump writes a .part file and renames it into place only after pg_dump succeeds.
 * dropForced and tidy swallow server errors, so cleanup never replaces the message the caller
 * already holds.
 */
#include "db_maintenance/db_files.h"

#include "db_maintenance/client_tool.h"
#include "db_maintenance/dbfiles_texts.h"
#include "db_maintenance/dbtool_texts.h"
#include "db_maintenance/script_runner.h"
#include "db_maintenance/sql_names.h"
#include "foundation/connection.h"
#include "foundation/core/app_paths.h"
#include "foundation/core/errors.h"
#include "foundation/core/process_setup.h"
#include "foundation/core/text_decode.h"
#include "foundation/dataset_sql.h"
#include "foundation/upatern.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

namespace db_files {

Files of(const QString& name)
{
    const QString data = app_paths::dataDir();
    // The shared database keeps its two files straight in the data folder, with no folder or
    // archive path. Any other name gets its own folder; abc gives abc/database/abc_data.mdf under
    // the data folder.
    if (name == dbtool_texts::kSharedDatabase)
        return {QString(), data + name + u"_data.mdf"_s, data + name + u"_log.ldf"_s, QString()};
    const QString folder = data + name + u'/';
    return {folder, folder + u"database/"_s + name + u"_data.mdf"_s, folder + u"database/"_s + name + u"_log.ldf"_s,
            folder + u"files"_s};
}

QString emptyData()
{
    return process_setup::shippedDir() + u"empty_db/kolvar_empty_data.mdf"_s;
}

QString emptyLog()
{
    return process_setup::shippedDir() + u"empty_db/kolvar_empty_log.ldf"_s;
}

QString referenceReports()
{
    return process_setup::shippedDir() + u"report_refrence"_s;
}

QString archiveTablespace(const QString& fsname, const QString& name)
{
    return fsname + u'_' + name;
}

bool isCustomDump(const QString& file)
{
    QFile f(file);
    // Only the first five bytes are compared with the custom-format signature; a file that cannot
    // be opened, or is shorter, counts as text.
    return f.open(QIODevice::ReadOnly) && f.read(5) == "PGDMP";
}

QString dumpOwner(const QString& file, const QString& reportFile, int timeoutMs)
{
    if (!isCustomDump(file))
        return {};
    // The list of the archive's entries; with --create it names the database's own entry
    // ("DATABASE - name owner"), which a restore into another database leaves out.
    const client_tool::Result r =
        client_tool::runOffline(u"pg_restore"_s, {u"--list"_s, u"--create"_s, QFileInfo(file).absoluteFilePath()}, reportFile, timeoutMs);
    if (!client_tool::failureText(r, reportFile).isEmpty())
        return {};
    QFile f(reportFile);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // A line such as "3; 1262 16384 DATABASE - shop app_owner" yields app_owner. The capture takes
    // the rest of the line, so an owner containing spaces stays whole. The first matching line
    // wins.
    static const QRegularExpression entry(u"^\\d+; 1262 \\d+ DATABASE - \\S+ (.+)$"_s);
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QRegularExpressionMatch m = entry.match(QString::fromUtf8(line).trimmed());
        if (m.hasMatch())
            return m.captured(1);
    }
    return {};
}

namespace {

// SQL text through the script runner on a connection of its own, as `owner`.
QString restoreText(const client_tool::Login& login, const QString& database, const QString& owner,
                    const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return file + u"\r"_s + f.errorString();
    const QString script = text_decode::decode(f.readAll());
    // A script holding a client command is refused before any connection is opened; the message
    // names that line.
    if (const int line = script_runner::clientCommandLine(script))
        return dbfiles_texts::kClientCommand.arg(line);
    Connection c(u"restore_"_s + QUuid::createUuid().toString(QUuid::Id128));
    c.setServer(login.server, login.port);
    c.setDatabase(database);
    c.setLogin(login.user, login.password);
    try {
        c.open();
    } catch (const RuntimeError& e) {
        return e.message();
    }
    QString failed;
    // The role switch runs first, and its failure stops the run before the script; an empty owner
    // runs the script as the login.
    if (!owner.isEmpty())
        failed = script_runner::runUntilFailure(c, u"set role "_s + sql_names::quoted(owner));
    if (failed.isEmpty())
        failed = script_runner::runUntilFailure(c, script);
    c.close();
    return failed;
}

} // namespace

QString restore(const client_tool::Login& login, const QString& database, const QString& owner, const QString& file,
                bool tablespaces, const QString& reportFile, int timeoutMs)
{
    if (!isCustomDump(file))
        return restoreText(login, database, owner, file);
    // --role: the restore runs as the owner, and with --no-owner all it makes is the owner's.
    QStringList args{u"--no-owner"_s, u"--exit-on-error"_s, u"--single-transaction"_s};
    // With owner app_owner and tablespaces false, the list becomes --no-owner --exit-on-error
    // --single-transaction --role=app_owner --no-tablespaces followed by the absolute file path.
    if (!owner.isEmpty())
        args << u"--role="_s + owner;
    if (!tablespaces)
        args << u"--no-tablespaces"_s;
    // Whole, so that no file name is read as an option.
    args << QFileInfo(file).absoluteFilePath();
    return client_tool::runAlive(u"pg_restore"_s, args, login, database, reportFile, timeoutMs);
}

QString restoreOrDrop(Connection& c, const client_tool::Login& login, const QString& database, const QString& owner,
                      const QString& file, bool tablespaces, const QString& reportFile, int timeoutMs)
{
    const QString failed = restore(login, database, owner, file, tablespaces, reportFile, timeoutMs);
    // When the forced drop fails, dropForced has already ended the client sessions, so the plain
    // drop is tried next. Its own failure is swallowed, and the restore's message is returned
    // either way.
    if (!failed.isEmpty() && !dropForced(c, database, true))
        tidy(c, dropStatement(database, true));
    return failed;
}

QString dump(const client_tool::Login& login, const QString& database, const QString& target, bool verbose,
             const QString& reportFile, int timeoutMs)
{
    // pg_dump writes to target.part; a leftover .part from an earlier run is removed first.
    const QString part = target + u".part"_s;
    QFile::remove(part);
    QStringList args{u"-Fc"_s, u"-f"_s, part};
    if (verbose)
        args << u"-v"_s;
    const QString failed = client_tool::runAlive(u"pg_dump"_s, args, login, database, reportFile, timeoutMs);
    if (!failed.isEmpty()) {
        // A failed dump removes its partial file, so nothing half written remains.
        QFile::remove(part);
        return failed;
    }
    // A dump holds the invoices and the companies' keys.
    QFile::setPermissions(part, QFile::ReadOwner | QFile::WriteOwner);
    // rename() replaces an older file of that name in one step; QFile::rename would not.
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) != 0) {
        // errno is read straight after rename, before any other call can change it.
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(part);
        return target + u"\r"_s + why;
    }
    return {};
}

QString endSessionsStatement()
{
    // The database name is bound as a text parameter cast to name, and pg_backend_pid keeps this
    // session out of the list.
    return u"select pg_terminate_backend(pid) from pg_stat_activity "
           u"where datname = ?::text::name and pid <> pg_backend_pid() and backend_type = 'client backend'"_s;
}

void actAsOwner(Tpatern& p, Connection& con)
{
    // A login that may act as the owner does; one that may not (a login of its own rights
    // alone) makes what it makes as itself.
    const QString owner = p.datasetretunstr_ex(
        con, u"select pg_get_userbyid(datdba)::text as str from pg_database where datname = current_database() "
             u"and datdba <> (select oid from pg_roles where rolname = current_user) and pg_has_role(datdba, 'MEMBER')"_s);
    // An empty result (the login owns the database, or is no member of the owner) leaves the
    // session's role unchanged.
    if (!owner.isEmpty())
        p.execsqlcon(con, u"set role "_s + sql_names::quoted(owner));
}

QString dropStatement(const QString& database, bool ifExists)
{
    return u"drop database "_s + (ifExists ? u"if exists "_s : QString()) + sql_names::quoted(database);
}

bool dropForced(Connection& c, const QString& database, bool ifExists)
{
    try {
        // Success returns true at once; a RuntimeError falls through to ending the client
        // sessions, and the false result tells the caller to run the plain drop.
        dataset_sql::runQuery(&c, dropStatement(database, ifExists) + u" with (force)"_s, {}, u"drop"_s);
        return true;
    } catch (const RuntimeError&) {
    }
    tidy(c, endSessionsStatement(), {database});
    return false;
}

void tidy(Connection& c, const QString& sql, const QVariantList& params)
{
    try {
        dataset_sql::runQuery(&c, sql, params, u"tidy"_s);
    } catch (const RuntimeError&) {
    }
}

} // namespace db_files
