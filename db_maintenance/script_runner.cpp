#include "db_maintenance/script_runner.h"

#include "foundation/connection.h"
#include "foundation/core/text_rules.h"
#include "foundation/dataset_sql.h"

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
        msg = u"خطای نامشخص بانک اطلاعاتی"_s;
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

int run(Connection& con, const QString& script,
        const std::function<void(const QString& message, const QString& batch)>& onError)
{
    int failed = 0;
    for (const QString& batch : batches(script)) {
        PGconn* conn = dataset_sql::linkOf(con.db());
        if (!conn) {
            onError(db_texts::kLinkLost, batch);
            return failed + 1;
        }
        PGresult* res = PQexec(conn, batch.toUtf8().constData());
        const ExecStatusType st = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
        bool ok = st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK || st == PGRES_EMPTY_QUERY || st == PGRES_COPY_OUT;
        QString msg = ok ? QString() : resultMessage(res, conn);
        PQclear(res);
        // A script has no client data to copy in: such a COPY is ended as a failure.
        if (st == PGRES_COPY_IN) {
            PQputCopyEnd(conn, "COPY FROM STDIN is not available in a script");
            ok = false;
            msg = u"COPY FROM STDIN در اسکریپت ممکن نیست"_s;
        } else if (st == PGRES_COPY_OUT) {
            char* row = nullptr;
            while (PQgetCopyData(conn, &row, 0) > 0)
                PQfreemem(row);
        }
        while (PGresult* rest = PQgetResult(conn))
            PQclear(rest);
        if (ok)
            continue;
        ++failed;
        if (con.transaction() == Connection::Transaction::Spoilt)
            PQclear(PQexec(conn, "rollback"));
        if (PQstatus(conn) == CONNECTION_BAD) {
            con.dropIfBroken();
            onError(db_texts::kLinkLost, batch);
            return failed;
        }
        onError(msg, batch);
    }
    return failed;
}

} // namespace script_runner
