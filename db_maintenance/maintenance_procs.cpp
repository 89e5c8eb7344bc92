#include "db_maintenance/maintenance_procs.h"

#include "db_maintenance/client_tool.h"
#include "db_maintenance/sql_names.h"
#include "foundation/core/text_decode.h"
#include "foundation/core/text_rules.h"
#include "foundation/upatern.h"

#include <QCoreApplication>
#include <QFile>

using namespace Qt::StringLiterals;

namespace maintenance_procs {

namespace {

// pg_amcheck's exit status when it ran to its end and found something to report.
constexpr int kFindings = 2;

// The database's own tables that the login may vacuum and analyse, as one list of quoted
// names: the server's shared catalogs are left out, and so is what another owner keeps from
// a login that owns neither the table nor the database. A statement on the whole database
// would print a warning for each of them on the program's standard error.
QString ownTables(Tpatern& p, Connection& con)
{
    return p.datasetretunstr_ex(
        con, u"select string_agg(format('%I.%I', n.nspname, c.relname), ', ' order by n.nspname, c.relname) as str "
             u"from pg_class c join pg_namespace n on n.oid = c.relnamespace "
             u"where c.relkind in ('r', 'm', 'p') and not c.relisshared and c.relpersistence <> 't' "
             u"and (pg_has_role(c.relowner, 'USAGE') or pg_has_role((select datdba from pg_database "
             u"where datname = current_database()), 'USAGE'))"_s);
}

// `statement` followed by the list of tables; nothing when there is none.
void onOwnTables(Tpatern& p, Connection& con, const QString& statement)
{
    const QString tables = ownTables(p, con);
    if (!tables.isEmpty())
        p.execsqlcon(con, statement + u' ' + tables);
}

QString reportText(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? text::trim(text_decode::decode(f.readAll())) : QString();
}

} // namespace

QString sp_sys_rapair(Tpatern& p, Connection& con, const client_tool::Login& login, const QString& report)
{
    const QString database = con.database();
    // The checker's extension is added for the check alone: the database keeps its objects.
    const bool had =
        p.datasetretunadad_ex(con, u"select count(*) as adad from pg_extension where extname = 'amcheck'"_s) > 0;
    const client_tool::Result r =
        client_tool::runOnTarget(u"pg_amcheck"_s, {u"--install-missing"_s}, login, database, report,
                                 p.clientToolTimeoutMs, [] { QCoreApplication::processEvents(); });
    if (!r.error.isEmpty())
        p.raiser(r.error);
    const QString said = reportText(report);
    if (!had)
        p.execsqlcon(con, u"drop extension if exists amcheck"_s);
    if (r.exitCode != 0 && r.exitCode != kFindings)
        p.raiser(said.isEmpty() ? u"pg_amcheck: "_s + QString::number(r.exitCode) : said);
    // A damaged index is the damage a repair can mend: every index is made again from its
    // table. Damage to a table's own rows stays in the findings.
    p.execsqlcon(con, u"reindex database "_s + sql_names::quoted(database));
    return r.exitCode == kFindings ? said : QString();
}

void sp_sys_optimize_log(Tpatern& p, Connection& con)
{
    onOwnTables(p, con, u"vacuum (full, analyze)"_s);
    checkpoint(p, con);
}

void sp_sys_recompile_all_obj(Tpatern& p, Connection& con)
{
    onOwnTables(p, con, u"analyze"_s);
}

void sp_sys_after_script(Tpatern& p, Connection& con)
{
    onOwnTables(p, con, u"analyze"_s);
}

void checkpoint(Tpatern& p, Connection& con)
{
    if (p.datasetretunadad_ex(con, u"select case when r.rolsuper or pg_has_role(current_user, 'pg_checkpoint', "
                                   u"'member') then 1 else 0 end as adad from pg_roles r "
                                   u"where r.rolname = current_user"_s) == 1)
        p.execsqlcon(con, u"checkpoint"_s);
}

} // namespace maintenance_procs
