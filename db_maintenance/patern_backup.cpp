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
#include "foundation/sql_transaction.h"
#include "foundation/patern_texts.h"
#include "foundation/upatern.h"

#include <QFile>
#include <QScopeGuard>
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

namespace {

// The advisory lock a running restore holds on its working copy, for the life of its session:
// the copy's oid under a key of the program's own.
constexpr qint64 kRestoreLockKey = 0x74617672; // "tavr"

QString restoreLock()
{
    return u"select count(pg_advisory_lock(("_s + QString::number(kRestoreLockKey) +
           u"::bigint << 32) | oid::bigint)) as adad from pg_database where datname = ?::text::name"_s;
}

} // namespace

QStringList Tpatern::drop_restore_leftovers(Connection& cone)
{
    if (!cone.connected())
        raiser(dbtool_texts::kRunnerNotConnected);
    const QString names = datasetretunstr_ex(
        cone, u"select string_agg(d.datname::text, E'\\n' order by d.datname) as str from pg_database d "
              u"where d.datname like 'tavrix\\_restore\\_%' "
              u"and not exists (select from pg_stat_activity a where a.datid = d.oid) "
              u"and not exists (select from pg_locks l where l.locktype = 'advisory' and l.classid = "_s +
                  QString::number(kRestoreLockKey) + u" and l.objid = d.oid and l.objsubid = 1)"_s);
    QStringList dropped;
    for (const QString& name : names.split(u'\n', Qt::SkipEmptyParts)) {
        if (!sql_names::refusal(name).isEmpty())
            continue;
        // Without force: a session that came in meanwhile keeps the copy for now.
        try {
            dataset_sql::runQuery(&cone, u"drop database "_s + sql_names::quoted(name), {}, u"db_restore"_s);
            dropped << name;
        } catch (const RuntimeError&) {
        }
    }
    return dropped;
}

QString Tpatern::program_owner(Connection& cone)
{
    for (const QString& role : {sql_user, settings.defaultUser})
        if (!role.isEmpty() &&
            datasetretunadad_ex(cone, u"select count(*) as adad from pg_roles where rolname = ?::text::name"_s, {role}) == 1)
            return role;
    return datasetretunstr_ex(cone, u"select current_user::text as str"_s);
}

void Tpatern::db_restore(Connection& cone, const client_tool::Login& login, const QString& dbname, const QString& af)
{
    if (!cone.connected())
        raiser(dbtool_texts::kRunnerNotConnected);
    if (!sql_names::refusal(dbname).isEmpty())
        raiser(sql_names::refusedText(dbname));
    // The restored database is the old one's owner's, as is all the restore makes in it.
    QString owner = datasetretunstr_ex(
        cone, u"select pg_get_userbyid(datdba)::text as str from pg_database where datname = ?::text::name"_s, {dbname});
    if (owner.isEmpty())
        owner = program_owner(cone);
    const QString fresh = uniqueName(u"tavrix_restore_"_s);
    execsqlcon(cone, u"create database "_s + sql_names::quoted(fresh) + u" owner "_s + sql_names::quoted(owner) +
                         u" template template0 encoding 'UTF8'"_s);
    // Held until the restore ends, so that no other restore takes the copy for a leftover.
    datasetretunadad_ex(cone, restoreLock(), {fresh});
    const auto unlock = qScopeGuard([&] {
        db_files::tidy(cone, u"select pg_advisory_unlock_all()"_s);
    });
    const QString report = tempdir() + u"rep_restore_"_s + dbname + u".txt"_s;
    const QString failed = db_files::restoreOrDrop(cone, login, fresh, owner, af, false, report, clientToolTimeoutMs);
    if (!failed.isEmpty())
        raiser(kRestoreFailed + kCR + failed);
    // The swap: the old database steps aside under a name of its own and the restored one
    // takes its name in one transaction, so a program ended half-way leaves the old one in
    // place; only then is the old one dropped.
    const QString old = uniqueName(u"tavrix_replaced_"_s);
    try {
        dataset_sql::runQuery(&cone, db_files::endSessionsStatement(), {dbname}, u"db_restore"_s);
        inOneTransaction(cone, [&] {
            dataset_sql::runQuery(&cone, u"alter database "_s + sql_names::quoted(dbname) + u" rename to "_s + sql_names::quoted(old),
                                  {}, u"db_restore"_s);
            dataset_sql::runQuery(&cone, u"alter database "_s + sql_names::quoted(fresh) + u" rename to "_s + sql_names::quoted(dbname),
                                  {}, u"db_restore"_s);
        });
    } catch (const RuntimeError& e) {
        if (!db_files::dropForced(cone, fresh, true))
            db_files::tidy(cone, db_files::dropStatement(fresh, true));
        raiser(kRestoreFailed + kCR + e.message());
    }
    if (!db_files::dropForced(cone, old, false))
        execsqlcon(cone, db_files::dropStatement(old, false));
}
