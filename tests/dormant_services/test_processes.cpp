// Processes by executable name: one the test started is found and ended whatever the letter
// case of its name; one it did not start (its own session, not a child) is seen but left alone.
#include "foundation/upatern.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace Qt::StringLiterals;

class TestProcesses : public QObject {
    Q_OBJECT
    std::unique_ptr<Tpatern> p;
    QTemporaryDir tmp;

    // A copy of sleep under a name of the test's own.
    QString sleeper(const QString& name)
    {
        const QString path = tmp.filePath(name);
        if (!QFile::exists(path))
            QFile::copy(u"/bin/sleep"_s, path);
        return path;
    }
    // The processes running the file, by /proc (0 when none).
    static qint64 pidRunning(const QString& path)
    {
        for (const QString& pid : QDir(u"/proc"_s).entryList({u"[0-9]*"_s}, QDir::Dirs))
            if (QFile::symLinkTarget(u"/proc/"_s + pid + u"/exe"_s) == path)
                return pid.toLongLong();
        return 0;
    }

private slots:
    void initTestCase()
    {
        p = std::make_unique<Tpatern>();
        ScriptedUi::install(*p);
    }

    void endsItsOwnProcessByName_data()
    {
        QTest::addColumn<QString>("asked"); // %1: the file's full path
        QTest::newRow("name in capitals") << u"TAVRIXSLEEPER"_s;
        QTest::newRow("name as it is") << u"tavrixsleeper"_s;
        QTest::newRow("full path") << u"%1"_s;
    }
    void endsItsOwnProcessByName()
    {
        QFETCH(QString, asked);
        const QString path = sleeper(u"tavrixsleeper"_s);
        if (asked.contains(u"%1"_s))
            asked = asked.arg(path);
        QProcess child;
        child.start(path, {u"60"_s});
        QVERIFY(child.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(pidRunning(path) == child.processId(), 10000);
        QVERIFY(p->processExists(asked));
        QVERIFY(!p->processExists(u"tavrixsleepe"_s)); // a whole name, not a part
        QCOMPARE(p->KillTask(asked), 1);
        QVERIFY(child.waitForFinished(20000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QTRY_VERIFY_WITH_TIMEOUT(!p->processExists(asked), 10000);
        QCOMPARE(p->KillTask(asked), 0); // nothing left to end
    }

    void seesOthersButLeavesThemAlone()
    {
        // setsid -f: a process of its own session whose parent is gone, so not one of ours.
        const QString path = sleeper(u"tavrixstranger"_s);
        QVERIFY(QProcess::startDetached(u"setsid"_s, {u"-f"_s, path, u"120"_s}));
        QTRY_VERIFY_WITH_TIMEOUT(pidRunning(path) != 0, 10000);
        const qint64 pid = pidRunning(path);
        QVERIFY(p->processExists(u"tavrixstranger"_s));
        QVERIFY(p->processExists(u"TAVRIXSTRANGER"_s));
        QVERIFY(p->processExists(path));
        QCOMPARE(p->KillTask(u"tavrixstranger"_s), 0);
        QCOMPARE(p->KillTask(path), 0);
        QVERIFY(QFile::exists(u"/proc/%1"_s.arg(pid)));
        QCOMPARE(pidRunning(path), pid);
        ::kill(pid_t(pid), SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(pidRunning(path) == 0, 10000);
    }

    void loginUser()
    {
        QProcess id;
        id.start(u"id"_s, {u"-un"_s});
        QVERIFY(id.waitForFinished(10000));
        QCOMPARE(p->GetUserFromWindows(), QString::fromLocal8Bit(id.readAllStandardOutput()).trimmed());
    }
};

TAVRIX_TEST_MAIN(TestProcesses)
#include "test_processes.moc"
