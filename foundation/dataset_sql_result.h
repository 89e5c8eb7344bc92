#pragma once
// One statement on a PostgreSQL link in one round trip: with values, libpq's PQexecParams
// sends the text and the values together (bound, never spliced into the text, and no named
// statement left on the server); without, a plain query. The rows are read as Qt's PostgreSQL
// driver reads them, so a QSqlQuery over this result serves every caller unchanged.
#include <QSqlResult>
#include <QVariantList>

struct pg_conn;
struct pg_result;

namespace dataset_sql {

class PgResult final : public QSqlResult {
public:
    PgResult(const QSqlDriver* driver, pg_conn* conn);
    ~PgResult() override;
    PgResult(const PgResult&) = delete;
    PgResult& operator=(const PgResult&) = delete;

    // Runs `sql` ("?" marks the values, in order); false with lastError() set when it fails.
    bool run(const QString& sql, const QVariantList& values);

protected:
    QVariant data(int field) override;
    bool isNull(int field) override;
    bool reset(const QString& sql) override;
    bool fetch(int row) override;
    bool fetchFirst() override;
    bool fetchLast() override;
    int size() override;
    int numRowsAffected() override;
    QSqlRecord record() const override;
    QVariant handle() const override;

private:
    void clearResult();

    pg_conn* conn_;
    pg_result* res_ = nullptr;
};

// The statement with its "?" marks numbered $1, $2, ... as PostgreSQL takes them; marks inside
// quoted texts, quoted names, comments and dollar-quoted bodies stay as they are.
QString numberedMarks(const QString& sql);

} // namespace dataset_sql
