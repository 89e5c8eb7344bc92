// Progress on the main window's bar, the pickers, the shell's opens, deleting by pattern and
// files in use.
#include "foundation/core/errors.h"
#include "foundation/main_window_link.h"
#include "foundation/upatern.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QProcess>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The part of the main window that the progress display uses: a real bar, shown.
struct BarWindow final : MainWindowLink {
    QProgressBar bar;
    BarWindow()
    {
        bar.setMaximum(100);
        bar.setFixedHeight(10);
        bar.setTextVisible(false);
        bar.resize(400, 10);
        bar.show();
        main_window_link = this;
    }
    ~BarWindow() override { main_window_link = nullptr; }
    QString developerKeyText() const override { return {}; }
    void setCounterCaption(const QString&, const QString&) override {}
    QProgressBar* progressBar() override { return &bar; }
    bool running() const { return bar.maximumHeight() == 30 && bar.isTextVisible(); }
    bool idle() const { return bar.maximumHeight() == 10 && !bar.isTextVisible(); }
};

struct RecordingLauncher final : Launcher {
    QList<QUrl>* urls;
    QStringList* programs;
    bool* opens;
    RecordingLauncher(QList<QUrl>* u, QStringList* p, bool* o) : urls(u), programs(p), opens(o) {}
    bool openUrl(const QUrl& url) override
    {
        *urls << url;
        return *opens;
    }
    bool startDetached(const QString& program, const QStringList& args) override
    {
        *programs << program + u'|' + args.join(u'|');
        return *opens;
    }
};

void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// A child process that holds `file` open (as its standard output) until it is killed.
std::unique_ptr<QProcess> holdOpen(const QString& file, const QString& seconds = u"30"_s)
{
    auto p = std::make_unique<QProcess>();
    p->setStandardOutputFile(file, QIODevice::Append);
    p->start(u"sleep"_s, {seconds});
    p->waitForStarted();
    return p;
}

} // namespace

class TestProgressFiles : public QObject {
    Q_OBJECT

    std::unique_ptr<Tpatern> p;
    ScriptedUi* ui = nullptr;
    QList<QUrl> urls;
    QStringList programs;
    bool opens = true; // whether the desktop has a program for what is opened
    QTemporaryDir tmp;

private slots:
    void initTestCase()
    {
        p = std::make_unique<Tpatern>();
        ui = ScriptedUi::install(*p);
        p->setLauncher(std::make_unique<RecordingLauncher>(&urls, &programs, &opens));
        QVERIFY(tmp.isValid());
    }
    void init()
    {
        ui->clear();
        urls.clear();
        programs.clear();
    }

    // --- progress ---
    void threeStepRun()
    {
        BarWindow w;
        p->prog_pos(0, 3, true, u"ارسال"_s);
        QVERIFY(w.running());
        QCOMPARE(w.bar.maximum(), 3);
        QCOMPARE(w.bar.value(), 1);
        QCOMPARE(w.bar.format(), u"{ 1 } ===> { 3 } ==> 33% ارسال"_s);
        // A step soon after the one before is drawn a moment later, together with any after it.
        p->prog_pos(1, 3, true, u"ارسال"_s);
        QTRY_COMPARE(w.bar.format(), u"{ 2 } ===> { 3 } ==> 66% ارسال"_s);
        QVERIFY(w.running());
        p->prog_pos(2, 3, true, u"ارسال"_s);
        QCOMPARE(w.bar.format(), u"{ 3 } ===> { 3 } ==> 100% ارسال"_s);
        QVERIFY(w.idle());
    }

    // Steps in quick succession process the window's events at the bar's pace, not at every
    // step (each processing paints what changed); the first and the last process them at once.
    void fastStepsProcessEventsAtThePace()
    {
        BarWindow w;
        int processed = 0;
        QTimer everyProcessing; // a zero timer fires once per processing of events
        everyProcessing.setInterval(0);
        connect(&everyProcessing, &QTimer::timeout, this, [&] { ++processed; });
        everyProcessing.start();
        constexpr int n = 200;
        QElapsedTimer took;
        took.start();
        for (int i = 0; i < n; ++i) {
            p->prog_pos(i, n, true, QString());
            if (i == 0)
                QCOMPARE(processed, 1);
        }
        const qint64 ms = took.elapsed();
        QVERIFY(w.idle());
        QVERIFY2(processed >= 2 && processed <= 2 + ms / 100,
                 qPrintable(u"%1 processings in %2 ms"_s.arg(processed).arg(ms)));
    }

    void oneStepRunStaysIdle()
    {
        BarWindow w;
        p->prog_pos(0, 1, false, QString());
        QVERIFY(w.idle());
        QCOMPARE(w.bar.maximum(), 100);
    }

    // A run that ended early leaves the bar running; the next run keeps the earlier maximum
    // but shows its own text, and ends the bar at its last step.
    void runEndedEarly()
    {
        BarWindow w;
        p->prog_pos(0, 10, true, u"a"_s);
        p->prog_pos(0, 4, true, u"b"_s);
        QTRY_COMPARE(w.bar.format(), u"{ 1 } ===> { 4 } ==> 25% b"_s);
        QCOMPARE(w.bar.maximum(), 10);
        p->prog_pos(3, 4, true, u"b"_s);
        QVERIFY(w.idle());
    }

    // Without a total the bar shows the count alone: no percentage, no division by zero.
    void unknownTotal_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::newRow("unknown") << qint64(-1);
        QTest::newRow("zero") << qint64(0);
    }
    void unknownTotal()
    {
        QFETCH(qint64, total);
        BarWindow w;
        p->prog_pos(4095, total, true, u" دانلود "_s);
        QVERIFY(w.running());
        QCOMPARE(w.bar.format(), u"{ 4096 }  دانلود "_s);
        QCOMPARE(w.bar.maximum(), 100);
    }

    // Totals past the bar's own range are shown in proportion.
    void largeTotal()
    {
        BarWindow w;
        const qint64 total = 6'000'000'000;
        p->prog_pos(2'999'999'999, total, true, QString());
        QCOMPARE(w.bar.format(), u"{ 3000000000 } ===> { 6000000000 } ==> 50% "_s);
        QVERIFY(qAbs(double(w.bar.value()) / w.bar.maximum() - 0.5) < 0.01);
    }

    void withoutMainWindow()
    {
        p->prog_pos(0, 3, false, u"x"_s); // nothing to show on, nothing fails
    }

    // --- pickers ---
    void folderPicker()
    {
        QCOMPARE(p->op_folder(), QString()); // cancelled: never "/" or another folder
        ui->folderAnswers = {u"/tmp/a"_s, u"/tmp/b/"_s};
        QCOMPARE(p->op_folder(), u"/tmp/a/"_s);
        QCOMPARE(p->op_folder(), u"/tmp/b/"_s);
    }

    void savePicker_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("result");
        QTest::newRow("extension added") << u"*.xlsx"_s << u"/tmp/list"_s << u"/tmp/list.xlsx"_s;
        QTest::newRow("added also when typed") << u"*.xlsx"_s << u"/tmp/list.xlsx"_s << u"/tmp/list.xlsx.xlsx"_s;
        QTest::newRow("every file: as typed") << u"*.*"_s << u"/tmp/list.txt"_s << u"/tmp/list.txt"_s;
        QTest::newRow("cancelled") << u"*.xlsx"_s << QString() << QString();
    }
    void savePicker()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, chosen);
        QFETCH(QString, result);
        ui->fileAnswers = {chosen};
        QCOMPARE(p->sd_file(pattern), result);
    }

    void openPicker()
    {
        ui->fileAnswers = {u"/tmp/in.xlsx"_s};
        QCOMPARE(p->op_file(u"*.xlsx"_s, QString()), u"/tmp/in.xlsx"_s);
        QCOMPARE(p->op_file(u"*.xlsx"_s, QString()), QString());
    }

    // --- shell ---
    void openFile()
    {
        const QString missing = tmp.filePath(u"missing.pdf"_s);
        QVERIFY_THROWS_EXCEPTION(SilentAbort, p->openfile(missing, QString()));
        QCOMPARE(ui->lastNotice(), u"فايل موجود نيست\r"_s + missing);
        QVERIFY_THROWS_EXCEPTION(SilentAbort, p->openfile(QString(), QString()));
        QVERIFY(urls.isEmpty() && programs.isEmpty());

        const QString doc = tmp.filePath(u"doc with blank.txt"_s);
        touch(doc);
        p->openfile(doc, QString());
        QCOMPARE(urls, QList<QUrl>{QUrl::fromLocalFile(doc)});
        // With parameters the file checked is the parameter, handed over as one argument.
        p->openfile(u"viewer"_s, doc);
        QCOMPARE(programs, QStringList{u"viewer|"_s + doc});
        QVERIFY_THROWS_EXCEPTION(SilentAbort, p->openfile(doc, missing));

        // No program for it (no desktop handler installed): the notice says where the file is.
        opens = false;
        const auto restore = qScopeGuard([this] { opens = true; });
        const QString opening = u"فایل باز نشد: برنامه ای برای باز کردن آن پیدا نشد. فایل در این مسیر است:\r"_s;
        p->openfile(doc, QString());
        QCOMPARE(ui->lastNotice(), opening + doc);
        p->openfile(u"viewer"_s, doc);
        QCOMPARE(ui->lastNotice(), opening + doc);
    }

    void openUrl_data()
    {
        QTest::addColumn<QString>("addr");
        QTest::addColumn<QString>("opened"); // empty: nothing is opened
        QTest::newRow("https") << u"https://www.belqor.ir/x?y=1"_s << u"https://www.belqor.ir/x?y=1"_s;
        QTest::newRow("http with blanks") << u"  http://127.0.0.1:8080/a "_s << u"http://127.0.0.1:8080/a"_s;
        QTest::newRow("bare host") << u"www.belqor.ir"_s << u"http://www.belqor.ir"_s;
        QTest::newRow("local file") << u"/etc/passwd"_s << u"file:///etc/passwd"_s;
        QTest::newRow("javascript") << u"javascript:alert(1)"_s << QString();
        QTest::newRow("mailto") << u"mailto:a@b.c"_s << QString();
        QTest::newRow("smb") << u"smb://server/share"_s << QString();
        QTest::newRow("empty") << u"  "_s << QString();
    }
    void openUrl()
    {
        QFETCH(QString, addr);
        QFETCH(QString, opened);
        p->open_url(addr);
        if (opened.isEmpty())
            QVERIFY(urls.isEmpty());
        else
            QCOMPARE(urls, QList<QUrl>{QUrl(opened)});
        QVERIFY(programs.isEmpty());
        QVERIFY(ui->notices.isEmpty());
    }

    void openExplorer()
    {
        const QString file = tmp.filePath(u"sub/report.fr3"_s);
        touch(file);
        p->open_explorer(u"/select,"_s + file);
        p->open_explorer(tmp.filePath(u"sub"_s));
        QCOMPARE(urls, (QList<QUrl>{QUrl::fromLocalFile(tmp.filePath(u"sub"_s)), QUrl::fromLocalFile(tmp.filePath(u"sub"_s))}));
        QVERIFY(programs.isEmpty());
    }

    // --- files ---
    void deleteByPattern()
    {
        QTemporaryDir root, outside;
        touch(root.filePath(u"a.txt"_s));
        touch(root.filePath(u"b.log"_s));
        touch(root.filePath(u"sub/c.txt"_s));
        touch(root.filePath(u"sub/deeper/noext"_s));
        touch(outside.filePath(u"keep.txt"_s));
        QVERIFY(QFile::link(outside.path(), root.filePath(u"linked"_s)));

        p->adelfiles(root.path(), u"*.txt"_s);
        QVERIFY(!QFile::exists(root.filePath(u"a.txt"_s)));
        QVERIFY(!QFile::exists(root.filePath(u"sub/c.txt"_s)));
        QVERIFY(QFile::exists(root.filePath(u"b.log"_s)));
        QVERIFY(QFile::exists(outside.filePath(u"keep.txt"_s))); // links to folders are not followed

        p->adelfiles(root.path(), u"*.*"_s);
        QVERIFY(!QFile::exists(root.filePath(u"b.log"_s)));
        QVERIFY(!QFile::exists(root.filePath(u"sub/deeper/noext"_s)));
        QVERIFY(QFileInfo(root.filePath(u"sub/deeper"_s)).isDir()); // folders stay
        QVERIFY(QFile::exists(outside.filePath(u"keep.txt"_s)));
        p->adelfiles(root.filePath(u"nowhere"_s), u"*.*"_s);
        QVERIFY(ui->notices.isEmpty());
    }

    void fileInUse()
    {
        const QString file = tmp.filePath(u"report.txt"_s);
        QVERIFY(!Tpatern::IsFileInUse(file)); // missing
        touch(file);
        QVERIFY(!Tpatern::IsFileInUse(file));
        {
            QFile held(file);
            QVERIFY(held.open(QIODevice::ReadOnly));
            QVERIFY(Tpatern::IsFileInUse(file));
        }
        QVERIFY(!Tpatern::IsFileInUse(file));
        auto child = holdOpen(file);
        QVERIFY(Tpatern::IsFileInUse(file));
        child->kill();
        child->waitForFinished();
        QVERIFY(!Tpatern::IsFileInUse(file));
    }

    void waitForFile()
    {
        p->file_use_wait(tmp.filePath(u"nothing-here"_s), 5); // returns at once
        const QString file = tmp.filePath(u"installer.bin"_s);
        touch(file);
        auto child = holdOpen(file, u"0.4"_s);
        p->file_use_wait(file, 0); // no attempt at all
        QVERIFY(Tpatern::IsFileInUse(file));
        p->file_use_wait(file, 10); // returns once the child lets go
        QVERIFY(!Tpatern::IsFileInUse(file));
        child->waitForFinished();
        QVERIFY(ui->notices.isEmpty());
    }
};

TAVRIX_TEST_MAIN(TestProgressFiles)
#include "test_progress_files.moc"
