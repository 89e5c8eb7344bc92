// FTP against a loopback server of the test (pyftpdlib): an upload into a folder, whether a
// file is there, and the failures (login, folder, server) ending the command without leaking
// the password.
#include "foundation/core/errors.h"
#include "foundation/main_window_link.h"
#include "foundation/upatern.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/test_env.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {
// The server takes its login from its environment and prints the port it listens on.
const char* const kServer = R"(
import os, sys, logging
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
logging.basicConfig(level=logging.WARNING, stream=sys.stderr)
a = DummyAuthorizer()
a.add_user(os.environ['FTP_USER'], os.environ['FTP_PASS'], os.environ['FTP_ROOT'], perm='elradfmw')
FTPHandler.authorizer = a
s = FTPServer(('127.0.0.1', 0), FTPHandler)
print(s.address[1], flush=True)
s.serve_forever()
)";
// The login the server reads from its environment and every call below passes; the failure test
// checks that this password never shows up in an error notice.
const QString kUser = u"uploader"_s;
const QString kPassword = u"s3cret-pass-7Q"_s;

// The main window's progress bar.
struct BarWindow final : MainWindowLink {
    QProgressBar bar;
    // Registering itself as main_window_link sends the upload's progress to this bar, which the
    // large-upload test reads afterwards; the destructor clears the link so it never points at a
    // window that has gone out of scope.
    BarWindow() { main_window_link = this; }
    ~BarWindow() override { main_window_link = nullptr; }
    QString developerKeyText() const override { return {}; }
    void setCounterCaption(const QString&, const QString&) override {}
    QProgressBar* progressBar() override { return &bar; }
};
} // namespace

class TestFtp : public QObject {
    Q_OBJECT
    std::unique_ptr<Tpatern> p;
    ScriptedUi* ui = nullptr;
    // root is the folder the server serves, and local holds the files the client uploads, so a
    // file uploaded from local is found afterwards under root.
    QTemporaryDir root;
    QTemporaryDir local;
    QProcess server;
    QString host;

private slots:
    void initTestCase()
    {
        p = std::make_unique<Tpatern>();
        ui = ScriptedUi::install(*p);
        // The nested folder must exist before the server starts, because uploads and lookups below
        // use in and in/deep.
        QVERIFY(QDir(root.path()).mkpath(u"in/deep"_s));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"FTP_USER"_s, kUser);
        env.insert(u"FTP_PASS"_s, kPassword);
        env.insert(u"FTP_ROOT"_s, root.path());
        server.setProcessEnvironment(env);
        // The system's Python, which the Debian package of the server library serves.
        const QString python = QFile::exists(u"/usr/bin/python3"_s) ? u"/usr/bin/python3"_s : u"python3"_s;
        server.start(python, {u"-c"_s, QString::fromUtf8(kServer)});
        QVERIFY(server.waitForStarted());
        // Waits up to 30 s for the port line or for the process to exit; if Python or the library
        // is missing, readLine yields nothing, toInt gives 0, and the check below fails and shows
        // the server's stderr.
        QTRY_VERIFY_WITH_TIMEOUT(server.canReadLine() || server.state() != QProcess::Running, 30000);
        const int port = server.readLine().trimmed().toInt();
        QVERIFY2(port > 0, server.readAllStandardError().constData());
        host = u"127.0.0.1:%1"_s.arg(port);
    }
    void cleanupTestCase()
    {
        // serve_forever never returns, so the server has to be killed.
        server.kill();
        server.waitForFinished();
    }
    // Runs before each test function, so notice counts start from zero.
    void init() { ui->clear(); }

    void uploadAndFind()
    {
        const QString file = local.filePath(u"invoices.zip"_s);
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 300000 bytes plus "end" make 300003 bytes; the byte-for-byte compare below fails if the
        // transfer is cut short or truncated.
        const QByteArray body = QByteArray(300000, 'z') + "end";
        f.write(body);
        f.close();
        // Checking that the file is absent first means a later true can only come from this
        // upload.
        QVERIFY(!p->www_fileexist(host, kUser, kPassword, u"/in/deep"_s, u"invoices.zip"_s));
        p->uploder(host, kUser, kPassword, u"in/deep"_s, file);
        QFile up(root.path() + u"/in/deep/invoices.zip"_s);
        QVERIFY(up.open(QIODevice::ReadOnly));
        QCOMPARE(up.readAll(), body);
        QCOMPARE(ui->notices.size(), 2);
        QCOMPARE(ui->notices[0].msg, u"درحال آپلود ..."_s);
        QCOMPARE(ui->notices[1].msg, u"بارگذاری انجام شد"_s);
        QCOMPARE(ui->notices[1].header, u"توجه"_s);
        QVERIFY(p->www_fileexist(host, kUser, kPassword, u"/in/deep"_s, u"invoices.zip"_s));
        // The folder matches with a leading slash and with a trailing slash, but the parent folder
        // "in" does not find the file.
        QVERIFY(p->www_fileexist(host, kUser, kPassword, u"in/deep/"_s, u"invoices.zip"_s));
        QVERIFY(!p->www_fileexist(host, kUser, kPassword, u"in"_s, u"invoices.zip"_s));
    }

    // Each progress step shown waits for the next window event; a step for every few
    // kilobytes the client reports made a 50 MB upload take minutes.
    void largeUploadAtTheBarsPace()
    {
        const QString file = local.filePath(u"large.bin"_s);
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 50 × 1024 × 1024 = 52428800 bytes, written as 50 blocks of 1 MiB.
        const qint64 size = 50LL * 1024 * 1024;
        const QByteArray block(1024 * 1024, 'L');
        for (qint64 i = 0; i < size / block.size(); ++i)
            f.write(block);
        f.close();
        BarWindow window;
        int waits = 0;
        // The dispatcher emits aboutToBlock each time the event loop is about to wait, so waits
        // counts the waits for window events during the upload.
        const auto counter = connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                                     this, [&waits] { ++waits; });
        p->uploder(host, kUser, kPassword, u"in"_s, file);
        disconnect(counter);
        QCOMPARE(QFileInfo(root.path() + u"/in/large.bin"_s).size(), size);
        // At most one step for each percentage the bar shows, and the last one is shown.
        QVERIFY2(waits <= 102, qPrintable(u"%1 waits for window events"_s.arg(waits)));
        QVERIFY2(window.bar.format().contains(u"100%"_s), qPrintable(window.bar.format()));
        // Deleting both copies keeps 50 MB from staying in the temporary folders.
        QFile::remove(file);
        QFile::remove(root.path() + u"/in/large.bin"_s);
    }

    void failuresEndTheCommand_data()
    {
        QTest::addColumn<QString>("hostText");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("folder");
        // An empty host text means the live test server is used.
        QTest::newRow("wrong password") << QString() << u"wrong-pass-9"_s << u"in"_s;
        QTest::newRow("no such folder") << QString() << kPassword << u"nowhere"_s;
        // Loopback port 1, where no server is expected to listen, so the connection itself fails.
        QTest::newRow("no server") << u"127.0.0.1:1"_s << kPassword << u"in"_s;
    }
    void failuresEndTheCommand()
    {
        QFETCH(QString, hostText);
        QFETCH(QString, password);
        QFETCH(QString, folder);
        const QString h = hostText.isEmpty() ? host : hostText;
        const QString file = local.filePath(u"small.txt"_s);
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        // Each failure ends the command with SilentAbort; the notices are cleared afterwards so
        // only the upload's own notices are counted.
        QVERIFY_THROWS_EXCEPTION(SilentAbort, p->www_fileexist(h, kUser, password, folder, u"small.txt"_s));
        ui->clear();
        QVERIFY_THROWS_EXCEPTION(SilentAbort, p->uploder(h, kUser, password, folder, file));
        QCOMPARE(ui->notices.size(), 2); // the start, then the client's error: no success
        QVERIFY(ui->notices[1].msg != u"بارگذاری انجام شد"_s);
        // The second notice must carry the client's error text, and it must not be the success
        // text.
        QVERIFY(!ui->notices[1].msg.isEmpty());
        QVERIFY(!ui->notices[1].msg.contains(password));
    }

    void refusedInput()
    {
        // A login inside the host text would travel in the address.
        QVERIFY_THROWS_EXCEPTION(RuntimeError,
                                 p->www_fileexist(kUser + u":"_s + kPassword + u"@"_s + host, kUser, kPassword,
                                                  u"in"_s, u"a"_s));
        // A local file that doesn't exist is refused with RuntimeError before any transfer, rather
        // than ending as a SilentAbort.
        QVERIFY_THROWS_EXCEPTION(RuntimeError, p->uploder(host, kUser, kPassword, u"in"_s, local.filePath(u"none"_s)));
    }
};

TAVRIX_TEST_MAIN(TestFtp)
#include "test_ftp.moc"
