#include "foundation/connection.h"

#include "foundation/core/errors.h"
#include "foundation/core/text_rules.h"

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
    QSqlQuery q(d);
    if (!q.exec(u"set search_path to dbo, public"_s) || !q.exec(u"show standard_conforming_strings"_s) ||
        !q.next()) {
        const QString msg = serverMessage(q.lastError());
        d.close();
        throw RuntimeError(msg);
    }
    if (q.value(0).toString() != u"on"_s) {
        d.close();
        throw RuntimeError(u"The server reads backslashes in quoted text (standard_conforming_strings is off)"_s);
    }
}

void Connection::close()
{
    QSqlDatabase d = db();
    if (d.isValid() && d.isOpen())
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

void Connection::dropIfBroken()
{
    QSqlDatabase d = db();
    if (!d.isOpen() || !d.driver())
        return;
    const QVariant h = d.driver()->handle();
    auto* conn = h.isValid() ? *static_cast<PGconn* const*>(h.data()) : nullptr;
    if (!conn || PQstatus(conn) == CONNECTION_BAD)
        d.close();
}

QString serverMessage(const QSqlError& error)
{
    // The driver hands over libpq's whole report: "ERROR:  <message>", the LINE and caret of
    // the statement, DETAIL and HINT lines and the SQLSTATE in brackets. The user sees the
    // message with its detail and hint.
    QString t = error.databaseText();
    if (text::isBlank(t))
        t = error.driverText();
    static const QRegularExpression sqlState(u"\\([0-9A-Z]{5}\\)\\s*$"_s);
    t.remove(sqlState);
    QStringList kept;
    bool skipCaret = false;
    for (QString line : t.split(u'\n')) {
        if (skipCaret) {
            skipCaret = false;
            if (text::trim(line) == u"^"_s)
                continue;
        }
        if (line.startsWith(u"LINE "_s)) {
            skipCaret = true;
            continue;
        }
        if (line.startsWith(u"CONTEXT:"_s) || line.startsWith(u"QUERY:"_s) || text::isBlank(line))
            continue;
        for (const auto& prefix : {u"ERROR:"_s, u"FATAL:"_s, u"PANIC:"_s})
            if (line.startsWith(prefix))
                line = line.mid(prefix.size());
        kept << text::trim(line);
    }
    t = kept.join(u'\r');
    if (text::isBlank(t))
        t = error.driverText();
    if (text::isBlank(t))
        t = u"Unknown database error"_s;
    return t;
}
