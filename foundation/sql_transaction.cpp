/*
 * Implements SqlTransaction over dataset_sql. own_ records whether this object must end the
 * transaction, and a deferred BEGIN is put in front of the first batch by withBegin.
 * sendCommitWith either queues the statements plus COMMIT as PendingStatements or runs them at
 * once when this object is not ending an open transaction. finishCommit reads the answers, strips
 * the added results and maps failure positions back to the caller's list.
 */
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
    // No transaction on the link means nothing to undo; a failing ROLLBACK is swallowed because
    // this runs on error paths and in the destructor.
    if (con.transaction() == Connection::Transaction::None)
        return;
    try {
        run(con, u"rollback"_s);
    } catch (const RuntimeError&) {
    }
}

// The caller's place of a failed statement, `at` counting the BEGIN sent in front of them.
size_t givenPlace(bool begins, size_t at)
{
    // With a BEGIN in front, a failure at 3 is the caller's statement 2; a failure of the BEGIN
    // itself (0) is reported as 0.
    return begins && at > 0 ? at - 1 : at;
}

} // namespace

SqlTransaction::SqlTransaction(Connection& con) : con_(con)
{
    con_.ensureOpen();
    // Joining an open transaction leaves own_ false, so neither commit nor the destructor ends it.
    if (con_.transaction() != Connection::Transaction::None)
        return;
    run(con_, u"begin"_s);
    own_ = true;
}

SqlTransaction::SqlTransaction(Connection& con, BeginWithFirst) : con_(con)
{
    con_.ensureOpen();
    // Nothing is sent yet: own_ and beginToSend_ are set together, only when no transaction is
    // open.
    own_ = beginToSend_ = con_.transaction() == Connection::Transaction::None;
}

SqlTransaction::~SqlTransaction()
{
    // A commit sent and never finished is read first: the link serves nothing else until then.
    sent_.reset();
    if (own_)
        rollbackIfOpen(con_);
}

void SqlTransaction::commit()
{
    if (!own_)
        return;
    // Cleared before any server call, so after a failed commit the destructor does not roll back a
    // second time.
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
    // Also drops a BEGIN still waiting to go, so later runTogether calls do not open a new
    // transaction.
    own_ = beginToSend_ = false;
}

std::vector<dataset_sql::Statement> SqlTransaction::withBegin(std::vector<dataset_sql::Statement> statements,
                                                              bool* begins)
{
    *begins = beginToSend_;
    if (*begins)
        statements.insert(statements.begin(), {u"begin"_s, {}});
    beginToSend_ = false;
    return statements;
}

std::vector<QSqlQuery> SqlTransaction::runTogether(std::vector<dataset_sql::Statement> statements, const QString& who,
                                                   size_t* failedAt)
{
    const size_t given = statements.size();
    bool begins = false;
    statements = withBegin(std::move(statements), &begins);
    size_t at = 0;
    try {
        std::vector<QSqlQuery> results = dataset_sql::runTogether(&con_, statements, who, &at);
        if (begins)
            results.erase(results.begin());
        // failedAt equal to the number of given statements means none failed.
        if (failedAt)
            *failedAt = given;
        return results;
    } catch (...) {
        if (failedAt)
            *failedAt = givenPlace(begins, at);
        throw;
    }
}

std::vector<QSqlQuery> SqlTransaction::commitWith(std::vector<dataset_sql::Statement> statements, const QString& who,
                                                  size_t* failedAt)
{
    sendCommitWith(std::move(statements), who);
    return finishCommit(failedAt);
}

void SqlTransaction::sendCommitWith(std::vector<dataset_sql::Statement> statements, const QString& who)
{
    SentCommit sent;
    sent.given = sent.failedAt = statements.size();
    // A BEGIN still waiting to go counts as open here, since the queued batch itself starts the
    // transaction.
    if (!own_ || (!beginToSend_ && con_.transaction() != Connection::Transaction::Open)) {
        // The outer transaction decides; or this one ended early (keepWorkSoFar) or was
        // spoilt, which commit() reports. They run at once, their outcome kept for finishCommit.
        try {
            if (own_)
                commit();
            sent.done = runTogether(std::move(statements), who, &sent.failedAt);
        } catch (...) {
            sent.error = std::current_exception();
        }
    } else {
        statements = withBegin(std::move(statements), &sent.begins);
        statements.push_back({u"commit"_s, {}});
        try {
            sent.pending = std::make_unique<dataset_sql::PendingStatements>(&con_, std::move(statements), who);
        } catch (...) {
            // When queuing throws, the transaction is ended here and marked as not owned, so the
            // destructor does nothing more.
            own_ = false;
            rollbackIfOpen(con_);
            throw;
        }
    }
    sent_ = std::move(sent);
}

std::vector<QSqlQuery> SqlTransaction::finishCommit(size_t* failedAt)
{
    if (!sent_)
        throw RuntimeError(u"transaction: no commit was sent"_s);
    SentCommit sent = std::move(*sent_);
    // sent_ is emptied first, so the destructor never reads these answers again.
    sent_.reset();
    if (!sent.pending) {
        if (failedAt)
            *failedAt = sent.failedAt;
        if (sent.error)
            std::rethrow_exception(sent.error);
        return std::move(sent.done);
    }
    std::vector<QSqlQuery> results;
    size_t at = 0;
    try {
        results = sent.pending->finish(&at);
    } catch (...) {
        if (failedAt)
            *failedAt = givenPlace(sent.begins, at);
        own_ = false;
        rollbackIfOpen(con_);
        throw;
    }
    own_ = false;
    // The last result is the COMMIT's, added by sendCommitWith, and the first is the BEGIN's when
    // one was sent.
    results.pop_back();
    if (sent.begins)
        results.erase(results.begin());
    if (failedAt)
        *failedAt = sent.given;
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
    // After rolling back a spoilt transaction, last runs with no transaction open.
    if (con.transaction() == Connection::Transaction::Spoilt)
        rollbackIfOpen(con);
    last();
    // Committing here makes the owner's SqlTransaction find None in commit, which then returns
    // without error.
    if (con.transaction() == Connection::Transaction::Open)
        run(con, u"commit"_s);
}
