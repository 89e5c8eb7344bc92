#include "foundation/connection.h"

#include "foundation/core/errors.h"
#include "foundation/core/text_rules.h"
#include "foundation/dataset_sql.h"
#include "foundation/dataset_sql_result.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <libpq-fe.h>

using namespace Qt::StringLiterals;

Connection::Connection(QString name) : name_(std::move(name))
{
    QSqlDatabase::addDatabase(u"QPSQL"_s, name_);
}

Connection::~Connection()
{
    close();
    QSqlDatabase::removeDatabase(name_);
}

void Connection::setServer(const QString& server, int port)
{
    QString host = text::trim(server);
    port_ = port;
    const qsizetype comma = host.indexOf(u',');
    if (comma >= 0) {
        bool ok = false;
        const int p = text::trim(host.mid(comma + 1)).toInt(&ok);
        if (ok)
            port_ = p;
        host = text::trim(host.left(comma));
    }
    if (host == u"."_s || host.isEmpty() || host.compare(u"(local)"_s, Qt::CaseInsensitive) == 0)
        host = u"127.0.0.1"_s;
    host_ = host;
}

void Connection::setLogin(const QString& user, const QString& password)
{
    user_ = user;
    password_ = password;
}

void Connection::open()
{
    close();
    QSqlDatabase d = db();
    d.setHostName(host_);
    d.setPort(port_);
    d.setDatabaseName(database_);
    d.setUserName(user_);
    d.setPassword(password_);
    QString opts = u"connect_timeout=15"_s;
    if (!options_.isEmpty())
        opts += u';' + options_;
    d.setConnectOptions(opts);
    if (!d.open()) {
        const QString msg = serverMessage(d.lastError());
        d.close();
        throw RuntimeError(msg);
    }
    QSqlQuery q = dataset_sql::runOn(d, u"set search_path to dbo, public"_s);
    if (q.isActive())
        q = dataset_sql::runOn(d, u"show standard_conforming_strings"_s);
    if (!q.next()) {
        const QString msg = serverMessage(q.lastError());
        d.close();
        throw RuntimeError(msg);
    }
    if (q.value(0).toString() != u"on"_s) {
        d.close();
        throw RuntimeError(db_texts::kBackslashLiterals);
    }
}

void Connection::close()
{
    QSqlDatabase d = db();
    if (!d.isValid() || !d.isOpen())
        return;
    // Rows still streaming are read first: nothing reads the link once it is closed.
    if (PGconn* conn = dataset_sql::linkOf(d))
        dataset_sql::freeLink(conn);
    d.close();
}

bool Connection::connected() const
{
    const QSqlDatabase d = db();
    return d.isValid() && d.isOpen();
}

void Connection::ensureOpen()
{
    if (!connected())
        open();
}

Connection::Transaction Connection::transaction() const
{
    PGconn* conn = dataset_sql::linkOf(db());
    // Rows still streaming make the link look busy in a block: the answer is the link's once
    // they are read ahead.
    if (conn)
        dataset_sql::freeLink(conn);
    switch (conn ? PQtransactionStatus(conn) : PQTRANS_UNKNOWN) {
    case PQTRANS_INTRANS:
    case PQTRANS_ACTIVE:
        return Transaction::Open;
    case PQTRANS_INERROR:
        return Transaction::Spoilt;
    default:
        return Transaction::None;
    }
}

void Connection::dropIfBroken()
{
    QSqlDatabase d = db();
    if (!d.isOpen() || !d.driver())
        return;
    PGconn* conn = dataset_sql::linkOf(d);
    // Rows still streaming are read first: the link is ours again before its state is read,
    // and before it is closed.
    if (conn)
        dataset_sql::freeLink(conn);
    if (!conn || PQstatus(conn) == CONNECTION_BAD)
        d.close();
}

namespace {

// Arabic-script letters: the program's own procedures raise their messages in Persian.
bool hasPersian(const QString& t)
{
    for (const QChar c : t)
        if (c.unicode() >= 0x0600 && c.unicode() <= 0x06FF)
            return true;
    return false;
}

// libpq's report is "SEVERITY:  primary", then labelled fields (DETAIL, HINT, QUERY, CONTEXT,
// the statement's LINE with its caret, ...). The primary message may itself span lines.
QString primaryMessage(const QString& report)
{
    static const QRegularExpression severity(u"^(ERROR|FATAL|PANIC):\\s*"_s);
    static const QRegularExpression field(u"^(DETAIL|HINT|QUERY|CONTEXT|LOCATION|STATEMENT|LINE \\d+):"_s);
    QStringList lines = report.split(u'\n');
    qsizetype first = 0;
    while (first < lines.size() && !severity.match(lines[first]).hasMatch())
        ++first;
    if (first == lines.size())
        first = 0; // a client-side report of libpq has no severity
    QStringList kept;
    for (qsizetype i = first; i < lines.size(); ++i) {
        QString line = lines[i];
        if (field.match(line).hasMatch())
            break;
        if (i == first)
            line.remove(severity);
        if (!text::isBlank(line))
            kept << text::trim(line);
    }
    return kept.join(u'\r');
}

bool linkLost(const QSqlError& error, const QString& report)
{
    const QString state = error.nativeErrorCode();
    if (state.startsWith(u"08"_s) || state == u"57P01"_s || state == u"57P02"_s || state == u"57P03"_s)
        return true;
    for (const auto& sign : {u"server closed the connection unexpectedly"_s, u"no connection to the server"_s,
                             u"terminating connection"_s, u"could not send data to server"_s,
                             u"could not receive data from server"_s, u"connection not open"_s})
        if (report.contains(sign, Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

QString serverMessage(const QSqlError& error)
{
    QString report = error.databaseText();
    if (text::isBlank(report))
        report = error.driverText();
    // The driver appends the SQLSTATE in brackets on a line of its own.
    static const QRegularExpression sqlState(u"\\n?\\(([0-9A-Z]{5})?\\)\\s*$"_s);
    report.remove(sqlState);
    if (linkLost(error, report))
        return db_texts::kLinkLost;
    QString primary = primaryMessage(report);
    if (text::isBlank(primary))
        primary = text::trim(error.driverText());
    if (text::isBlank(primary))
        return db_texts::kUnknownError;
    return hasPersian(primary) ? primary : db_texts::kServerSaid + u'\r' + primary;
}
