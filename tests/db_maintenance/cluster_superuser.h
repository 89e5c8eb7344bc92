#pragma once
// The cluster's superuser, through the server's socket (it may not log in over TCP): it makes
// the roles the tests need, which the program's own login cannot. `envFile` is the settings
// file a cluster of scripts/pg-local writes; the run's own by default.
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QtDebug>

#include <memory>

inline std::unique_ptr<QSqlDatabase> clusterSuperuser(const QString& connectionName,
                                                      const QString& envFile = qEnvironmentVariable("TAVRIX_TEST_PG_ENV"))
{
    QString socketDir;
    int port = 0;
    QFile env(envFile);
    if (env.open(QIODevice::ReadOnly))
        for (const QByteArray& line : env.readAll().split('\n')) {
            if (line.startsWith("PGSOCKETDIR="))
                socketDir = QString::fromUtf8(line.mid(12)).trimmed();
            else if (line.startsWith("PGPORT="))
                port = line.mid(7).trimmed().toInt();
        }
    auto db = std::make_unique<QSqlDatabase>(QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName));
    db->setHostName(socketDir);
    db->setPort(port);
    db->setUserName(QStringLiteral("postgres"));
    db->setDatabaseName(QStringLiteral("postgres"));
    if (!db->open())
        qWarning().noquote() << "superuser:" << db->lastError().text();
    return db;
}
