/*
 * Runs SQL on a Connection's PostgreSQL link through PgResult: one statement read whole or row by
 * row, or several sent as one pipeline. started() opens the connection and runs the statement, and
 * an inactive query goes to failed(). failed() drops a broken link, calls onError, then throws.
 * PendingStatements sends in its constructor and reads in finish() or in its destructor, and sent_
 * is cleared once the answers are read.
 */
#include "foundation/dataset_sql.h"

#include "foundation/connection.h"
#include "foundation/core/errors.h"
#include "foundation/dataset_sql_result.h"
#include "foundation/sql_counter.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>

#include <libpq-fe.h>

using namespace Qt::StringLiterals;

namespace dataset_sql {

// Doubling each double quote lets any name serve as an identifier: a"b becomes "a""b".
QString quotedIdentifier(const QString& name)
{
    QString q = name;
    q.replace(u'"', u"\"\""_s);
    return u'"' + q + u'"';
}

// One identifier, or schema.identifier, of ASCII letters, digits and underscores that does not
// begin with a digit; quoted names and names with spaces fail.
bool isPlainTableName(const QString& t)
{
    static const QRegularExpression re(u"^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)?$"_s);
    return re.match(t).hasMatch();
}

QVariant dbValue(const QVariant& v)
{
    return (!v.isValid() || v.isNull()) ? QVariant() : v;
}

namespace {

// The onError callback runs before the exception reaches the caller, and after the link has been
// dropped if it is broken.
[[noreturn]] void failed(Connection* con, const QSqlQuery& q)
{
    const QString msg = serverMessage(q.lastError());
    con->dropIfBroken();
    if (con->onError)
        con->onError(msg);
    throw RuntimeError(msg);
}

QSqlQuery started(Connection* con, const QString& sql, const QVariantList& params, const QString& who,
                  bool rowByRow)
{
    if (!con)
        throw RuntimeError(u"%1: no connection"_s.arg(who));
    con->ensureOpen();
    QSqlQuery q = rowByRow ? streamOn(con->db(), sql, params) : runOn(con->db(), sql, params);
    if (!q.isActive())
        failed(con, q);
    return q;
}

} // namespace

QSqlQuery runQuery(Connection* con, const QString& sql, const QVariantList& params, const QString& who)
{
    return started(con, sql, params, who, false);
}

QSqlQuery streamQuery(Connection* con, const QString& sql, const QVariantList& params, const QString& who)
{
    return started(con, sql, params, who, true);
}

std::vector<QSqlQuery> runTogether(Connection* con, const std::vector<Statement>& statements, const QString& who,
                                   size_t* failedAt)
{
    return PendingStatements(con, statements, who).finish(failedAt);
}

PendingStatements::PendingStatements(Connection* con, std::vector<Statement> statements, QString who)
    : con_(con), statements_(std::move(statements)), who_(std::move(who))
{
    if (!con_)
        throw RuntimeError(u"%1: no connection"_s.arg(who_));
    con_->ensureOpen();
    // Counted when sent: the whole pipeline is one round trip, however many statements it holds.
    sql_counter::statements += qint64(statements_.size());
    ++sql_counter::roundTrips;
    sent_ = std::make_unique<PipelineSent>(sendPipeline(linkOf(con_->db()), statements_));
}

PendingStatements::~PendingStatements()
{
    // Reads and frees every pending answer so the link can serve the next statement; null results
    // are skipped.
    if (!sent_)
        return;
    for (pg_result* r : readPipeline(linkOf(con_->db()), *sent_))
        if (r)
            PQclear(r);
}

std::vector<QSqlQuery> PendingStatements::finish(size_t* failedAt)
{
    // Set to the count first, so it reads as "none failed" unless the loop below finds a failure.
    if (failedAt)
        *failedAt = statements_.size();
    if (!sent_)
        throw RuntimeError(u"%1: the statements were read already"_s.arg(who_));
    const QSqlDatabase db = con_->db();
    const std::vector<pg_result*> results = readPipeline(linkOf(db), *sent_);
    // Cleared before any failure can throw, so the destructor does not read the answers again.
    sent_.reset();
    std::vector<QSqlQuery> out;
    out.reserve(statements_.size());
    // All results are wrapped first, then checked in order, so the earliest failed statement is
    // the one reported.
    for (size_t k = 0; k < statements_.size(); ++k) {
        auto* result = new PgResult(db.driver(), linkOf(db));
        QSqlQuery q(result);
        q.setNumericalPrecisionPolicy(QSql::HighPrecision);
        out.push_back(q);
        result->take(results[k], statements_[k].sql);
    }
    for (size_t k = 0; k < statements_.size(); ++k)
        if (!out[k].isActive()) {
            if (failedAt)
                *failedAt = k;
            failed(con_, out[k]); // the first failure; the rest were skipped because of it
        }
    return out;
}

void endOfRows(Connection* con, const QSqlQuery& q)
{
    if (q.lastError().isValid())
        failed(con, q);
}

pg_conn* linkOf(const QSqlDatabase& db)
{
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant h = db.driver()->handle();
    // The driver's handle holds a PGconn pointer; an invalid handle gives null.
    return h.isValid() ? *static_cast<PGconn* const*>(h.data()) : nullptr;
}

namespace {

QSqlQuery onLink(const QSqlDatabase& db, const QString& sql, const QVariantList& params, bool rowByRow)
{
    auto* result = new PgResult(db.driver(), linkOf(db));
    QSqlQuery q(result);
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    ++sql_counter::statements;
    ++sql_counter::roundTrips;
    if (rowByRow)
        result->stream(sql, params);
    else
        result->run(sql, params);
    return q;
}

} // namespace

QSqlQuery runOn(const QSqlDatabase& db, const QString& sql, const QVariantList& params)
{
    return onLink(db, sql, params, false);
}

QSqlQuery streamOn(const QSqlDatabase& db, const QString& sql, const QVariantList& params)
{
    return onLink(db, sql, params, true);
}

} // namespace dataset_sql
