#pragma once
// The maintenance of one database, in place of the maker's procedures that cannot run inside
// a database function here (VACUUM, REINDEX DATABASE, CHECKPOINT and the check by
// pg_amcheck): each works on the database its connection is open on, and a server error
// ends the command with the standard message.
#include <QString>

class Connection;
class Tpatern;
namespace client_tool {
struct Login;
}

namespace maintenance_procs {

// The repair: pg_amcheck checks the tables and indexes (its extension added for the check
// when missing), then every index is built anew. `con` is open on the database `login` names; `report` is
// the file pg_amcheck writes. Returns what pg_amcheck found ("" when nothing); a check that
// could not run ends the command with pg_amcheck's message.
QString sp_sys_rapair(Tpatern& p, Connection& con, const client_tool::Login& login, const QString& report);

// The shrink: every table written anew without its dead rows, with fresh statistics, then a
// checkpoint, so that the server recycles the log it no longer needs.
void sp_sys_optimize_log(Tpatern& p, Connection& con);

// Fresh statistics for every table, so that every statement is planned anew on them.
void sp_sys_recompile_all_obj(Tpatern& p, Connection& con);

// The checks that follow a script update: fresh statistics for the planner.
void sp_sys_after_script(Tpatern& p, Connection& con);

// A checkpoint, when the login may run one; otherwise nothing.
void checkpoint(Tpatern& p, Connection& con);

} // namespace maintenance_procs
