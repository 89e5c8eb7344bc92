/*
 * Builds libpq connection strings and runs PostgreSQL client programs as child processes, waiting
 * on them while a keepAlive callback runs. run, runOnTarget and runOffline differ only in where
 * the connection string goes in the argument list. All three go through start, which finds the
 * program, strips inherited PG variables, writes merged output to the report file and enforces the
 * time limit. failureText turns a Result and that report file into a message, and runAlive chains
 * run with it.
 */
#include "db_maintenance/client_tool.h"

#include "foundation/core/text_rules.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace client_tool {

namespace {

// A value of a connection string: single quotes around it, backslash and quote escaped.
QString connValue(const QString& v)
{
    QString e = v;
    // Backslashes are doubled before quotes are escaped; otherwise the backslash added before each
    // quote would be doubled too. For example, a'b\c becomes 'a\'b\\c'.
    e.replace(u'\\', u"\\\\"_s);
    e.replace(u'\'', u"\\'"_s);
    return u'\'' + e + u'\'';
}

} // namespace

QString connectionString(const Login& login, const QString& database)
{
    QString host = text::trim(login.server);
    int port = login.port;
    // A server written as "name,port" overrides login.port only when the part after the comma is a
    // number: "db, 5433" gives host db and port 5433, while "db,x" keeps login.port but still
    // drops ",x".
    if (const qsizetype comma = host.indexOf(u','); comma >= 0) {
        bool ok = false;
        const int p = text::trim(host.mid(comma + 1)).toInt(&ok);
        if (ok)
            port = p;
        host = text::trim(host.left(comma));
    }
    // An empty server, "." or "(local)" in any letter case all mean this machine, reached over TCP
    // at 127.0.0.1.
    if (host.isEmpty() || host == u"."_s || host.compare(u"(local)"_s, Qt::CaseInsensitive) == 0)
        host = u"127.0.0.1"_s;
    // Each value is quoted by connValue, so a space or quote in a user name cannot start another
    // keyword.
    QString s = u"host="_s + connValue(host) + u" port="_s + connValue(QString::number(port)) + u" user="_s +
                connValue(login.user) + u" connect_timeout='15'"_s;
    if (!database.isEmpty())
        s += u" dbname="_s + connValue(database);
    return s;
}

QString programPath(const QString& program)
{
    QString found = QStandardPaths::findExecutable(program);
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(program, {u"/usr/lib/postgresql/15/bin"_s});
    return found;
}

namespace {

Result start(const QString& program, const QStringList& args, const QString& password, const QString& reportFile,
             int timeoutMs, const std::function<void()>& keepAlive)
{
    Result r;
    const QString path = programPath(program);
    if (path.isEmpty()) {
        r.error = program + u": برنامه پیدا نشد"_s;
        return r;
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only what the connection string says, and the password here alone.
    for (const QString& k : {u"PGHOST"_s, u"PGPORT"_s, u"PGUSER"_s, u"PGDATABASE"_s, u"PGSERVICE"_s,
                             u"PGPASSFILE"_s, u"PGOPTIONS"_s})
        env.remove(k);
    env.insert(u"PGPASSWORD"_s, password);
    env.insert(u"PGCLIENTENCODING"_s, u"UTF8"_s);
    p.setProcessEnvironment(env);
    // Merged channels send stderr into the same report file, so error messages land where
    // failureText reads.
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The old report is removed first, so a run that writes nothing cannot leave an earlier run's
    // text to be read as its own.
    QFile::remove(reportFile);
    p.setStandardOutputFile(reportFile);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(path, args);
    if (!p.waitForStarted(30000)) {
        r.error = p.errorString();
        return r;
    }
    r.started = true;
    QElapsedTimer clock;
    clock.start();
    // Polls every 100 ms, running keepAlive and checking the clock on each pass; a timeoutMs of
    // 60000 allows about 600 passes before the kill.
    while (!p.waitForFinished(100)) {
        if (p.state() == QProcess::NotRunning)
            break;
        if (keepAlive)
            keepAlive();
        if (clock.elapsed() > timeoutMs) {
            p.kill();
            p.waitForFinished(5000);
            r.error = program + u": در زمان مقرر تمام نشد و متوقف شد"_s;
            return r;
        }
    }
    // A crash counts as not finished and takes Qt's error text; a normal exit counts as finished
    // whatever its code.
    r.finished = p.exitStatus() == QProcess::NormalExit;
    r.exitCode = p.exitCode();
    if (!r.finished)
        r.error = p.errorString();
    return r;
}

} // namespace

Result run(const QString& program, const QStringList& args, const Login& login, const QString& database,
           const QString& reportFile, int timeoutMs, const std::function<void()>& keepAlive)
{
    return start(program, QStringList{u"-w"_s, u"--dbname="_s + connectionString(login, database)} + args,
                 login.password, reportFile, timeoutMs, keepAlive);
}

Result runOnTarget(const QString& program, const QStringList& args, const Login& login, const QString& database,
                   const QString& reportFile, int timeoutMs, const std::function<void()>& keepAlive)
{
    return start(program, QStringList{u"-w"_s} + args + QStringList{connectionString(login, database)},
                 login.password, reportFile, timeoutMs, keepAlive);
}

Result runOffline(const QString& program, const QStringList& args, const QString& reportFile, int timeoutMs)
{
    return start(program, args, QString(), reportFile, timeoutMs, [] { QCoreApplication::processEvents(); });
}

QString failureText(const Result& r, const QString& reportFile)
{
    if (r.started && r.finished && r.exitCode == 0)
        return {};
    if (!r.error.isEmpty())
        return r.error;
    QFile f(reportFile);
    QString report = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
    // The end of a long report is where the reason stands.
    constexpr qsizetype kShown = 2000;
    // Only the last 2000 characters are kept, with "..." in front, so a 5000-character report
    // shows its final 2000.
    if (report.size() > kShown)
        report = u"..."_s + report.right(kShown);
    // A non-zero exit with an empty or unreadable report still gives "exit code N".
    return report.isEmpty() ? u"exit code "_s + QString::number(r.exitCode) : report;
}

QString runAlive(const QString& program, const QStringList& args, const Login& login, const QString& database,
                 const QString& reportFile, int timeoutMs)
{
    const Result r = run(program, args, login, database, reportFile, timeoutMs,
                         [] { QCoreApplication::processEvents(); });
    return failureText(r, reportFile);
}

} // namespace client_tool
