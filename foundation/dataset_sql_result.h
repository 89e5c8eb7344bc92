#pragma once
// One statement on a PostgreSQL link in one round trip: with values, the text and the values
// go together (bound, never spliced into the text), and a text that comes again runs as the
// link's prepared statement; without values, a plain query. The rows are read as Qt's PostgreSQL
// driver reads them, so a QSqlQuery over this result serves every caller unchanged.
#include <QByteArrayView>
#include <QSqlResult>
#include "foundation/dataset_sql.h"
#include "foundation/prepared_statements.h"

#include <QSqlError>
#include <QSqlRecord>
#include <QVariantList>

#include <memory>
#include <optional>
#include <vector>

struct pg_conn;
struct pg_result;

namespace dataset_sql {

class RowReader;

class PgResult final : public QSqlResult {
public:
    PgResult(const QSqlDriver* driver, pg_conn* conn);
    ~PgResult() override;
    PgResult(const PgResult&) = delete;
    PgResult& operator=(const PgResult&) = delete;

    // Runs `sql` ("?" marks the values, in order); false with lastError() set when it fails.
    bool run(const QString& sql, const QVariantList& values);
    // The same, with the rows handed over one at a time as they arrive (libpq's single-row
    // mode), so a large result is never held whole: the query is forward only and its size
    // unknown. A failure that arrives after the first rows ends the rows with lastError() set.
    // Another statement run on the link before the last row has been read first reads the rest
    // of them ahead (readAhead), so they still come, in order, after it; a result gone before
    // its last row cancels what is left (inside a transaction block, reads it to the end).
    bool stream(const QString& sql, const QVariantList& values);
    // Reads every row of a streamed result still to come into memory, and its end (a failure
    // among them ends the rows where it arrived, as it would have), so that the link is free.
    void readAhead();
    // Fields of the current row as a reader that stores cells without making a variant of
    // each takes them: NULL; a text as its UTF-8 bytes; a whole number of at most 32 bits or a
    // Boolean as its value, with the variant type data() gives it; else Other, read by data().
    struct Cell {
        enum Kind { Null,
                    Text,
                    Whole,
                    Other };
        Kind kind = Other;
        QByteArrayView text;
        qint64 whole = 0;
        int typeId = 0;
    };
    // Field `fields[k]` into `cells[k]`, for k below `count`; a field that is none is Other.
    void cellsAt(const int* fields, int count, Cell* cells) const;
    // Takes `result`, a statement's result read elsewhere (one of runPipeline's), as its own;
    // false with lastError() set when the statement failed or never ran.
    bool take(pg_result* result, const QString& sql);

protected:
    QVariant data(int field) override;
    bool isNull(int field) override;
    bool reset(const QString& sql) override;
    bool fetch(int row) override;
    bool fetchNext() override;
    bool fetchFirst() override;
    bool fetchLast() override;
    int size() override;
    int numRowsAffected() override;
    QSqlRecord record() const override;
    QVariant handle() const override;

private:
    void clearResult();
    // Row of res_ that the cursor is on; -1 when none.
    int heldRow() const;
    bool start(const QString& sql, const QVariantList& values, bool rowByRow);
    // A failed result as lastError(); the result is cleared.
    void fail();
    // Whether res_ holds what a statement that ran gives; else as fail().
    bool accepted();
    // Reads what the server still sends of the statement; `cancel` first asks it to stop
    // (outside a transaction block).
    void drain(bool cancel);
    // Sends a statement whose rows are read one at a time, prepared as `use` says, and reads
    // its first answer; false when nothing could be sent.
    bool sendStreamed(const QByteArray& text, const QVariantList& values, const PreparedUse& use);
    void readFirst();
    void setStreaming(bool streaming);
    // The next of the rows read ahead; past the last, their end.
    bool nextKept();
    // The link's next result while the rows stream. A long read (`handOver`, from fetchNext)
    // hands the rest of its rows to a reader thread, which gives them from then on.
    pg_result* nextOnLink(bool handOver);
    // Frees a result the link gave (through the reader thread while it reads).
    void letGo(pg_result* r);
    // A failed result (or, without one, the link's last error) as a QSqlError.
    QSqlError failure() const;

    pg_conn* conn_;
    // How cellsAt reads each field of the statement's rows; found with its first row.
    enum class Read : quint8 { Text,
                               Bool,
                               Int32,
                               Other };
    mutable std::vector<Read> reads_;
    mutable std::optional<QSqlRecord> columns_; // record(), made with its first call
    pg_result* res_ = nullptr;
    bool rowByRow_ = false;  // res_ holds one row at a time
    bool streaming_ = false; // rows still arriving, res_ holds the current one
    bool inBlock_ = false;   // the statement runs inside a transaction block
    bool pipelined_ = false; // the link is in pipeline mode until the rows end
    // The rows read ahead: res_ holds them all, keptAt_ is the current one's.
    bool kept_ = false;
    int keptRows_ = 0, keptAt_ = -1;
    std::optional<QSqlError> keptFailure_; // how the rows read ahead ended, when they failed
    int streamedRows_ = 0;                 // rows fetchNext has read from the link itself
    std::unique_ptr<RowReader> reader_;    // reads the rest of a long stream's rows
};

// Sends the statements ("?" marks the values) together and reads their results, in one round
// trip (libpq's pipeline mode). Results are null from where the link broke or sending
// stopped; after a failure the server runs none of the rest (their results are
// PGRES_PIPELINE_ABORTED). Up to the end, the statements outside a transaction block are one
// implicit transaction. The caller clears every result.
std::vector<pg_result*> runPipeline(pg_conn* conn, const std::vector<Statement>& statements);

// Makes the link ready for another statement: the rows of a result still streaming on it are
// read ahead (PgResult::readAhead). Every statement this program sends goes through it.
void freeLink(pg_conn* conn);

// runPipeline in two halves: sendPipeline queues the statements and their sync and returns at
// once, so that the caller's work overlaps the server's; readPipeline reads their results. In
// between the link serves nothing else.
struct PipelineSent {
    struct Item {
        QByteArray text;
        PreparedUse use;
    };
    std::vector<Item> items; // the statements queued, in order
    size_t count = 0;        // the statements given
    bool entered = false;    // the link went into pipeline mode
    bool synced = false;     // the sync went out after them
};
PipelineSent sendPipeline(pg_conn* conn, const std::vector<Statement>& statements);
std::vector<pg_result*> readPipeline(pg_conn* conn, const PipelineSent& sent);

// One statement with values in one round trip, as runPipeline runs it (prepared when it comes
// again); null when the link is gone. The caller clears the result.
pg_result* runStatement(pg_conn* conn, const QString& sql, const QVariantList& values);

// The statement with its "?" marks numbered $1, $2, ... as PostgreSQL takes them; marks inside
// quoted texts, quoted names, comments and dollar-quoted bodies stay as they are.
QString numberedMarks(const QString& sql);

} // namespace dataset_sql
