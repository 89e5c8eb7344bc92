#pragma once
// What the end-to-end benchmarks share: failing loudly, the peak memory, their own database
// cluster (put a fixed delay away when asked) and their command-line numbers. BENCH_SOURCE_DIR
// names the source tree.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "foundation/core/process_setup.h"
#include "tests/support/test_env.h"

#include <cstdio>
#include <cstdlib>

namespace bench {

[[noreturn]] inline void die(const QString& what)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()), qPrintable(what));
    std::exit(1);
}

// A memory figure of /proc/self/status in KiB: "VmRSS" (resident now), "VmHWM" (the peak).
inline long statusKib(const QByteArray& name)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(name) && line.mid(name.size()).startsWith(':'))
            return line.mid(name.size() + 1).trimmed().split(' ').first().toLong();
    return -1;
}

// The process's peak resident memory so far (VmHWM), in KiB.
inline long peakKib()
{
    return statusKib("VmHWM");
}

// A memory figure in KiB as MiB.
inline double mib(long kib)
{
    return double(kib) / 1024.0;
}

// Runs scripts/pg-local; an error text, empty on success.
inline QString pgLocal(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(BENCH_SOURCE_DIR) + QStringLiteral("/scripts/pg-local"), args);
    if (!p.waitForFinished(300000) || p.exitCode() != 0)
        return QString::fromLocal8Bit(p.readAllStandardError()) + QStringLiteral("pg-local failed");
    return {};
}

// The whole number after `name` on the command line, at least 1; `fallback` without it.
inline int argument(const QStringList& args, const QString& name, int fallback)
{
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? qMax(1, args.at(i + 1).toInt()) : fallback;
}

// Points the test support at this tree's source and tools folders and prepares its private
// folders, and sets the process up as the program does; before the QApplication.
inline void prepareEnvironment()
{
    process_setup::tuneAllocator();
    if (qEnvironmentVariableIsEmpty("TAVRIX_SOURCE_DIR"))
        qputenv("TAVRIX_SOURCE_DIR", BENCH_SOURCE_DIR);
    if (qEnvironmentVariableIsEmpty("TAVRIX_TOOLS_DIR"))
        qputenv("TAVRIX_TOOLS_DIR", BENCH_TOOLS_DIR);
    test_env::prepare();
}

// A throwaway database cluster that the test support connects to, removed when it goes.
class Cluster {
public:
    explicit Cluster(const QString& name) : dir_(QDir::tempPath() + u'/' + name + QStringLiteral("-pg-XXXXXX"))
    {
        if (const QString err = pgLocal({QStringLiteral("start"), dir_.path(), QStringLiteral("--fresh")});
            !err.isEmpty())
            die(err);
        qputenv("TAVRIX_TEST_PG_ENV", QFile::encodeName(dir_.path() + QStringLiteral("/env")));
    }
    ~Cluster() { remove(); }
    Cluster(const Cluster&) = delete;
    Cluster& operator=(const Cluster&) = delete;
    void remove()
    {
        if (!removed_)
            pgLocal({QStringLiteral("remove"), dir_.path()});
        removed_ = true;
    }

private:
    QTemporaryDir dir_;
    bool removed_ = false;
};

// The cluster's server a fixed delay away: tools/db_relay between this program and the server,
// and TAVRIX_TEST_PG_ENV pointed at a copy of the settings that names the relay. It starts with
// no delay, so the set-up runs at full speed; setDelayMs puts the server at its distance.
class DbRelay {
public:
    DbRelay()
    {
        const QString envPath = qEnvironmentVariable("TAVRIX_TEST_PG_ENV");
        QFile env(envPath);
        if (!env.open(QIODevice::ReadOnly))
            die(QStringLiteral("no database settings to relay (%1)").arg(envPath));
        QStringList lines = QString::fromUtf8(env.readAll()).split(u'\n');
        QString host = QStringLiteral("127.0.0.1"), port;
        for (const QString& line : lines) {
            if (line.startsWith(QStringLiteral("PGHOST=")))
                host = line.mid(7).trimmed();
            else if (line.startsWith(QStringLiteral("PGPORT=")))
                port = line.mid(7).trimmed();
        }
        relay_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        relay_.start(QStringLiteral("python3"),
                     {QStringLiteral(BENCH_SOURCE_DIR) + QStringLiteral("/tools/db_relay/db_relay.py"),
                      QStringLiteral("--to"), host + u':' + port, QStringLiteral("--delay-ms"), QStringLiteral("0")});
        if (!relay_.waitForStarted() || !relay_.waitForReadyRead(30000))
            die(QStringLiteral("the database relay did not start"));
        const QString relayPort = QString::fromUtf8(relay_.readLine()).trimmed();
        for (QString& line : lines) {
            if (line.startsWith(QStringLiteral("PGHOST=")))
                line = QStringLiteral("PGHOST=127.0.0.1");
            else if (line.startsWith(QStringLiteral("PGPORT=")))
                line = QStringLiteral("PGPORT=") + relayPort;
        }
        // The copy holds the password as the original does: readable by its owner alone.
        QFile copy(dir_.path() + QStringLiteral("/env"));
        if (!copy.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
            copy.write(lines.join(u'\n').toUtf8()) < 0)
            die(QStringLiteral("cannot write %1").arg(copy.fileName()));
        copy.close();
        qputenv("TAVRIX_TEST_PG_ENV", QFile::encodeName(copy.fileName()));
    }
    ~DbRelay()
    {
        relay_.closeWriteChannel(); // the relay ends with its input
        if (!relay_.waitForFinished(5000))
            relay_.kill();
    }
    DbRelay(const DbRelay&) = delete;
    DbRelay& operator=(const DbRelay&) = delete;

    // Each packet, either way, is held `ms` milliseconds from now on.
    void setDelayMs(int ms)
    {
        relay_.write(QByteArray::number(ms) + '\n');
        relay_.waitForBytesWritten();
    }

private:
    QTemporaryDir dir_;
    QProcess relay_;
};

} // namespace bench
