#pragma once
// One transaction on a connection: rolled back unless committed, so every way out of a
// command that wrote several rows leaves all of them or none. The statements of one
// transaction reach the disk with one flush at its commit.
#include "foundation/dataset_sql.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Connection;

class SqlTransaction {
public:
    // Begins a transaction, or joins the one already open on the connection: the outer one
    // then decides alone. Throws RuntimeError with the server's message.
    explicit SqlTransaction(Connection& con);
    // The same, with the BEGIN sent together with the first statements of runTogether (one
    // round trip less) instead of at once.
    enum class BeginWithFirst { Yes };
    SqlTransaction(Connection& con, BeginWithFirst);
    ~SqlTransaction();
    SqlTransaction(const SqlTransaction&) = delete;
    SqlTransaction& operator=(const SqlTransaction&) = delete;
    void commit();   // throws RuntimeError; the transaction is rolled back then
    void rollback(); // quietly; a joined transaction is left to its owner
    // Statements of the transaction sent together (dataset_sql::runTogether), the BEGIN in
    // front when it is still to go; their results. Throws as runTogether does (`failedAt`
    // counts the given statements only).
    std::vector<QSqlQuery> runTogether(std::vector<dataset_sql::Statement> statements, const QString& who,
                                       size_t* failedAt = nullptr);
    // The statements and then the commit, in one round trip; their results. Throws as
    // commit() does, the transaction rolled back, when a statement or the commit fails.
    std::vector<QSqlQuery> commitWith(std::vector<dataset_sql::Statement> statements, const QString& who,
                                      size_t* failedAt = nullptr);
    // commitWith in two halves: sendCommitWith sends the statements and the commit at once,
    // and finishCommit reads their answers (and throws) as commitWith does. The work between
    // them overlaps the server's, its disk flush included; meanwhile the link serves nothing
    // else. Ended without finishCommit, the answers are read and the commit's outcome is
    // whatever the server made of it.
    void sendCommitWith(std::vector<dataset_sql::Statement> statements, const QString& who);
    std::vector<QSqlQuery> finishCommit(size_t* failedAt = nullptr);

private:
    // runTogether's statements with the BEGIN in front when it is still to go.
    std::vector<dataset_sql::Statement> withBegin(std::vector<dataset_sql::Statement> statements, bool* begins);

    Connection& con_;
    bool own_ = false;
    bool beginToSend_ = false; // BEGIN goes with the next statements
    // What sendCommitWith sent, with what finishCommit strips from the answers.
    struct SentCommit {
        std::unique_ptr<dataset_sql::PendingStatements> pending;
        // Ran at once (the transaction was not this one's to end): the results, or the failure
        // and where it was.
        std::vector<QSqlQuery> done;
        std::exception_ptr error;
        size_t failedAt = 0;
        bool begins = false;
        size_t given = 0;
    };
    std::optional<SentCommit> sent_;
};

// Runs `work` in one transaction: committed when it ends normally, rolled back when it throws
// (the exception goes on).
void inOneTransaction(Connection& con, const std::function<void()>& work);

// For a failure exit inside a transaction that must keep what was stored before it: runs
// `last` and commits the work so far with it. A transaction that a failed statement spoilt
// is rolled back first, and `last` runs on its own. The transaction's owner then finds
// nothing left to end.
void keepWorkSoFar(Connection& con, const std::function<void()>& last);
