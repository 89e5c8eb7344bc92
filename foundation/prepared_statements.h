#pragma once
// The statements each PostgreSQL link has prepared, by their text: a statement with values
// that runs a second time on a link is prepared there once (parsed and planned once) and from
// then on runs by its name, still in one round trip. A link holds at most kMaxPrepared; past
// that, new texts run unnamed as before. The server forgets a link's statements when the
// session ends; a link is known by its libpq handle and its server process, so a new session
// that reuses an old handle's address starts with none.
#include <QByteArray>

struct pg_conn;
struct pg_result;

namespace dataset_sql {

inline constexpr int kMaxPrepared = 200;

struct PreparedUse {
    QByteArray name;           // empty: run the text unnamed
    bool prepareFirst = false; // not prepared yet: prepare it under `name`, then run it
};

// How `text` (with $n marks) runs on `conn` this time.
PreparedUse preparedFor(pg_conn* conn, const QByteArray& text);
// The prepare of `text` under the name preparedFor gave succeeded.
void markPrepared(pg_conn* conn, const QByteArray& text, const QByteArray& name);
// The server no longer has `text` as it was prepared: it is prepared afresh when used again.
void forgetPrepared(pg_conn* conn, const QByteArray& text);
// Whether a statement's result is a failure that says a prepared statement is gone or its
// plan no longer fits the tables (a column added or dropped): run again unnamed, it would work.
bool failedStale(const pg_result* result);

} // namespace dataset_sql
