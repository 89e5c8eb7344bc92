#include "db_maintenance/script_runner.h"

#include "foundation/connection.h"
#include "foundation/core/text_rules.h"
#include "foundation/dataset_sql.h"
#include "foundation/dataset_sql_result.h"

#include <QRegularExpression>

#include <libpq-fe.h>

using namespace Qt::StringLiterals;

namespace script_runner {

namespace {

// True when the batch holds nothing but blanks and comments ("--" lines and /* */ blocks).
bool onlyComments(const QString& batch)
{
    qsizetype i = 0;
    const qsizetype n = batch.size();
    while (i < n) {
        const QChar c = batch[i];
        if (c.unicode() <= 0x20) {
            ++i;
        } else if (c == u'-' && i + 1 < n && batch[i + 1] == u'-') {
            while (i < n && batch[i] != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < n && batch[i + 1] == u'*') {
            const qsizetype end = batch.indexOf(u"*/"_s, i + 2);
            if (end < 0)
                return false; // an open comment: the server says what is wrong
            i = end + 2;
        } else {
            return false;
        }
    }
    return true;
}

QString resultMessage(PGresult* res, PGconn* conn)
{
    const char* primary = res ? PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    QString msg = QString::fromUtf8(primary ? primary : PQerrorMessage(conn)).trimmed();
    if (msg.isEmpty())
        msg = db_texts::kUnknownError;
    return msg;
}

} // namespace

QStringList batches(const QString& script)
{
    QString text = script;
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QStringList out;
    QString current;
    const auto flush = [&] {
        if (!onlyComments(current))
            out << current;
        current.clear();
    };
    static const QRegularExpression lineBreak(u"\r\n|\n|\r"_s);
    for (const QString& line : text.split(lineBreak)) {
        if (text::trim(line).compare(u"GO"_s, Qt::CaseInsensitive) == 0) {
            flush();
            continue;
        }
        current += line + u'\n';
    }
    flush();
    return out;
}

namespace {

struct Outcome {
    bool ok = false;
    bool linkLost = false;
    QString message; // why it failed
    QString output;  // what it gave back
};

// The rows of a result and its command tag, tab-separated, as a report shows them.
QString outputOf(PGresult* res)
{
    QString out;
    if (PQresultStatus(res) == PGRES_TUPLES_OK) {
        const int columns = PQnfields(res), rows = PQntuples(res);
        QStringList line;
        for (int c = 0; c < columns; ++c)
            line << QString::fromUtf8(PQfname(res, c));
        out += line.join(u'\t') + u'\n';
        for (int r = 0; r < rows; ++r) {
            line.clear();
            for (int c = 0; c < columns; ++c)
                line << (PQgetisnull(res, r, c) ? u"NULL"_s : QString::fromUtf8(PQgetvalue(res, r, c)));
            out += line.join(u'\t') + u'\n';
        }
    }
    const QString tag = QString::fromUtf8(PQcmdStatus(res));
    if (!tag.isEmpty())
        out += tag + u'\n';
    return out;
}

Outcome runBatch(Connection& con, const QString& batch)
{
    Outcome o;
    PGconn* conn = dataset_sql::linkOf(con.db());
    if (!conn) {
        o.linkLost = true;
        o.message = db_texts::kLinkLost;
        return o;
    }
    // Rows of a statement still streaming on the link are read ahead first: the link is ours.
    dataset_sql::freeLink(conn);
    if (!PQsendQuery(conn, batch.toUtf8().constData())) {
        o.message = resultMessage(nullptr, conn);
    } else {
        // Every statement of the batch has a result of its own; the batch fails with its
        // first failing statement, after which the server runs no more of it.
        o.ok = true;
        while (PGresult* res = PQgetResult(conn)) {
            const ExecStatusType st = PQresultStatus(res);
            if (st == PGRES_COPY_IN) {
                // A script has no client data to copy in: such a COPY is ended as a failure.
                PQputCopyEnd(conn, "COPY FROM STDIN is not available in a script");
                if (o.ok)
                    o.message = u"COPY FROM STDIN در اسکریپت ممکن نیست"_s;
                o.ok = false;
            } else if (st == PGRES_COPY_OUT) {
                char* row = nullptr;
                while (PQgetCopyData(conn, &row, 0) > 0)
                    PQfreemem(row);
            } else if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK || st == PGRES_EMPTY_QUERY) {
                o.output += outputOf(res);
            } else if (o.ok) {
                o.ok = false;
                o.message = resultMessage(res, conn);
            }
            PQclear(res);
        }
    }
    if (o.ok)
        return o;
    if (con.transaction() == Connection::Transaction::Spoilt)
        PQclear(PQexec(conn, "rollback"));
    if (PQstatus(conn) == CONNECTION_BAD) {
        con.dropIfBroken();
        o.linkLost = true;
        o.message = db_texts::kLinkLost;
    }
    return o;
}

} // namespace

int run(Connection& con, const QString& script,
        const std::function<void(const QString& message, const QString& batch)>& onError,
        const std::function<void(const QString& output)>& onOutput)
{
    int failed = 0;
    for (const QString& batch : batches(script)) {
        const Outcome o = runBatch(con, batch);
        if (onOutput && !o.output.isEmpty())
            onOutput(o.output);
        if (o.ok)
            continue;
        ++failed;
        onError(o.message, batch);
        if (o.linkLost)
            return failed;
    }
    return failed;
}

QString runUntilFailure(Connection& con, const QString& script)
{
    for (const QString& batch : batches(script)) {
        const Outcome o = runBatch(con, batch);
        if (!o.ok)
            return o.message;
    }
    return {};
}

int clientCommandLine(const QString& script)
{
    static const QRegularExpression lineBreak(u"\r\n|\n|\r"_s);
    const QStringList lines = script.split(lineBreak);
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (text::trim(lines[i]).startsWith(u'\\'))
            return int(i + 1);
    return 0;
}

} // namespace script_runner
