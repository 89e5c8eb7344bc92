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
                       const QString& ldf, const QString& fsname, const QString& fsmasir)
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
    const bool archive = !fsname.isEmpty();
    if (archive) {
        const QString ts = db_files::archiveTablespace(fsname, dbname);
        if (!sql_names::refusal(ts).isEmpty())
            raiser(sql_names::refusedText(ts));
        if (datasetretunadad_ex(cone, u"select count(*) as adad from pg_tablespace where spcname = ?::text::name"_s,
                                {ts}) == 0) {
            // The server takes the folder as it is: it must exist and be empty.
            QDir().mkpath(fsmasir);
            execsqlcon(cone, u"create tablespace "_s + sql_names::quoted(ts) + u" location "_s +
                                 text::sqlQuoted(QFileInfo(fsmasir).absoluteFilePath()));
        }
    }
    execsqlcon(cone, u"create database "_s + sql_names::quoted(dbname) + u" template template0 encoding 'UTF8'"_s);
    const QString report = tempdir() + u"rep_attach_"_s + dbname + u".txt"_s;
    // Nothing half made stays behind, so the same files can be attached again.
    const QString failed = db_files::restoreOrDrop(cone, login, dbname, mdf, archive, report, clientToolTimeoutMs);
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
    // A session that comes in after this point can only read: nothing it writes can be lost
    // when the database goes.
    execsqlcon(cone, u"alter database "_s + sql_names::quoted(dbname) + u" set default_transaction_read_only = on"_s);
    execsqlcon(cone, db_files::endSessionsStatement(), {dbname});
}

void Tpatern::db_deaatach(Connection& cone, const client_tool::Login& login, const QString& dbname)
{
    if (!cone.connected())
        raiser(dbtool_texts::kRunnerNotConnected);
    if (!sql_names::refusal(dbname).isEmpty())
        raiser(sql_names::refusedText(dbname));
    const QString readWrite =
        u"alter database "_s + sql_names::quoted(dbname) + u" reset default_transaction_read_only"_s;
    const db_files::Files files = db_files::of(dbname);
    QDir().mkpath(QFileInfo(files.data).absolutePath());
    const QString failed = db_files::dump(login, dbname, files.data, true, files.log, clientToolTimeoutMs);
    if (!failed.isEmpty()) {
        db_files::tidy(cone, readWrite);
        raiser(kDumpFailed + kCR + failed);
    }
    try {
        execsqlcon(cone, u"drop database "_s + sql_names::quoted(dbname) + u" with (force)"_s);
    } catch (...) {
        db_files::tidy(cone, readWrite);
        throw;
    }
}

void Tpatern::db_dell(Connection& cone, const QString& dbname)
{
    if (!cone.connected())
        raiser(dbtool_texts::kRunnerNotConnected);
    if (!sql_names::refusal(dbname).isEmpty())
        raiser(sql_names::refusedText(dbname));
    execsqlcon(cone, u"drop database "_s + sql_names::quoted(dbname));
}
