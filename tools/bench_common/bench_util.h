#pragma once
// What the end-to-end benchmarks share: failing loudly, the peak memory, their own database
// cluster and their command-line numbers. BENCH_SOURCE_DIR names the source tree.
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

} // namespace bench
