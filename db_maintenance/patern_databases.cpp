// Tpatern: the databases of the server as the tool makes and removes them: a database made
// and filled from its dump (attach), dumped into its files and dropped (detach), dropped
// (delete), and the sessions of a database ended before it is taken away.
#include "db_maintenance/client_tool.h"
#include "db_maintenance/db_files.h"
#include "db_maintenance/dbfiles_texts.h"
#include "db_maintenance/dbtool_texts.h"
#include "db_maintenance/sql_names.h"
#include "foundation/core/errors.h"
#include "foundation/core/text_rules.h"
#include "foundation/dataset_sql.h"
#include "foundation/patern_texts.h"
#include "foundation/upatern.h"

#include <QDir>
#include <QFileInfo>


using namespace Qt::StringLiterals;
using namespace dbfiles_texts;
using patern_texts::kCR;


bool Tpatern::db_exister(Connection& cone, const QString& dbname)
{
    if (!cone.connected())
        raiser(dbtool_texts::kRunnerNotConnected);
    return datasetretunadad_ex(cone, u"select count(datname) as adad \tfrom pg_database where datname = ?::text::name"_s,
                               {dbname}) == 1;
}

void Tpatern::attachdb(Connection& cone, const client_tool::Login& login, const QString& dbname, const QString& mdf,
                       const QString& ldf, const QString& fsname, const QString& fsmasir, const QString& owner)
{
    if (!cone.connected())
        raiser(dbtool_texts::kRunnerNotConnected);
    if (db_exister(cone, dbname))
        raiser(kDatabaseExists);
    if (!QFileInfo(mdf).isFile() || !QFileInfo(ldf).isFile())
        raiser(kFilesMissing);
    if (text::trim(dbname).isEmpty())
        raiser(kNoName);
    if (!sql_names::refusal(dbname).isEmpty())
        raiser(sql_names::refusedText(dbname));
    QString who = owner;
    if (who.isEmpty()) {
        // The owner the dump records, when this server has that role.
        who = db_files::dumpOwner(mdf, tempdir() + u"rep_attach_list_"_s + dbname + u".txt"_s, clientToolTimeoutMs);
        if (who.isEmpty() ||
            datasetretunadad_ex(cone, u"select count(*) as adad from pg_roles where rolname = ?::text::name"_s, {who}) != 1)
            who = program_owner(cone);
    }
    const bool archive = !fsname.isEmpty();
    if (archive) {
        const QString ts = db_files::archiveTablespace(fsname, dbname);
        if (!sql_names::refusal(ts).isEmpty())
            raiser(sql_names::refusedText(ts));
        if (datasetretunadad_ex(cone, u"select count(*) as adad from pg_tablespace where spcname = ?::text::name"_s,
                                {ts}) == 0) {
            // The server takes the folder as it is: it must exist and be empty.
            QDir().mkpath(fsmasir);
            execsqlcon(cone, u"create tablespace "_s + sql_names::quoted(ts) + u" owner "_s + sql_names::quoted(who) +
                                 u" location "_s +
                                 text::sqlQuoted(QFileInfo(fsmasir).absoluteFilePath()));
        }
    }
    execsqlcon(cone, u"create database "_s + sql_names::quoted(dbname) + u" owner "_s + sql_names::quoted(who) +
                         u" template template0 encoding 'UTF8'"_s);
    const QString report = tempdir() + u"rep_attach_"_s + dbname + u".txt"_s;
    // Nothing half made stays behind, so the same files can be attached again.
    const QString failed = db_files::restoreOrDrop(cone, login, dbname, who, mdf, archive, report, clientToolTimeoutMs);
    if (!failed.isEmpty())
        raiser(kAttachFailed + kCR + failed);
    traybaloon(dbtool_texts::kDone, patern_texts::kAttention);
}

void Tpatern::db_singleuser(Connection& cone, const QString& dbname)
{
    if (!cone.connected())
        raiser(dbtool_texts::kRunnerNotConnected);
    if (!sql_names::refusal(dbname).isEmpty())
        raiser(sql_names::refusedText(dbname));
    // The switch is this session's: its locks keep every write out until the database goes,
    // and end with the session, so a command that dies half-way leaves no mark behind. A
    // session that comes in meanwhile can read, and waits to write: nothing it writes can be
    // lost when the database goes. pg_dump's own locks let it read.
    execsqlcon(cone, u"begin"_s);
    execsqlcon(cone, u"set local lock_timeout = '30s'"_s);
    execsqlcon(cone, db_files::endSessionsStatement(), {dbname});
    execsqlcon(cone, u"do $$\n"
                     u"declare t record;\n"
                     u"begin\n"
                     u"  for t in select c.oid::regclass as rel from pg_class c\n"
                     u"             join pg_namespace n on n.oid = c.relnamespace\n"
                     u"            where c.relkind in ('r', 'p') and c.relpersistence <> 't'\n"
                     u"              and n.nspname not in ('pg_catalog', 'information_schema')\n"
                     u"              and n.nspname not like 'pg\\_toast%'\n"
                     u"  loop\n"
                     u"    execute format('lock table only %s in exclusive mode', t.rel);\n"
                     u"  end loop;\n"
                     u"end\n"
                     u"$$"_s);
}

void Tpatern::db_deaatach(Connection& cone, const client_tool::Login& login, const QString& dbname)
{
    if (!cone.connected())
        raiser(dbtool_texts::kRunnerNotConnected);
    if (!sql_names::refusal(dbname).isEmpty())
        raiser(sql_names::refusedText(dbname));
    const db_files::Files files = db_files::of(dbname);
    QDir().mkpath(QFileInfo(files.data).absolutePath());
    const QString failed = db_files::dump(login, dbname, files.data, true, files.log, clientToolTimeoutMs);
    if (!failed.isEmpty())
        raiser(kDumpFailed + kCR + failed);
    if (!db_files::dropForced(cone, dbname, false))
        execsqlcon(cone, db_files::dropStatement(dbname, false));
}

void Tpatern::db_dell(Connection& cone, const QString& dbname)
{
    if (!cone.connected())
        raiser(dbtool_texts::kRunnerNotConnected);
    if (!sql_names::refusal(dbname).isEmpty())
        raiser(sql_names::refusedText(dbname));
    execsqlcon(cone, u"drop database "_s + sql_names::quoted(dbname));
}
