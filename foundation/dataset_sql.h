#pragma once
// SQL helpers shared by the dataset's reading and writing halves.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

class Connection;
struct pg_conn;

namespace dataset_sql {

QString quotedIdentifier(const QString& name);
bool isPlainTableName(const QString& t);
// NULL of any type as an invalid QVariant.
QVariant dbValue(const QVariant& v);
// The program's one statement runner: runs a statement on the connection (opening it on
// demand) in one round trip, the values bound to its "?" marks; throws RuntimeError with the
// server's message and drops a broken link.
QSqlQuery runQuery(Connection* con, const QString& sql, const QVariantList& params, const QString& who);
// One statement of several that go together.
struct Statement {
    QString sql;
    QVariantList params;
};
// The statements in order, sent together and answered in one round trip; their results, each
// as runQuery gives it. The first failure throws as runQuery does, and the statements after it
// do not run. Outside a transaction block they are one implicit transaction (all or none);
// inside one, a failure spoils it as any failed statement does. `failedAt`, when given, is set
// to the failed statement's place (the size when none failed).
std::vector<QSqlQuery> runTogether(Connection* con, const std::vector<Statement>& statements, const QString& who,
                                   size_t* failedAt = nullptr);
struct PipelineSent;
// runTogether in two halves: the statements go out when this is made, and finish() reads
// their answers, so that the work in between overlaps the server's (a commit's flush, say).
// Until then the link serves no other statement. Dropped unfinished, it reads the answers
// and lets them go.
class PendingStatements {
public:
    PendingStatements(Connection* con, std::vector<Statement> statements, QString who);
    ~PendingStatements();
    PendingStatements(const PendingStatements&) = delete;
    PendingStatements& operator=(const PendingStatements&) = delete;
    // Their results, throwing as runTogether does; once only.
    std::vector<QSqlQuery> finish(size_t* failedAt = nullptr);

private:
    Connection* con_;
    std::vector<Statement> statements_;
    QString who_;
    std::unique_ptr<PipelineSent> sent_;
};
// The same with the rows read one at a time as they arrive, never the whole result at once,
// for a reader that takes every row before the link serves another statement. The rows may
// end in a failure: endOfRows throws for it as runQuery does.
QSqlQuery streamQuery(Connection* con, const QString& sql, const QVariantList& params, const QString& who);
void endOfRows(Connection* con, const QSqlQuery& q);
// The same on an open link without the failure handling: the query is inactive, with its
// lastError(), when the statement failed.
QSqlQuery runOn(const QSqlDatabase& db, const QString& sql, const QVariantList& params = {});
QSqlQuery streamOn(const QSqlDatabase& db, const QString& sql, const QVariantList& params = {});
// libpq's handle of an open link; null when it is closed.
pg_conn* linkOf(const QSqlDatabase& db);

} // namespace dataset_sql
