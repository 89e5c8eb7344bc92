#include "db_maintenance/login_scripts.h"

#include "db_maintenance/sql_names.h"
#include "foundation/connection.h"
#include "foundation/core/text_rules.h"
#include "foundation/dataset_sql.h"

#include <libpq-fe.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace login_scripts {

// A login that exists is changed in place, never dropped: it may be the login of the session
// running this, and it owns the program's databases. So its sessions are left running. The
// name reaches the blocks through a setting, never inside their quoted bodies.
QString loginScript()
{
    return u"-- The login, made when it is missing.\n"
           u"select set_config('tavrix.setup_login', @vu, false)\n"
           u"GO\n"
           u"do $$\n"
           u"begin\n"
           u"  if not exists (select from pg_roles where rolname = current_setting('tavrix.setup_login')) then\n"
           u"    execute format('create role %I', current_setting('tavrix.setup_login'));\n"
           u"  end if;\n"
           u"end\n"
           u"$$\n"
           u"GO\n"
           u"-- Every right on the server, no expiry.\n"
           u"alter role @u with login superuser inherit connection limit -1 valid until 'infinity'\n"
           u"GO\n"_s;
}

QString userScript()
{
    return u"-- The login owns the database this runs in: every right in it.\n"
           u"select set_config('tavrix.setup_login', @vu, false)\n"
           u"GO\n"
           u"do $$\n"
           u"begin\n"
           u"  execute format('alter database %I owner to %I', current_database(),\n"
           u"                 current_setting('tavrix.setup_login'));\n"
           u"end\n"
           u"$$\n"
           u"GO\n"_s;
}

QString passwordStatement(Connection& con, const QString& login, const QString& password)
{
    PGconn* link = dataset_sql::linkOf(con.db());
    if (!link)
        return {};
    QByteArray clear = password.toUtf8();
    const QByteArray user = login.toUtf8();
    // With the method named, libpq asks the server nothing: it salts and hashes here.
    char* made = PQencryptPasswordConn(link, clear.constData(), user.constData(), "scram-sha-256");
    std::fill(clear.begin(), clear.end(), '\0');
    if (!made)
        return {};
    const QString verifier = QString::fromUtf8(made);
    PQfreemem(made);
    return u"alter role "_s + sql_names::quoted(login) + u" password "_s + text::sqlQuoted(verifier);
}

} // namespace login_scripts
