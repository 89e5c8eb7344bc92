#include "foundation/prepared_statements.h"

#include <QHash>

#include <cstring>
#include <mutex>
#include <unordered_map>

#include <libpq-fe.h>

namespace dataset_sql {

namespace {

// A text is prepared on its second run: one seen once may never come again.
constexpr int kRunsBeforePrepare = 2;
// Texts counted but not prepared yet; the count starts again past this many.
constexpr qsizetype kMaxSeen = 2000;

struct Link {
    int serverPid = 0;
    quint64 lastName = 0;
    QHash<QByteArray, QByteArray> prepared; // text -> name
    QHash<QByteArray, int> seen;            // text -> runs so far
};

std::mutex mutex;
std::unordered_map<pg_conn*, Link> links;

// The link's record; a new session on the same handle starts afresh.
Link& linkFor(pg_conn* conn)
{
    Link& link = links[conn];
    const int pid = PQbackendPID(conn);
    if (link.serverPid != pid)
        link = Link{pid, 0, {}, {}};
    return link;
}

} // namespace

PreparedUse preparedFor(pg_conn* conn, const QByteArray& text)
{
    if (!conn || PQstatus(conn) != CONNECTION_OK)
        return {};
    const std::lock_guard lock(mutex);
    Link& link = linkFor(conn);
    if (const auto it = link.prepared.constFind(text); it != link.prepared.constEnd())
        return {it.value(), false};
    if (link.prepared.size() >= kMaxPrepared)
        return {};
    if (link.seen.size() >= kMaxSeen)
        link.seen.clear();
    if (++link.seen[text] < kRunsBeforePrepare)
        return {};
    // Names are never used twice on a link, so a statement the server still holds under an
    // earlier name never clashes with a new one.
    return {QByteArrayLiteral("tavrix_") + QByteArray::number(++link.lastName), true};
}

void markPrepared(pg_conn* conn, const QByteArray& text, const QByteArray& name)
{
    const std::lock_guard lock(mutex);
    Link& link = linkFor(conn);
    link.seen.remove(text);
    link.prepared.insert(text, name);
}

void forgetPrepared(pg_conn* conn, const QByteArray& text)
{
    const std::lock_guard lock(mutex);
    linkFor(conn).prepared.remove(text);
}

bool failedStale(const pg_result* result)
{
    if (!result || PQresultStatus(result) != PGRES_FATAL_ERROR)
        return false;
    // 26000: no such prepared statement (a DISCARD or DEALLOCATE on the link); 0A000: the
    // cached plan must not change its result type.
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    return state && (std::strcmp(state, "26000") == 0 || std::strcmp(state, "0A000") == 0);
}

} // namespace dataset_sql
