// Tpatern: the database server's settings for the maintenance, the fixed commands run on the
// server's machine through COPY ... FROM PROGRAM, and the system information page.
#include "foundation/upatern.h"

#include "db_maintenance/admin_texts.h"
#include "foundation/core/errors.h"
#include "foundation/core/text_rules.h"
#include "foundation/dataset_sql.h"
#include "foundation/patern_texts.h"

#include <QPlainTextEdit>

using namespace Qt::StringLiterals;
using namespace patern_texts;

namespace {

// Harmless maintenance settings, each reloadable without a restart: the statistics the
// vacuum and the tool's figures rest on, the vacuum itself, and memory for VACUUM FULL,
// REINDEX and ANALYZE. Nothing that opens the server to other hosts, programs or files.
struct ServerSetting {
    const char16_t* name;
    const char16_t* value;
};
constexpr ServerSetting kMaintenanceSettings[] = {
    {u"track_counts", u"on"},
    {u"track_activities", u"on"},
    {u"autovacuum", u"on"},
    {u"maintenance_work_mem", u"'128MB'"},
};

// What a command printed, one row per line in order, on the program's connection. CSV with
// delimiter and quote bytes that no tool prints, so tabs and backslashes stay text.
QStringList serverLines(Tpatern& p, Tpatern::SystemCommand command)
{
    // Asked first: "if not exists" would print the server's notice on every later call.
    if (p.datasetretunadad(u"select (to_regclass('pg_temp.t_server_output') is not null)::int as adad"_s) == 0)
        p.execsql(u"create temp table t_server_output (n bigint generated always as identity, output text)"_s);
    else
        p.execsql(u"truncate t_server_output restart identity"_s);
    p.execsql(u"copy t_server_output (output) from program "_s + text::sqlQuoted(Tpatern::systemCommandText(command)) +
              u" with (format csv, delimiter E'\\x1f', quote E'\\x1e')"_s);
    Dataset q(QString{});
    q.setConnection(&p.con);
    p.activedataset(&q, u"select output from t_server_output order by n"_s);
    QStringList lines;
    for (q.first(); !q.eof(); q.next()) {
        const QString line = text::trim(q.field(u"output"_s).asString());
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

} // namespace

QString Tpatern::systemCommandText(SystemCommand command)
{
    switch (command) {
    case SystemCommand::System:
        return u"cat /sys/class/dmi/id/sys_vendor /sys/class/dmi/id/product_name 2>/dev/null; uname -a"_s;
    case SystemCommand::Cpu:
        return u"grep -m1 '^model name' /proc/cpuinfo | cut -d: -f2"_s;
    case SystemCommand::Disks:
        return u"lsblk -d -o MODEL,SERIAL,SIZE,ROTA"_s;
    case SystemCommand::Memory:
        return u"grep MemTotal /proc/meminfo"_s;
    }
    return {};
}

void Tpatern::sql_set_Adv(Connection& accon)
{
    const auto run = [&](const QString& sql) {
        try {
            return dataset_sql::runQuery(&accon, sql, {}, u"sql_set_Adv"_s);
        } catch (const RuntimeError& e) {
            last_eror_sql = kSqlExec + kCR + sql + kCR;
            raiser(is_debuger() ? e.message() + kCR + last_eror_sql : e.message());
            throw SilentAbort();
        }
    };
    // ALTER SYSTEM is the superuser's, or granted per setting: ask first, so a login that
    // may not gets one clear message and nothing is half set.
    for (const ServerSetting& s : kMaintenanceSettings) {
        QSqlQuery q = run(u"select has_parameter_privilege("_s + text::sqlQuoted(QString::fromUtf16(s.name)) +
                          u", 'ALTER SYSTEM')"_s);
        if (!q.next() || !q.value(0).toBool())
            raiser(admin_texts::kServerSettingsRefused);
    }
    for (const ServerSetting& s : kMaintenanceSettings)
        run(u"alter system set "_s + QString::fromUtf16(s.name) + u" = "_s + QString::fromUtf16(s.value));
    run(u"select pg_reload_conf()"_s);
}

QString Tpatern::wmic(SystemCommand command)
{
    const QStringList lines = serverLines(*this, command);
    return lines.isEmpty() ? QString() : lines.first();
}

void Tpatern::sql_cmd(SystemCommand command, QPlainTextEdit* amemo)
{
    for (const QString& line : serverLines(*this, command))
        amemo->appendPlainText(line);
}

void Tpatern::get_system_info(QPlainTextEdit* amemo)
{
    amemo->clear();
    // This computer first; a server that refuses its programs ends the page after them.
    amemo->appendPlainText(u"Computer name: "_s + GetComputerNetName());
    amemo->appendPlainText(u"Tcp/ip addr: "_s + get_ip());
    if (internet_acs())
        amemo->appendPlainText(u"Internet : yes "_s);
    amemo->appendPlainText(u"SYSTEM : "_s);
    sql_cmd(SystemCommand::System, amemo);
    amemo->appendPlainText(u"CPU : "_s + wmic(SystemCommand::Cpu));
    amemo->appendPlainText(u"HDD  :"_s);
    sql_cmd(SystemCommand::Disks, amemo);
    amemo->appendPlainText(u"________________________________"_s);
    amemo->appendPlainText(u"RAM : "_s);
    sql_cmd(SystemCommand::Memory, amemo);
}
