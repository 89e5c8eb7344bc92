// Downloads from a small HTTP server on 127.0.0.1: a whole answer, an error page, a truncated
// answer, an answer of unknown size, and the progress they show on the main window's bar; a
// trickling answer past its deadline, answers past their size bound, and a body on disk while
// it still arrives.
#include "foundation/core/errors.h"
#include "foundation/main_window_link.h"
#include "foundation/upatern.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/local_http.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

using local_http::LocalHttp;
using local_http::ok;
using local_http::Pace;

const Tpatern::DownloadBound kRoomy{16LL << 20, 60000};

// The bar of the main window, recording every text it shows as it is painted.
struct BarWindow final : MainWindowLink, QObject {
    QProgressBar bar;
    QStringList shown;
    bool exposed = false;
    BarWindow()
    {
        bar.setFixedHeight(10);
        bar.setTextVisible(false);
        bar.resize(400, 10);
        bar.installEventFilter(this);
        bar.show();
        exposed = QTest::qWaitForWindowExposed(&bar);
        main_window_link = this;
    }
    ~BarWindow() override { main_window_link = nullptr; }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && bar.isTextVisible() && (shown.isEmpty() || shown.last() != bar.format()))
            shown << bar.format();
        return false;
    }
    QString developerKeyText() const override { return {}; }
    void setCounterCaption(const QString&, const QString&) override {}
    QProgressBar* progressBar() override { return &bar; }
};

QByteArray readAll(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The size of the largest file under `dir` that this process holds open, named or not yet.
qint64 openFileBytesUnder(const QString& dir)
{
    const QString root = QDir(dir).canonicalPath() + u'/';
    const QDir fds(u"/proc/self/fd"_s);
    qint64 most = 0;
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        if (QFile::symLinkTarget(fds.filePath(fd)).startsWith(root))
            most = qMax(most, QFileInfo(fds.filePath(fd)).size());
    return most;
}

} // namespace

class TestDownload : public QObject {
    Q_OBJECT

    std::unique_ptr<Tpatern> p;
    ScriptedUi* ui = nullptr;
    LocalHttp http;
    QTemporaryDir tmp;
    QByteArray big;

    QString target() const { return tmp.filePath(u"payam.txt"_s); }
    void putOld()
    {
        QFile f(target());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old message");
    }

private slots:
    void initTestCase()
    {
        p = std::make_unique<Tpatern>();
        ui = ScriptedUi::install(*p);
        big.fill('z', 300000);
        http.answers.insert("/payam.txt", ok("سلام"_ba));
        http.answers.insert("/big.bin", ok(big));
        http.answers.insert("/unknown.bin", ok(big, false));
        const QByteArray page = "<html>not found here</html>";
        http.answers.insert("/error.html", "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: " +
                                               QByteArray::number(page.size()) + "\r\nConnection: close\r\n\r\n" + page);
        http.answers.insert("/server-error", "HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\nContent-Length: 5\r\n\r\noops!");
        http.answers.insert("/truncated.bin", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n" +
                                                  QByteArray(100, 'y'));
        http.answers.insert("/moved", "HTTP/1.1 302 Found\r\nLocation: /payam.txt\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        // A byte every 100 ms: each gap is short, the whole takes 6 seconds.
        http.answers.insert("/trickle.txt", ok(QByteArray(60, 't')));
        http.paces.insert("/trickle.txt", Pace{1, 100});
        const QByteArray tooMuch(3 << 20, 'm');
        http.answers.insert("/too-much.bin", ok(tooMuch));
        http.answers.insert("/too-much-unknown.bin", ok(tooMuch, false));
        http.answers.insert("/at-the-bound.bin", ok(QByteArray(1 << 20, 'b'), false));
        for (const char* path : {"/too-much.bin", "/too-much-unknown.bin", "/at-the-bound.bin"})
            http.paces.insert(path, Pace{64 << 10, 20});
        http.answers.insert("/arriving.bin", ok(QByteArray(1 << 20, 'a')));
        http.paces.insert("/arriving.bin", Pace{64 << 10, 50});
    }
    void init() { ui->clear(); }

    void replacesTheOldFile()
    {
        putOld();
        p->dl_file(p->httper, http.url(u"/payam.txt"_s), target(), true, kRoomy);
        QCOMPARE(readAll(target()), "سلام"_ba);
        QVERIFY(ui->notices.isEmpty());
        const QByteArray req = http.requests.last();
        QVERIFY(req.contains("User-Agent: Mozilla/4.0 (compatible; Clever Internet Suite)"));
        QVERIFY(!req.contains("Cookie"));
    }

    void followsRedirects()
    {
        p->dl_file(p->httper, http.url(u"/moved"_s), target(), true, kRoomy);
        QCOMPARE(readAll(target()), "سلام"_ba);
    }

    // A failed download leaves no file: neither the old one nor what the server answered.
    void failures_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("inMessage");
        QTest::newRow("404 with an error page") << u"/error.html"_s << u"Not Found"_s;
        QTest::newRow("500") << u"/server-error"_s << u"Internal Server Error"_s;
        QTest::newRow("truncated answer") << u"/truncated.bin"_s << QString();
        QTest::newRow("nobody listening") << u"http://127.0.0.1:1/x"_s << QString();
        QTest::newRow("not http") << u"ftp://127.0.0.1/x"_s << u"ftp://127.0.0.1/x"_s;
    }
    void failures()
    {
        QFETCH(QString, url);
        QFETCH(QString, inMessage);
        const QString full = url.startsWith(u'/') ? http.url(url) : url;

        putOld();
        p->dl_file(p->httper, full, target(), false, kRoomy); // silent
        QVERIFY(!QFile::exists(target()));
        QVERIFY(ui->notices.isEmpty());

        putOld();
        QVERIFY_THROWS_EXCEPTION(SilentAbort, p->dl_file(p->httper, full, target(), true, kRoomy));
        QVERIFY(!QFile::exists(target()));
        QCOMPARE(ui->notices.size(), 1);
        QVERIFY2(!ui->lastNotice().trimmed().isEmpty(), "a failure always says why");
        QVERIFY2(ui->lastNotice().contains(inMessage), qPrintable(ui->lastNotice()));
        QVERIFY(!ui->lastNotice().contains(u"not found here"_s)); // the error page is not shown either
        QCOMPARE(p->LAST_EROR, ui->lastNotice());
        QVERIFY(QDir(tmp.path()).entryList(QDir::Files).isEmpty()); // no temporary leftovers
    }

    // One deadline holds for the whole download: a server that trickles, each byte well within
    // any idle time-out, is cut off at it, and the caller goes on without a file.
    void oneDeadlineForTheWhole()
    {
        const Tpatern::DownloadBound bound{1 << 20, 1500};
        putOld();
        const qint64 sentBefore = http.sent;
        QVERIFY_THROWS_EXCEPTION(SilentAbort, p->dl_file(p->httper, http.url(u"/trickle.txt"_s), target(), true, bound));
        QVERIFY(!QFile::exists(target()));
        QVERIFY2(ui->lastNotice().contains(u"1.5 ثانیه"_s) && ui->lastNotice().contains(u"/trickle.txt"_s),
                 qPrintable(ui->lastNotice()));
        QVERIFY(QDir(tmp.path()).entryList(QDir::Files).isEmpty());
        QTest::qWait(300);
        QVERIFY2(http.sent - sentBefore < ok(QByteArray(60, 't')).size(), "the client hung up before the end");
    }

    // Each kind of file has a size bound: an answer past it is refused whether it announces
    // its length or not, and no more of it is taken than the bound.
    void sizeBound_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("refused");
        QTest::newRow("announced past the bound") << u"/too-much.bin"_s << true;
        QTest::newRow("unannounced past the bound") << u"/too-much-unknown.bin"_s << true;
        QTest::newRow("unannounced at the bound") << u"/at-the-bound.bin"_s << false;
    }
    void sizeBound()
    {
        QFETCH(QString, url);
        QFETCH(bool, refused);
        const Tpatern::DownloadBound bound{1 << 20, 60000};
        putOld();
        const qint64 sentBefore = http.sent;
        p->dl_file(p->httper, http.url(url), target(), false, bound);
        QCOMPARE(QFile::exists(target()), !refused);
        if (!refused) {
            QCOMPARE(readAll(target()), QByteArray(1 << 20, 'b'));
            return;
        }
        QVERIFY_THROWS_EXCEPTION(SilentAbort, p->dl_file(p->httper, http.url(url), target(), true, bound));
        QVERIFY2(ui->lastNotice().contains(u"1048576 بایت"_s) && ui->lastNotice().contains(url),
                 qPrintable(ui->lastNotice()));
        QVERIFY(!QFile::exists(target()));
        QVERIFY(QDir(tmp.path()).entryList(QDir::Files).isEmpty());
        QTest::qWait(300);
        QVERIFY2(http.sent - sentBefore < 2 * (3 << 20), "the client hung up before the end");
    }

    // The body goes to disk as it arrives, never whole into memory first.
    void writtenAsItArrives()
    {
        qint64 seen = 0;
        QTimer sample;
        connect(&sample, &QTimer::timeout, this, [&] { seen = qMax(seen, openFileBytesUnder(tmp.path())); });
        sample.start(30);
        p->dl_file(p->httper, http.url(u"/arriving.bin"_s), target(), true, kRoomy);
        sample.stop();
        QCOMPARE(readAll(target()), QByteArray(1 << 20, 'a'));
        QVERIFY2(seen > 0 && seen < (1 << 20), qPrintable(QString::number(seen)));
    }

    void progressOfAKnownSize()
    {
        BarWindow w;
        QVERIFY(w.exposed);
        p->dl_file(p->httper, http.url(u"/big.bin"_s), target(), true, kRoomy);
        QCOMPARE(readAll(target()), big);
        QVERIFY2(w.shown.size() >= 2, qPrintable(w.shown.join(u'\n')));
        static const QRegularExpression step(u"^\\{ (\\d+) \\} ===> \\{ 300000 \\} ==> (\\d+)% \\s*دانلود $"_s);
        for (const QString& t : std::as_const(w.shown))
            QVERIFY2(step.match(t).hasMatch(), qPrintable(t));
        // The last event passes the total as the step done, so the text reads one past it and
        // the bar keeps running until the next run ends.
        QCOMPARE(w.shown.last(), u"{ 300001 } ===> { 300000 } ==> 100%  دانلود "_s);
        QCOMPARE(w.bar.maximumHeight(), 30);
    }

    void progressOfAnUnknownSize()
    {
        BarWindow w;
        QVERIFY(w.exposed);
        p->dl_file(p->httper, http.url(u"/unknown.bin"_s), target(), true, kRoomy);
        QCOMPARE(readAll(target()), big);
        // While the size is unknown the bar shows the bytes received; when the answer is
        // complete the client reports its size with the last step.
        QVERIFY2(w.shown.size() >= 2, qPrintable(w.shown.join(u'\n')));
        static const QRegularExpression bytes(u"^\\{ (\\d+) \\}  دانلود $"_s);
        for (qsizetype i = 0; i + 1 < w.shown.size(); ++i)
            QVERIFY2(bytes.match(w.shown[i]).hasMatch(), qPrintable(w.shown[i]));
        QCOMPARE(w.shown.last(), u"{ 300001 } ===> { 300000 } ==> 100%  دانلود "_s);
    }
};

TAVRIX_TEST_MAIN(TestDownload)
#include "test_download.moc"
