#include "tests/support/test_env.h"

#include "foundation/upatern.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace test_env {
namespace {

QTemporaryDir& scratch()
{
    static QTemporaryDir dir(QDir::tempPath() + u"/tavrix-test-XXXXXX"_s);
    return dir;
}

QString quotedIdent(const QString& name)
{
    QString q = name;
    q.replace(u'"', u"\"\""_s);
    return u'"' + q + u'"';
}

// The shipped installation settings, with the test server's login as the installation's
// default login: the server's role has a password of its own, as the program's cluster does.
void installSettings(const QString& target)
{
    QFile shipped(sourceDir() + u"/app/data/settings.ini"_s);
    if (!shipped.open(QIODevice::ReadOnly))
        return;
    QString text = QString::fromUtf8(shipped.readAll());
    const PgServer pg = pgServer();
    if (!pg.password.isEmpty()) {
        static const QRegularExpression line(u"^default_password=.*$"_s, QRegularExpression::MultilineOption);
        text.replace(line, u"default_password="_s + pg.password);
    }
    // The maker's download server is a closed port here: tests reach nothing but loopback, and
    // those of the downloads start servers of their own.
    static const QRegularExpression server(u"^download_server=.*$"_s, QRegularExpression::MultilineOption);
    text.replace(server, u"download_server=http://127.0.0.1:9/"_s);
    QFile out(target);
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write(text.toUtf8());
}

} // namespace

QString sourceDir()
{
    const QString s = qEnvironmentVariable("TAVRIX_SOURCE_DIR");
    return s.isEmpty() ? QDir::currentPath() : s;
}

void prepare()
{
    const QString root = scratch().path();
    const QString config = root + u"/config"_s, home = root + u"/home"_s, data = root + u"/xdgdata"_s;
    QDir().mkpath(config);
    QDir().mkpath(home + u"/data"_s);
    QDir().mkpath(data);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    qputenv("TAVRIX_HOME", QFile::encodeName(home));
    // Without it Qt makes /tmp/runtime-<user> and leaves it behind.
    const QString runtime = root + u"/runtime"_s;
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    installSettings(home + u"/data/settings.ini"_s);
}

PgServer pgServer()
{
    PgServer s;
    QFile f(qEnvironmentVariable("TAVRIX_TEST_PG_ENV"));
    if (!f.open(QIODevice::ReadOnly))
        return s;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString key = line.left(eq), value = line.mid(eq + 1);
        if (key == u"PGHOST"_s)
            s.host = value;
        else if (key == u"PGPORT"_s)
            s.port = value.toInt();
        else if (key == u"PGUSER"_s)
            s.user = value;
        else if (key == u"PGPASSWORD"_s)
            s.password = value;
    }
    return s;
}

void connectTo(Tpatern& p, const QString& database)
{
    const PgServer pg = pgServer();
    p.databesecon(p.con, pg.host, database, pg.user, pg.password, u"auserver"_s, pg.port);
}

QString uniqueDatabaseName(const QString& suffix)
{
    QString base = QCoreApplication::applicationName().isEmpty()
                       ? u"t"_s
                       : QCoreApplication::applicationName().toLower();
    base.replace(u'-', u'_');
    return QString(u"t_"_s + base + u"_"_s + suffix).left(60);
}

QString dropDatabase(const QSqlDatabase& admin, const QString& name)
{
    const QString drop = u"drop database if exists "_s + quotedIdent(name);
    QSqlQuery q(admin);
    if (q.exec(drop + u" with (force)"_s))
        return {};
    // A forced drop by a login that is not a superuser is refused while an autovacuum worker
    // is in the database, as the server will not let that login signal it. A plain drop stops
    // such a worker itself; the login's own sessions are ended first.
    q.prepare(u"select pg_terminate_backend(pid) from pg_stat_activity where datname = ? "
              u"and usename = current_user and pid <> pg_backend_pid()"_s);
    q.addBindValue(name);
    q.exec();
    if (q.exec(drop))
        return {};
    return q.lastError().text();
}

QString createProgramDatabase(const QString& name)
{
    const PgServer pg = pgServer();
    if (pg.port == 0)
        return u"no test database server (TAVRIX_TEST_PG_ENV)"_s;
    {
        QSqlDatabase admin = QSqlDatabase::addDatabase(u"QPSQL"_s, u"test_admin"_s);
        admin.setHostName(pg.host);
        admin.setPort(pg.port);
        admin.setUserName(pg.user);
        admin.setPassword(pg.password);
        admin.setDatabaseName(u"postgres"_s);
        if (!admin.open())
            return admin.lastError().text();
        dropDatabase(admin, name);
        admin.close();
    }
    QSqlDatabase::removeDatabase(u"test_admin"_s);

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"PGHOST"_s, pg.host);
    env.insert(u"PGPORT"_s, QString::number(pg.port));
    env.insert(u"PGUSER"_s, pg.user);
    env.insert(u"PGPASSWORD"_s, pg.password);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(sourceDir() + u"/scripts/db-init"_s, {name});
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return u"db-init failed: "_s + QString::fromUtf8(p.readAll());
    return {};
}

} // namespace test_env
