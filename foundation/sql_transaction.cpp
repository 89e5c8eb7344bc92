#include "foundation/sql_transaction.h"

#include "foundation/connection.h"
#include "foundation/core/errors.h"
#include "foundation/dataset_sql.h"

using namespace Qt::StringLiterals;

namespace {

void run(Connection& con, const QString& sql)
{
    dataset_sql::runQuery(&con, sql, {}, u"transaction"_s);
}

// Quietly: when the link is gone, so is the transaction.
void rollbackIfOpen(Connection& con)
{
    if (con.transaction() == Connection::Transaction::None)
        return;
    try {
        run(con, u"rollback"_s);
    } catch (const RuntimeError&) {
    }
}

} // namespace

SqlTransaction::SqlTransaction(Connection& con) : con_(con)
{
    con_.ensureOpen();
    if (con_.transaction() != Connection::Transaction::None)
        return;
    run(con_, u"begin"_s);
    own_ = true;
}

SqlTransaction::SqlTransaction(Connection& con, BeginWithFirst) : con_(con)
{
    con_.ensureOpen();
    own_ = beginToSend_ = con_.transaction() == Connection::Transaction::None;
}

SqlTransaction::~SqlTransaction()
{
    if (own_)
        rollbackIfOpen(con_);
}

void SqlTransaction::commit()
{
    if (!own_)
        return;
    own_ = false;
    switch (con_.transaction()) {
    case Connection::Transaction::None:
        return; // ended early (keepWorkSoFar)
    case Connection::Transaction::Spoilt:
        // COMMIT of a spoilt transaction rolls back and reports success: report the failure.
        rollbackIfOpen(con_);
        throw RuntimeError(db_texts::kServerSaid + u"\rcurrent transaction is aborted"_s);
    case Connection::Transaction::Open:
        break;
    }
    try {
        run(con_, u"commit"_s);
    } catch (...) {
        rollbackIfOpen(con_);
        throw;
    }
}

void SqlTransaction::rollback()
{
    if (own_)
        rollbackIfOpen(con_);
    own_ = beginToSend_ = false;
}

std::vector<QSqlQuery> SqlTransaction::runTogether(std::vector<dataset_sql::Statement> statements, const QString& who,
                                                   size_t* failedAt)
{
    const bool begins = beginToSend_;
    if (begins)
        statements.insert(statements.begin(), {u"begin"_s, {}});
    beginToSend_ = false;
    const size_t given = statements.size() - (begins ? 1 : 0);
    size_t at = 0;
    try {
        std::vector<QSqlQuery> results = dataset_sql::runTogether(&con_, statements, who, &at);
        if (begins)
            results.erase(results.begin());
        if (failedAt)
            *failedAt = given;
        return results;
    } catch (...) {
        if (failedAt)
            *failedAt = begins && at > 0 ? at - 1 : at;
        throw;
    }
}

std::vector<QSqlQuery> SqlTransaction::commitWith(std::vector<dataset_sql::Statement> statements, const QString& who,
                                                  size_t* failedAt)
{
    if (!own_)
        return runTogether(std::move(statements), who, failedAt); // the outer transaction decides
    if (!beginToSend_ && con_.transaction() != Connection::Transaction::Open) {
        // Ended early (keepWorkSoFar), or spoilt: as commit() reports it.
        commit();
        return runTogether(std::move(statements), who, failedAt);
    }
    statements.push_back({u"commit"_s, {}});
    std::vector<QSqlQuery> results;
    try {
        results = runTogether(std::move(statements), who, failedAt);
    } catch (...) {
        own_ = false;
        rollbackIfOpen(con_);
        throw;
    }
    own_ = false;
    results.pop_back();
    return results;
}

void inOneTransaction(Connection& con, const std::function<void()>& work)
{
    SqlTransaction tx(con);
    work();
    tx.commit();
}

void keepWorkSoFar(Connection& con, const std::function<void()>& last)
{
    if (con.transaction() == Connection::Transaction::Spoilt)
        rollbackIfOpen(con);
    last();
    if (con.transaction() == Connection::Transaction::Open)
        run(con, u"commit"_s);
}
