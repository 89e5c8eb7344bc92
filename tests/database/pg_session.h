#pragma once
// A connection of its own to a program database of the test server, for the procedure tests:
// statements with bound values, single values, and the server's answer to a failing
// statement. A statement that must succeed and fails throws, which fails the test with the
// server's message.
#include "tests/support/test_env.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <QVariant>
#include <QtDebug>

#include <memory>
#include <stdexcept>

class PgSession {
public:
    struct Failure {
        QString state;   // SQLSTATE, empty when the statement succeeded
        QString message; // the server's message
    };

    explicit PgSession(const QString& database)
        : m_name(QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        const test_env::PgServer pg = test_env::pgServer();
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        db.setHostName(pg.host);
        db.setPort(pg.port);
        db.setUserName(pg.user);
        db.setPassword(pg.password);
        db.setDatabaseName(database);
        if (!db.open())
            fail(QStringLiteral("connect"), db.lastError());
        run(QStringLiteral("set search_path = dbo, public"));
    }
    ~PgSession()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    PgSession(const PgSession&) = delete;
    PgSession& operator=(const PgSession&) = delete;

    // A session on a new program database made for this test program by scripts/db-init; null
    // with the script's output in `error` when that fails.
    static std::unique_ptr<PgSession> onNewDatabase(const QString& suffix, QString* error, QString* name = nullptr)
    {
        const QString database = test_env::uniqueDatabaseName(suffix);
        *error = test_env::createProgramDatabase(database);
        if (!error->isEmpty())
            return {};
        if (name)
            *name = database;
        return std::make_unique<PgSession>(database);
    }

    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

    // Runs a statement that must succeed, positioned before its first row.
    QSqlQuery run(const QString& sql, const QVariantList& values = {})
    {
        QSqlQuery q(db());
        if (!exec(q, sql, values))
            fail(sql, q.lastError());
        return q;
    }

    // The first column of the first row (invalid when there is no row).
    QVariant value(const QString& sql, const QVariantList& values = {})
    {
        QSqlQuery q = run(sql, values);
        return q.next() ? q.value(0) : QVariant();
    }

    // Runs a statement that is expected to fail and gives what the server said.
    Failure failure(const QString& sql, const QVariantList& values = {})
    {
        QSqlQuery q(db());
        if (exec(q, sql, values))
            return {};
        return {q.lastError().nativeErrorCode(), q.lastError().databaseText()};
    }

    // Every row of a query, each as its columns' values (an SQL null as an invalid QVariant).
    QList<QVariantList> rows(const QString& sql, const QVariantList& values = {})
    {
        QSqlQuery q = run(sql, values);
        QList<QVariantList> out;
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << (q.isNull(i) ? QVariant() : q.value(i));
            out << row;
        }
        return out;
    }

    int count(const QString& sql, const QVariantList& values = {}) { return value(sql, values).toInt(); }

private:
    static bool exec(QSqlQuery& q, const QString& sql, const QVariantList& values)
    {
        if (values.isEmpty())
            return q.exec(sql);
        if (!q.prepare(sql))
            return false;
        for (const QVariant& v : values)
            q.addBindValue(v);
        return q.exec();
    }
    [[noreturn]] static void fail(const QString& what, const QSqlError& e)
    {
        qWarning().noquote() << "SQL failed:" << what << "\n  " << e.text();
        throw std::runtime_error(e.text().toStdString());
    }

    QString m_name;
};
