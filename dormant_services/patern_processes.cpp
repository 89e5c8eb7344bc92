// Tpatern: processes by executable name over /proc, and the name of the user running the
// program. Every process is seen, but only the program's own are ever ended: those of its
// user that it started (its descendants) or that run in its session.
#include "foundation/upatern.h"

#include "foundation/core/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
struct ProcessEntry {
    qint64 pid = 0, ppid = 0, session = 0;
    uint uid = 0;
    QString exe; // full path of the executable
};

bool readEntry(qint64 pid, ProcessEntry* e)
{
    const QString dir = u"/proc/"_s + QString::number(pid);
    QFile stat(dir + u"/stat"_s);
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // "pid (name) state ppid pgrp session ...": the name may hold blanks and parentheses.
    const QByteArray s = stat.readAll();
    const qsizetype close = s.lastIndexOf(')');
    if (close < 0)
        return false;
    const QList<QByteArray> f = s.mid(close + 2).split(' ');
    if (f.size() < 4)
        return false;
    e->pid = pid;
    e->ppid = f[1].toLongLong();
    e->session = f[3].toLongLong();
    QFile status(dir + u"/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return false;
    bool uidFound = false;
    for (QByteArray line; !(line = status.readLine()).isEmpty();) {
        if (line.startsWith("Uid:")) {
            e->uid = line.mid(4).simplified().split(' ').value(0).toUInt(&uidFound);
            break;
        }
    }
    e->exe = QFile::symLinkTarget(dir + u"/exe"_s);
    return uidFound;
}

QList<ProcessEntry> allProcesses()
{
    QList<ProcessEntry> list;
    const QStringList pids = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& p : pids) {
        bool ok = false;
        const qint64 pid = p.toLongLong(&ok);
        ProcessEntry e;
        if (ok && readEntry(pid, &e))
            list << e;
    }
    return list;
}

// The processes of this program: its user's, started by it or running in its session.
QList<ProcessEntry> ownProcesses()
{
    const QList<ProcessEntry> all = allProcesses();
    QHash<qint64, qint64> parent;
    for (const ProcessEntry& e : all)
        parent.insert(e.pid, e.ppid);
    const qint64 self = getpid();
    const qint64 session = getsid(0);
    const uint uid = getuid();
    QList<ProcessEntry> own;
    for (const ProcessEntry& e : all) {
        if (e.uid != uid || e.pid == self)
            continue;
        bool descendant = false;
        for (qint64 p = e.ppid, hops = 0; p > 1 && hops < 4096 && !descendant; p = parent.value(p, 0), ++hops)
            descendant = p == self;
        if (descendant || e.session == session)
            own << e;
    }
    return own;
}

bool matches(const ProcessEntry& e, const QString& exeFileName)
{
    if (e.exe.isEmpty() || exeFileName.isEmpty())
        return false;
    // Letter case is ignored for ASCII letters only, as the names are compared.
    const auto same = [](const QString& a, const QString& b) {
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i) {
            const QChar x = a[i], y = b[i];
            if (x == y)
                continue;
            if (x.unicode() > 127 || y.unicode() > 127 || x.toLower() != y.toLower())
                return false;
        }
        return true;
    };
    return same(QFileInfo(e.exe).fileName(), exeFileName) || same(e.exe, exeFileName);
}
} // namespace

int Tpatern::KillTask(const QString& exeFileName)
{
    int result = 0;
    for (const ProcessEntry& e : ownProcesses())
        if (matches(e, exeFileName))
            result = ::kill(pid_t(e.pid), SIGKILL) == 0 ? 1 : 0;
    return result;
}

bool Tpatern::processExists(const QString& exeFileName)
{
    // A look that changes nothing: any user's process, started by anyone, counts.
    for (const ProcessEntry& e : allProcesses())
        if (matches(e, exeFileName))
            return true;
    return false;
}

QString Tpatern::GetUserFromWindows()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    QByteArray buf(int(size > 0 ? size : 16384), '\0');
    passwd pw{};
    passwd* found = nullptr;
    const int rc = getpwuid_r(getuid(), &pw, buf.data(), size_t(buf.size()), &found);
    if (rc != 0 || !found)
        throw RuntimeError(QString::fromLocal8Bit(std::strerror(rc != 0 ? rc : ENOENT)));
    return QString::fromLocal8Bit(found->pw_name);
}
