// Tpatern: backups with pg_dump and restores with pg_restore. A dump is written under a
// working name and takes the backup's name only once it is whole; a restore goes into a new
// database, which takes the old one's place only once the restore is complete.
#include "db_maintenance/client_tool.h"
#include "db_maintenance/db_files.h"
#include "db_maintenance/dbfiles_texts.h"
#include "db_maintenance/dbtool_texts.h"
#include "db_maintenance/sql_names.h"
#include "foundation/core/errors.h"
#include "foundation/dataset_sql.h"
#include "foundation/patern_texts.h"
#include "foundation/upatern.h"

#include <QFile>
#include <QUuid>


using namespace Qt::StringLiterals;
using namespace dbfiles_texts;
using patern_texts::kCR;

namespace {

QString uniqueName(const QString& lead)
{
    return lead + QUuid::createUuid().toString(QUuid::Id128).left(16);
}

} // namespace

void Tpatern::sp_backup(const client_tool::Login& login, const QString& dbname, const QString& folder,
                        const QString& file)
{
    if (!sql_names::refusal(dbname).isEmpty())
        raiser(sql_names::refusedText(dbname));
    const QString failed = db_files::dump(login, dbname, folder + file, false,
                                          tempdir() + u"rep_backup_"_s + dbname + u".txt"_s, clientToolTimeoutMs);
    if (!failed.isEmpty())
        raiser(kDumpFailed + kCR + failed);
}

void Tpatern::db_restore(Connection& cone, const client_tool::Login& login, const QString& dbname, const QString& af)
{
    if (!cone.connected())
        raiser(dbtool_texts::kRunnerNotConnected);
    if (!sql_names::refusal(dbname).isEmpty())
        raiser(sql_names::refusedText(dbname));
    const QString fresh = uniqueName(u"tavrix_restore_"_s);
    execsqlcon(cone, u"create database "_s + sql_names::quoted(fresh) + u" template template0 encoding 'UTF8'"_s);
    const QString report = tempdir() + u"rep_restore_"_s + dbname + u".txt"_s;
    const QString failed = db_files::restoreOrDrop(cone, login, fresh, af, false, report, clientToolTimeoutMs);
    if (!failed.isEmpty())
        raiser(kRestoreFailed + kCR + failed);

    // The swap: the old database steps aside under a name of its own, the restored one takes
    // its name, and only then is the old one dropped.
    const QString old = uniqueName(u"tavrix_replaced_"_s);
    try {
        dataset_sql::runQuery(&cone, db_files::endSessionsStatement(), {dbname}, u"db_restore"_s);
        dataset_sql::runQuery(&cone, u"alter database "_s + sql_names::quoted(dbname) + u" rename to "_s + sql_names::quoted(old),
                              {}, u"db_restore"_s);
    } catch (const RuntimeError& e) {
        db_files::tidy(cone, u"drop database if exists "_s + sql_names::quoted(fresh) + u" with (force)"_s);
        raiser(kRestoreFailed + kCR + e.message());
    }
    try {
        dataset_sql::runQuery(&cone, u"alter database "_s + sql_names::quoted(fresh) + u" rename to "_s + sql_names::quoted(dbname),
                              {}, u"db_restore"_s);
    } catch (const RuntimeError& e) {
        db_files::tidy(cone, u"alter database "_s + sql_names::quoted(old) + u" rename to "_s + sql_names::quoted(dbname));
        db_files::tidy(cone, u"drop database if exists "_s + sql_names::quoted(fresh) + u" with (force)"_s);
        raiser(kRestoreFailed + kCR + e.message());
    }
    execsqlcon(cone, u"drop database "_s + sql_names::quoted(old) + u" with (force)"_s);
}
