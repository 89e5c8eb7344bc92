#pragma once
// What the end-to-end benchmarks share: failing loudly, the peak memory, their own database
// cluster and their command-line numbers. BENCH_SOURCE_DIR names the source tree.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace bench {

[[noreturn]] inline void die(const QString& what)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()), qPrintable(what));
    std::exit(1);
}

// The process's peak resident memory so far (VmHWM), in KiB.
inline long peakKib()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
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

} // namespace bench
