#include "db_maintenance/db_files.h"

#include "db_maintenance/client_tool.h"
#include "db_maintenance/dbtool_texts.h"
#include "db_maintenance/sql_names.h"
#include "foundation/core/app_paths.h"
#include "foundation/core/errors.h"
#include "foundation/core/process_setup.h"
#include "foundation/dataset_sql.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

namespace db_files {

Files of(const QString& name)
{
    const QString data = app_paths::dataDir();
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
    return f.open(QIODevice::ReadOnly) && f.read(5) == "PGDMP";
}

QString restore(const client_tool::Login& login, const QString& database, const QString& file, bool tablespaces,
                const QString& reportFile, int timeoutMs)
{
    if (!isCustomDump(file))
        return client_tool::runAlive(u"psql"_s, {u"-X"_s, u"-q"_s, u"-v"_s, u"ON_ERROR_STOP=1"_s, u"-1"_s, u"-f"_s, file},
                                     login, database, reportFile, timeoutMs);
    QStringList args{u"--no-owner"_s, u"--exit-on-error"_s, u"--single-transaction"_s};
    if (!tablespaces)
        args << u"--no-tablespaces"_s;
    args << file;
    return client_tool::runAlive(u"pg_restore"_s, args, login, database, reportFile, timeoutMs);
}

QString restoreOrDrop(Connection& c, const client_tool::Login& login, const QString& database, const QString& file,
                      bool tablespaces, const QString& reportFile, int timeoutMs)
{
    const QString failed = restore(login, database, file, tablespaces, reportFile, timeoutMs);
    if (!failed.isEmpty())
        tidy(c, u"drop database if exists "_s + sql_names::quoted(database) + u" with (force)"_s);
    return failed;
}

QString dump(const client_tool::Login& login, const QString& database, const QString& target, bool verbose,
             const QString& reportFile, int timeoutMs)
{
    const QString part = target + u".part"_s;
    QFile::remove(part);
    QStringList args{u"-Fc"_s, u"-f"_s, part};
    if (verbose)
        args << u"-v"_s;
    const QString failed = client_tool::runAlive(u"pg_dump"_s, args, login, database, reportFile, timeoutMs);
    if (!failed.isEmpty()) {
        QFile::remove(part);
        return failed;
    }
    // A dump holds the invoices and the companies' keys.
    QFile::setPermissions(part, QFile::ReadOwner | QFile::WriteOwner);
    // rename() replaces an older file of that name in one step; QFile::rename would not.
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(part);
        return target + u"\r"_s + why;
    }
    return {};
}

QString endSessionsStatement()
{
    return u"select pg_terminate_backend(pid) from pg_stat_activity "
           u"where datname = ?::text::name and pid <> pg_backend_pid() and backend_type = 'client backend'"_s;
}

void tidy(Connection& c, const QString& sql)
{
    try {
        dataset_sql::runQuery(&c, sql, {}, u"tidy"_s);
    } catch (const RuntimeError&) {
    }
}

} // namespace db_files
