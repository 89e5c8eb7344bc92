#include "foundation/dataset_sql_result.h"

#include "foundation/pg_row_reader.h"
#include "foundation/prepared_statements.h"
#include "foundation/sql_counter.h"

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QTime>

#include <cmath>
#include <charconv>
#include <limits>
#include <new>
#include <vector>

#include <libpq-fe.h>

using namespace Qt::StringLiterals;

namespace dataset_sql {

namespace {

// Adds the time from its making to its end to the statements' wait, for the benchmarks.
class WaitClock {
public:
    WaitClock() { timer_.start(); }
    ~WaitClock() { sql_counter::waitNs += timer_.nsecsElapsed(); }
    WaitClock(const WaitClock&) = delete;
    WaitClock& operator=(const WaitClock&) = delete;

private:
    QElapsedTimer timer_;
};

// Type oids of pg_type that are read as something other than text.
enum : Oid {
    kBool = 16,
    kBytea = 17,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kOid = 26,
    kFloat4 = 700,
    kFloat8 = 701,
    kDate = 1082,
    kTime = 1083,
    kTimestamp = 1114,
    kTimestampTz = 1184,
    kTimeTz = 1266,
    kNumeric = 1700,
};

QMetaType::Type typeIdOfOid(Oid oid)
{
    switch (oid) {
    case kBool:
        return QMetaType::Bool;
    case kBytea:
        return QMetaType::QByteArray;
    case kInt8:
        return QMetaType::LongLong;
    case kInt2:
    case kInt4:
        return QMetaType::Int;
    case kOid:
        return QMetaType::UInt;
    case kFloat4:
    case kFloat8:
    case kNumeric:
        return QMetaType::Double;
    case kDate:
        return QMetaType::QDate;
    case kTime:
    case kTimeTz:
        return QMetaType::QTime;
    case kTimestamp:
    case kTimestampTz:
        return QMetaType::QDateTime;
    default:
        return QMetaType::QString;
    }
}

// The result whose rows are still arriving on each link (at most one a link: the link serves
// nothing else meanwhile). Links of other threads are in it too.
struct Streams {
    QMutex lock;
    QHash<pg_conn*, PgResult*> on;
};

Streams& streams()
{
    static Streams s;
    return s;
}

QMetaType typeOfOid(Oid oid)
{
    return QMetaType(typeIdOfOid(oid));
}

double toDouble(const char* v)
{
    const QByteArray t(v);
    if (t == "Infinity")
        return std::numeric_limits<double>::infinity();
    if (t == "-Infinity")
        return -std::numeric_limits<double>::infinity();
    if (t == "NaN")
        return std::numeric_limits<double>::quiet_NaN();
    return t.toDouble();
}

// PostgreSQL writes ISO texts ("10:05:00.123789", "2024-03-20 10:05:00.25+03:30"), which Qt
// reads to the nearest millisecond; time stamps of both kinds come out in local time.
QTime toTime(const QString& t)
{
    return QTime::fromString(t, Qt::ISODate);
}

QDateTime toDateTime(const QString& t, bool withZone)
{
    QDateTime d = QDateTime::fromString(t, Qt::ISODate);
    return withZone ? d.toLocalTime() : d;
}

QByteArray parameterText(const QVariant& v, int* format)
{
    *format = 0;
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? "true" : "false";
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (std::isnan(d))
            return "NaN";
        if (std::isinf(d))
            return d > 0 ? "Infinity" : "-Infinity";
        return QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate).toLatin1();
    case QMetaType::QTime:
        return v.toTime().toString(Qt::ISODateWithMs).toLatin1();
    case QMetaType::QDateTime:
        return v.toDateTime().toString(Qt::ISODateWithMs).toLatin1();
    case QMetaType::QByteArray:
        *format = 1; // the bytes as they are, for a bytea (or a text, which checks them)
        return v.toByteArray();
    default:
        return v.toString().toUtf8();
    }
}

} // namespace

QString numberedMarks(const QString& sql)
{
    QString out;
    out.reserve(sql.size() + 8);
    int n = 0;
    const qsizetype len = sql.size();
    qsizetype i = 0;
    auto copyUntil = [&](qsizetype end) {
        out += QStringView(sql).mid(i, end - i);
        i = end;
    };
    while (i < len) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"') {
            // A quote inside is doubled; an E'...' text also escapes with a backslash.
            const bool escapes = c == u'\'' && i > 0 && (sql[i - 1] == u'e' || sql[i - 1] == u'E') &&
                                 (i == 1 || !(sql[i - 2].isLetterOrNumber() || sql[i - 2] == u'_'));
            qsizetype j = i + 1;
            while (j < len) {
                if (escapes && sql[j] == u'\\') {
                    j += 2;
                    continue;
                }
                if (sql[j] == c) {
                    if (j + 1 < len && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            copyUntil(qMin(j + 1, len));
        } else if (c == u'-' && i + 1 < len && sql[i + 1] == u'-') {
            const qsizetype end = sql.indexOf(u'\n', i);
            copyUntil(end < 0 ? len : end);
        } else if (c == u'/' && i + 1 < len && sql[i + 1] == u'*') {
            const qsizetype end = sql.indexOf(u"*/"_s, i + 2);
            copyUntil(end < 0 ? len : end + 2);
        } else if (c == u'$' && (i == 0 || !(sql[i - 1].isLetterOrNumber() || sql[i - 1] == u'_'))) {
            // $tag$ ... $tag$ (tag empty or a name); $1 and the like are no quotes.
            qsizetype j = i + 1;
            while (j < len && (sql[j].isLetter() || sql[j] == u'_' || (j > i + 1 && sql[j].isDigit())))
                ++j;
            if (j < len && sql[j] == u'$') {
                const QString tag = sql.mid(i, j - i + 1);
                const qsizetype end = sql.indexOf(tag, j + 1);
                copyUntil(end < 0 ? len : end + tag.size());
            } else {
                copyUntil(i + 1);
            }
        } else if (c == u'?') {
            out += u'$' + QString::number(++n);
            ++i;
        } else {
            copyUntil(i + 1);
        }
    }
    return out;
}

PgResult::PgResult(const QSqlDriver* driver, pg_conn* conn) : QSqlResult(driver), conn_(conn) {}

PgResult::~PgResult()
{
    clearResult();
}

void PgResult::clearResult()
{
    if (res_)
        PQclear(res_);
    res_ = nullptr;
    kept_ = false;
    keptFailure_.reset();
    if (streaming_) {
        setStreaming(false);
        drain(true);
    }
}

void PgResult::setStreaming(bool streaming)
{
    streaming_ = streaming;
    Streams& all = streams();
    const QMutexLocker locker(&all.lock);
    if (streaming)
        all.on.insert(conn_, this);
    else if (all.on.value(conn_) == this)
        all.on.remove(conn_);
}

void freeLink(pg_conn* conn)
{
    PgResult* streamed = nullptr;
    {
        Streams& all = streams();
        const QMutexLocker locker(&all.lock);
        streamed = all.on.value(conn);
    }
    if (streamed)
        streamed->readAhead();
}

void PgResult::readAhead()
{
    if (!streaming_)
        return;
    const WaitClock clock;
    // The row held and those still to come, in one result of the same columns.
    PGresult* kept = PQcopyResult(res_, PG_COPYRES_ATTRS);
    if (!kept)
        throw std::bad_alloc();
    int rows = 0;
    PGresult* next = res_;
    res_ = nullptr;
    while (next && PQresultStatus(next) == PGRES_SINGLE_TUPLE) {
        for (int f = 0; f < PQnfields(next); ++f) {
            const bool null = PQgetisnull(next, 0, f);
            if (PQsetvalue(kept, rows, f, null ? nullptr : PQgetvalue(next, 0, f), null ? -1 : PQgetlength(next, 0, f)) !=
                1) {
                PQclear(next);
                PQclear(kept);
                throw std::bad_alloc();
            }
        }
        ++rows;
        letGo(next);
        next = nextOnLink(false);
    }
    // The statement's end, as fetchNext reads it.
    res_ = next;
    setStreaming(false);
    drain(false);
    if (!res_ || PQresultStatus(res_) != PGRES_TUPLES_OK)
        keptFailure_ = failure();
    if (res_)
        PQclear(res_);
    res_ = kept;
    kept_ = true;
    keptRows_ = rows;
    keptAt_ = at() >= 0 ? 0 : -1;
}

void PgResult::drain(bool cancel)
{
    // Inside a transaction block a cancel would spoil the caller's transaction: the rest is read.
    if (cancel && !inBlock_)
        if (PGcancel* c = PQgetCancel(conn_)) {
            char error[256];
            PQcancel(c, error, int(sizeof error));
            PQfreeCancel(c);
        }
    while (PGresult* r = nextOnLink(false)) {
        const ExecStatusType s = PQresultStatus(r);
        const bool failed = s == PGRES_FATAL_ERROR || s == PGRES_BAD_RESPONSE;
        // A later statement's failure is the whole text's failure, as it is without streaming.
        if (!cancel && failed && !(res_ && PQresultStatus(res_) == PGRES_FATAL_ERROR)) {
            if (res_)
                PQclear(res_);
            res_ = r;
            continue;
        }
        letGo(r);
    }
    if (pipelined_) {
        // The sync that ended the prepared statement's round trip, then out of pipeline mode.
        while (PQstatus(conn_) == CONNECTION_OK) {
            PGresult* r = PQgetResult(conn_);
            if (!r)
                continue; // the end of a statement skipped after a failure
            const bool end = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
            PQclear(r);
            if (end)
                break;
        }
        PQexitPipelineMode(conn_);
        pipelined_ = false;
    }
}

QSqlError PgResult::failure() const
{
    const QString report = QString::fromUtf8(res_ ? PQresultErrorMessage(res_) : PQerrorMessage(conn_));
    const char* state = res_ ? PQresultErrorField(res_, PG_DIAG_SQLSTATE) : nullptr;
    return QSqlError(u"Unable to run the statement"_s, report, QSqlError::StatementError,
                     state ? QString::fromLatin1(state) : QString());
}

void PgResult::fail()
{
    setLastError(failure());
    clearResult();
}

bool PgResult::run(const QString& sql, const QVariantList& values)
{
    return start(sql, values, false);
}

bool PgResult::stream(const QString& sql, const QVariantList& values)
{
    return start(sql, values, true);
}

namespace {

// The values of a statement as libpq takes them: texts (or bytes) and NULLs.
struct BoundValues {
    explicit BoundValues(const QVariantList& values)
        : held(size_t(values.size())), pointers(held.size(), nullptr), lengths(held.size(), 0),
          formats(held.size(), 0)
    {
        for (qsizetype k = 0; k < values.size(); ++k) {
            const QVariant& v = values[k];
            if (!v.isValid() || v.isNull())
                continue; // NULL
            const auto u = size_t(k);
            held[u] = parameterText(v, &formats[u]);
            pointers[u] = held[u].constData();
            lengths[u] = int(held[u].size());
        }
    }
    int count() const { return int(held.size()); }
    std::vector<QByteArray> held;
    std::vector<const char*> pointers;
    std::vector<int> lengths, formats;
};

// In pipeline mode: a command's result, then the null that ends it; null when the link is gone.
PGresult* commandResult(PGconn* conn)
{
    PGresult* r = PQgetResult(conn);
    if (r)
        while (PGresult* extra = PQgetResult(conn))
            PQclear(extra);
    return r;
}

} // namespace

bool PgResult::start(const QString& sql, const QVariantList& values, bool rowByRow)
{
    clearResult();
    reads_.clear();
    columns_.reset();
    streamedRows_ = 0;
    rowByRow_ = rowByRow;
    setActive(false);
    setSelect(false);
    setForwardOnly(rowByRow);
    setAt(QSql::BeforeFirstRow);
    setQuery(sql);
    if (!conn_) {
        setLastError(QSqlError(u"No connection"_s, QString(), QSqlError::ConnectionError));
        return false;
    }
    freeLink(conn_);
    inBlock_ = PQtransactionStatus(conn_) != PQTRANS_IDLE;
    if (values.isEmpty()) {
        const WaitClock clock;
        // A plain query may hold several statements (the database tool's batches do).
        const QByteArray text = sql.toUtf8();
        if (!rowByRow)
            res_ = PQexec(conn_, text.constData());
        else if (PQsendQuery(conn_, text.constData()) == 1)
            readFirst();
    } else if (!rowByRow) {
        res_ = runStatement(conn_, sql, values);
    } else {
        const WaitClock clock;
        const QByteArray text = numberedMarks(sql).toUtf8();
        const PreparedUse use = preparedFor(conn_, text);
        const bool sent = sendStreamed(text, values, use);
        // A statement prepared before its table changed (or dropped by a DISCARD on the link)
        // runs again unnamed, where no transaction block was spoilt by its failure.
        if (sent && !use.name.isEmpty() && !streaming_ && failedStale(res_)) {
            forgetPrepared(conn_, text);
            if (PQtransactionStatus(conn_) == PQTRANS_IDLE) {
                clearResult();
                sendStreamed(text, values, {});
            }
        }
    }
    return accepted();
}

bool PgResult::sendStreamed(const QByteArray& text, const QVariantList& values, const PreparedUse& use)
{
    const BoundValues v(values);
    bool sent = false;
    if (use.prepareFirst) {
        // The prepare goes with the statement, in one round trip; the link stays in pipeline mode
        // until the rows have ended (drain).
        if (PQenterPipelineMode(conn_) != 1)
            return false;
        if (PQsendPrepare(conn_, use.name.constData(), text.constData(), v.count(), nullptr) != 1 ||
            PQsendQueryPrepared(conn_, use.name.constData(), v.count(), v.pointers.data(), v.lengths.data(),
                                v.formats.data(), 0) != 1 ||
            PQpipelineSync(conn_) != 1) {
            PQexitPipelineMode(conn_); // the link is gone: nothing comes back
            return false;
        }
        pipelined_ = true;
        sent = true;
        PGresult* prepared = commandResult(conn_);
        if (!prepared || PQresultStatus(prepared) != PGRES_COMMAND_OK) {
            // The statement's own failure (its text does not parse, say); its run was skipped.
            res_ = prepared;
            drain(false);
            return false;
        }
        PQclear(prepared);
        markPrepared(conn_, text, use.name);
    } else if (!use.name.isEmpty()) {
        sent = PQsendQueryPrepared(conn_, use.name.constData(), v.count(), v.pointers.data(), v.lengths.data(),
                                   v.formats.data(), 0) == 1;
    } else {
        sent = PQsendQueryParams(conn_, text.constData(), v.count(), nullptr, v.pointers.data(), v.lengths.data(),
                                 v.formats.data(), 0) == 1;
    }
    if (sent)
        readFirst();
    return sent;
}

void PgResult::readFirst()
{
    // Without single-row mode the rows come whole, as from run().
    rowByRow_ = PQsetSingleRowMode(conn_) == 1;
    res_ = PQgetResult(conn_);
    setStreaming(res_ && PQresultStatus(res_) == PGRES_SINGLE_TUPLE);
    if (!streaming_)
        drain(false); // the statement has ended: no rows, or a failure
}

bool PgResult::take(pg_result* result, const QString& sql)
{
    clearResult();
    reads_.clear();
    columns_.reset();
    rowByRow_ = false;
    setActive(false);
    setSelect(false);
    setForwardOnly(false);
    setAt(QSql::BeforeFirstRow);
    setQuery(sql);
    res_ = result;
    return accepted();
}

bool PgResult::accepted()
{
    const ExecStatusType status = res_ ? PQresultStatus(res_) : PGRES_FATAL_ERROR;
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK && status != PGRES_EMPTY_QUERY &&
        status != PGRES_SINGLE_TUPLE) {
        fail();
        return false;
    }
    setSelect(status == PGRES_TUPLES_OK || status == PGRES_SINGLE_TUPLE);
    setActive(true);
    return true;
}

PipelineSent sendPipeline(pg_conn* conn, const std::vector<Statement>& statements)
{
    PipelineSent sent;
    sent.count = statements.size();
    if (conn)
        freeLink(conn);
    if (!conn || PQenterPipelineMode(conn) != 1)
        return sent;
    const WaitClock clock;
    sent.entered = true;
    sent.items.reserve(statements.size());
    for (const Statement& statement : statements) {
        QByteArray text = numberedMarks(statement.sql).toUtf8();
        const BoundValues v(statement.params);
        // A statement with values that comes again is parsed and planned once on the link.
        const PreparedUse use = statement.params.isEmpty() ? PreparedUse{} : preparedFor(conn, text);
        if (use.prepareFirst &&
            PQsendPrepare(conn, use.name.constData(), text.constData(), v.count(), nullptr) != 1)
            break;
        const int queued =
            use.name.isEmpty()
                ? PQsendQueryParams(conn, text.constData(), v.count(), nullptr, v.pointers.data(), v.lengths.data(),
                                    v.formats.data(), 0)
                : PQsendQueryPrepared(conn, use.name.constData(), v.count(), v.pointers.data(), v.lengths.data(),
                                      v.formats.data(), 0);
        if (queued != 1)
            break;
        sent.items.push_back({std::move(text), use});
    }
    // One sync for all: the server answers them in one go; after a failure it skips the rest.
    sent.synced = PQpipelineSync(conn) == 1;
    return sent;
}

std::vector<pg_result*> readPipeline(pg_conn* conn, const PipelineSent& sent)
{
    std::vector<pg_result*> results(sent.count, nullptr);
    if (!sent.entered)
        return results;
    const WaitClock clock;
    // A command's result, then the null that ends it.
    const auto next = [conn] { return commandResult(conn); };
    for (size_t k = 0; sent.synced && k < sent.items.size(); ++k) {
        const PipelineSent::Item& s = sent.items[k];
        if (s.use.prepareFirst) {
            PGresult* prepared = next();
            if (!prepared)
                break; // the link is gone
            if (PQresultStatus(prepared) != PGRES_COMMAND_OK) {
                // The statement's own failure (its text does not parse, say); its run was skipped.
                results[k] = prepared;
                if (PGresult* skipped = next())
                    PQclear(skipped);
                continue;
            }
            PQclear(prepared);
            markPrepared(conn, s.text, s.use.name);
        }
        results[k] = next();
        if (!results[k])
            break; // the link is gone
        if (!s.use.name.isEmpty() && failedStale(results[k]))
            forgetPrepared(conn, s.text);
    }
    // The sync's own answer, then out of pipeline mode; a broken link leaves it as it is.
    while (sent.synced && PQstatus(conn) == CONNECTION_OK) {
        PGresult* r = PQgetResult(conn);
        if (!r)
            break;
        const bool end = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
        PQclear(r);
        if (end)
            break;
    }
    PQexitPipelineMode(conn);
    return results;
}

std::vector<pg_result*> runPipeline(pg_conn* conn, const std::vector<Statement>& statements)
{
    return readPipeline(conn, sendPipeline(conn, statements));
}

pg_result* runStatement(pg_conn* conn, const QString& sql, const QVariantList& values)
{
    const std::vector<Statement> one{{sql, values}};
    pg_result* r = runPipeline(conn, one).front();
    // A statement prepared before the table changed (or dropped by a DISCARD on the link) runs
    // again unnamed, where no transaction block was spoilt by its failure.
    if (failedStale(r) && PQtransactionStatus(conn) == PQTRANS_IDLE) {
        PQclear(r);
        r = runPipeline(conn, one).front();
    }
    return r;
}

bool PgResult::reset(const QString& sql)
{
    return run(sql, {});
}

int PgResult::heldRow() const
{
    if (!rowByRow_)
        return at();
    if (kept_)
        return keptAt_;
    return at() >= 0 ? 0 : -1;
}

QVariant PgResult::data(int field)
{
    const int row = heldRow();
    if (!res_ || row < 0 || row >= PQntuples(res_) || field < 0 || field >= PQnfields(res_))
        return {};
    const Oid oid = PQftype(res_, field);
    if (PQgetisnull(res_, row, field))
        return QVariant(typeOfOid(oid));
    const char* v = PQgetvalue(res_, row, field);
    switch (oid) {
    case kBool:
        return QVariant(v[0] == 't');
    case kInt8:
        // As the driver has it: unsigned when not negative.
        return v[0] == '-' ? QVariant(QByteArrayView(v).toLongLong()) : QVariant(QByteArrayView(v).toULongLong());
    case kInt2:
    case kInt4:
        return QVariant(QByteArrayView(v).toInt());
    case kOid:
        return QVariant(QByteArrayView(v).toUInt());
    case kFloat4:
    case kFloat8:
        return QVariant(toDouble(v));
    case kNumeric:
        switch (numericalPrecisionPolicy()) {
        case QSql::LowPrecisionInt32:
            return QVariant(int(toDouble(v)));
        case QSql::LowPrecisionInt64:
            return QVariant(qlonglong(toDouble(v)));
        case QSql::LowPrecisionDouble:
            return QVariant(toDouble(v));
        case QSql::HighPrecision:
            break;
        }
        return QVariant(QString::fromLatin1(v));
    case kDate:
        return QVariant(QDate::fromString(QString::fromLatin1(v), Qt::ISODate));
    case kTime:
    case kTimeTz:
        return QVariant(toTime(QString::fromLatin1(v)));
    case kTimestamp:
    case kTimestampTz:
        return QVariant(toDateTime(QString::fromLatin1(v), oid == kTimestampTz));
    case kBytea: {
        size_t length = 0;
        unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(v), &length);
        QByteArray out(reinterpret_cast<const char*>(bytes), qsizetype(length));
        PQfreemem(bytes);
        return QVariant(out);
    }
    default:
        return QVariant(QString::fromUtf8(v));
    }
}

void PgResult::cellsAt(const int* fields, int count, Cell* cells) const
{
    const int row = heldRow();
    const bool held = res_ && row >= 0 && row < PQntuples(res_);
    const int width = held ? PQnfields(res_) : 0;
    if (held && int(reads_.size()) != width) {
        reads_.resize(size_t(width));
        for (int f = 0; f < width; ++f) {
            const Oid oid = PQftype(res_, f);
            reads_[size_t(f)] = oid == kBool                             ? Read::Bool
                                : oid == kInt2 || oid == kInt4           ? Read::Int32
                                : typeIdOfOid(oid) == QMetaType::QString ? Read::Text
                                                                         : Read::Other;
        }
    }
    for (int k = 0; k < count; ++k) {
        const int field = fields[k];
        Cell& cell = cells[k];
        if (field < 0 || field >= width) {
            cell = {};
            continue;
        }
        if (PQgetisnull(res_, row, field)) {
            cell = {Cell::Null, {}, 0, 0};
            continue;
        }
        const char* v = PQgetvalue(res_, row, field);
        switch (reads_[size_t(field)]) {
        case Read::Bool:
            cell = {Cell::Whole, {}, v[0] == 't' ? 1 : 0, QMetaType::Bool};
            break;
        case Read::Int32: {
            const int length = PQgetlength(res_, row, field);
            int n = 0;
            const auto [end, failed] = std::from_chars(v, v + length, n);
            cell = failed != std::errc() || end != v + length ? Cell{} : Cell{Cell::Whole, {}, n, QMetaType::Int};
            break;
        }
        case Read::Text:
            cell = {Cell::Text, QByteArrayView(v, PQgetlength(res_, row, field)), 0, QMetaType::QString};
            break;
        case Read::Other:
            cell = {};
            break;
        }
    }
}

bool PgResult::isNull(int field)
{
    const int row = heldRow();
    return !res_ || row < 0 || row >= PQntuples(res_) || PQgetisnull(res_, row, field);
}

bool PgResult::fetch(int row)
{
    if (rowByRow_)
        return row == at() ? row >= 0 : row == at() + 1 && fetchNext();
    if (!res_ || !isSelect() || row < 0 || row >= PQntuples(res_))
        return false;
    setAt(row);
    return true;
}

bool PgResult::fetchNext()
{
    if (!rowByRow_)
        return fetch(at() + 1);
    if (at() == QSql::BeforeFirstRow)
        return fetchFirst();
    if (kept_)
        return nextKept();
    if (!streaming_)
        return false;
    letGo(res_);
    res_ = nextOnLink(true);
    if (res_ && PQresultStatus(res_) == PGRES_SINGLE_TUPLE) {
        setAt(at() + 1);
        return true;
    }
    setStreaming(false);
    drain(false);
    if (!res_ || PQresultStatus(res_) != PGRES_TUPLES_OK)
        fail(); // the rows read so far were not the whole result
    return false;
}

PGresult* PgResult::nextOnLink(bool handOver)
{
    // Past this many rows, libpq's work on each row goes to a thread of its own where one pays.
    constexpr int kHandOver = 512;
    if (!reader_ && handOver && ++streamedRows_ == kHandOver && wantsReaderThread(conn_))
        reader_ = std::make_unique<RowReader>(conn_);
    if (!reader_)
        return PQgetResult(conn_);
    PGresult* r = reader_->next();
    if (reader_->ended())
        reader_.reset();
    return r;
}

void PgResult::letGo(PGresult* r)
{
    if (reader_)
        reader_->release(r);
    else
        PQclear(r);
}

bool PgResult::fetchFirst()
{
    if (!rowByRow_)
        return fetch(0);
    if (at() != QSql::BeforeFirstRow)
        return false;
    if (kept_)
        return nextKept();
    if (!streaming_)
        return false;
    setAt(0);
    return true;
}

bool PgResult::nextKept()
{
    if (keptAt_ + 1 < keptRows_) {
        ++keptAt_;
        setAt(at() == QSql::BeforeFirstRow ? 0 : at() + 1);
        return true;
    }
    if (keptAt_ < keptRows_) {
        // Past the last: the rows' memory goes, their columns stay for record().
        keptAt_ = keptRows_;
        PGresult* columns = PQcopyResult(res_, PG_COPYRES_ATTRS);
        PQclear(res_);
        res_ = columns;
        if (keptFailure_) {
            const QSqlError failed = *keptFailure_;
            setLastError(failed);
            clearResult();
        }
    }
    return false;
}

bool PgResult::fetchLast()
{
    if (rowByRow_)
        return false;
    return res_ ? fetch(PQntuples(res_) - 1) : false;
}

int PgResult::size()
{
    if (rowByRow_)
        return -1;
    return res_ && isSelect() ? PQntuples(res_) : -1;
}

int PgResult::numRowsAffected()
{
    return res_ ? QByteArray(PQcmdTuples(res_)).toInt() : -1;
}

QSqlRecord PgResult::record() const
{
    if (!res_ || !isSelect())
        return {};
    // Made once a statement: every value read by its column's name asks for it.
    if (!columns_) {
        QSqlRecord rec;
        for (int f = 0; f < PQnfields(res_); ++f) {
            QSqlField field(QString::fromUtf8(PQfname(res_, f)), typeOfOid(PQftype(res_, f)));
            field.setSqlType(int(PQftype(res_, f)));
            rec.append(field);
        }
        columns_ = std::move(rec);
    }
    return *columns_;
}

QVariant PgResult::handle() const
{
    return QVariant::fromValue(static_cast<void*>(res_));
}

} // namespace dataset_sql
