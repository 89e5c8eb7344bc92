#pragma once
// The test cluster's superuser, through the server's socket (it may not log in over TCP): it
// makes what the program's own login cannot, such as roles and tablespaces.
#include "tests/support/test_env.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QtDebug>

#include <memory>

// A connection named `name` to the maintenance database; not open when the socket is out of reach.
inline std::unique_ptr<QSqlDatabase> pgSuperuser(const QString& name)
{
    QString socketDir;
    QFile env(qEnvironmentVariable("TAVRIX_TEST_PG_ENV"));
    if (env.open(QIODevice::ReadOnly))
        for (const QByteArray& line : env.readAll().split('\n'))
            if (line.startsWith("PGSOCKETDIR="))
                socketDir = QString::fromUtf8(line.mid(12)).trimmed();
    auto db = std::make_unique<QSqlDatabase>(QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name));
    db->setHostName(socketDir);
    db->setPort(test_env::pgServer().port);
    db->setUserName(QStringLiteral("postgres"));
    db->setDatabaseName(QStringLiteral("postgres"));
    if (!db->open())
        qWarning().noquote() << "superuser:" << db->lastError().text();
    return db;
}
