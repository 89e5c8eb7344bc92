#include "foundation/dataset_sql.h"

#include "foundation/connection.h"
#include "foundation/core/errors.h"
#include "foundation/sql_counter.h"

#include <QRegularExpression>
#include <QSqlError>

using namespace Qt::StringLiterals;

namespace dataset_sql {

QString quotedIdentifier(const QString& name)
{
    QString q = name;
    q.replace(u'"', u"\"\""_s);
    return u'"' + q + u'"';
}

bool isPlainTableName(const QString& t)
{
    static const QRegularExpression re(u"^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)?$"_s);
    return re.match(t).hasMatch();
}

QVariant dbValue(const QVariant& v)
{
    return (!v.isValid() || v.isNull()) ? QVariant() : v;
}

QSqlQuery runQuery(Connection* con, const QString& sql, const QVariantList& params, const QString& who)
{
    if (!con)
        throw RuntimeError(u"%1: no connection"_s.arg(who));
    con->ensureOpen();
    QSqlQuery q(con->db());
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    ++sql_counter::statements;
    bool ok;
    if (params.isEmpty()) {
        ok = q.exec(sql);
    } else {
        ok = q.prepare(sql);
        for (const auto& p : params)
            q.addBindValue(p);
        ok = ok && q.exec();
    }
    if (!ok) {
        const QString msg = serverMessage(q.lastError());
        con->dropIfBroken();
        throw RuntimeError(msg);
    }
    return q;
}

} // namespace dataset_sql
