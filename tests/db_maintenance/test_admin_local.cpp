// The administration services that stay on this computer: folder sizes, the clean-up of the
// program's own temporary folders, the program's regional formats, this computer's name and
// address, and the fixed commands in a terminal.
#include "foundation/core/app_paths.h"
#include "foundation/core/errors.h"
#include "foundation/registry.h"
#include "foundation/upatern.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHostAddress>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Sizes here are counted in units of 2^20 bytes.
constexpr qint64 kMB = 1048576;

// Resizing the freshly truncated file gives it exactly `bytes` bytes without writing any data. A
// failed QVERIFY leaves only this helper, and the calling test carries on.
void writeFile(const QString& path, qint64 bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(f.resize(bytes));
}

// Every file under `dir`, as paths relative to it.
QStringList filesUnder(const QString& dir)
{
    QStringList out;
    // Hidden files are listed as well, and the list is sorted so comparisons do not depend on
    // directory order.
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

// Records each start as program and arguments joined by '|' and never opens a URL. Only the
// terminal program can report failure, and only while terminalStarts is false.
struct RecordingLauncher final : Launcher {
    QStringList* started;
    bool terminalStarts = true;
    explicit RecordingLauncher(QStringList* s) : started(s) {}
    bool openUrl(const QUrl&) override { return false; }
    bool startDetached(const QString& program, const QStringList& args) override
    {
        *started << program + u'|' + args.join(u'|');
        return program != u"x-terminal-emulator"_s || terminalStarts;
    }
};

} // namespace

class TestAdminLocal : public QObject {
    Q_OBJECT
    std::unique_ptr<Tpatern> p;
    ScriptedUi* ui = nullptr;
    // `cache` stands for the user's cache folder, and `outside` holds the folder that a
    // temporary-folder link points to.
    QTemporaryDir cache, outside;
    QStringList started;
    // A plain pointer kept after ownership moves into `p`, so a test can still switch
    // terminalStarts.
    RecordingLauncher* launcher = nullptr;

    // One file in each of the program's temporary folders and one beside them.
    void fillTempFolders()
    {
        // The per-user folder holds 1048576 + 10 + 100 = 1048686 bytes, which the question rounds
        // down to "1 MB". keep.txt lies beside the temporary folders and must survive every
        // clean-up.
        writeFile(Tpatern::GetTempDirectory() + u"a.tmp"_s, kMB + 10);
        writeFile(Tpatern::GetTempDirectory() + u"sub/b.tmp"_s, 100);
        writeFile(Tpatern::tempdir() + u"c.txt"_s, 100);
        writeFile(app_paths::dataDir() + u"keep.txt"_s, 100);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(cache.isValid() && outside.isValid());
        // The per-user temporary folder lies under the user's cache folder: a private one here.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
        p = std::make_unique<Tpatern>();
        ui = ScriptedUi::install(*p);
        auto l = std::make_unique<RecordingLauncher>(&started);
        launcher = l.get();
        p->setLauncher(std::move(l));
        // The registry key that regionalFormats writes its stored separator under.
        p->reg_addr = u"software\\belqor"_s;
    }
    // Each test starts with no scripted answers or records and with both temporary folders gone.
    void init()
    {
        ui->clear();
        started.clear();
        for (const QString& dir : {Tpatern::GetTempDirectory(), Tpatern::tempdir()})
            QDir(dir).removeRecursively();
    }

    void tempDirectoryIsOursAndPrivate()
    {
        const QString dir = Tpatern::GetTempDirectory();
        QVERIFY(dir.endsWith(u'/'));
        QVERIFY2(dir.startsWith(cache.path() + u'/'), qPrintable(dir));
        QVERIFY(QFileInfo(dir).isDir());
        // No group or other permission bits may be set, which means owner-only access.
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        QVERIFY(!(QFile::permissions(dir) & others));
    }

    void dirSize_data()
    {
        QTest::addColumn<bool>("subdir");
        QTest::addColumn<qint64>("mb");
        QTest::newRow("with subfolders") << true << qint64(5);
        QTest::newRow("the folder alone") << false << qint64(3);
    }
    // 3 MB and a few bytes in the folder, 2 MB in a subfolder, and a ".hidden" folder that is
    // not entered; the total is rounded down.
    void dirSize()
    {
        QFETCH(bool, subdir);
        QFETCH(qint64, mb);
        QTemporaryDir d;
        writeFile(d.filePath(u"one.bin"_s), kMB);
        writeFile(d.filePath(u"two.bin"_s), 2 * kMB + 500);
        writeFile(d.filePath(u"sub/deeper/two.bin"_s), 2 * kMB);
        writeFile(d.filePath(u".hidden/four.bin"_s), 4 * kMB);
        QCOMPARE(Tpatern::GetDirSize(d.path(), subdir), mb);
        QCOMPARE(Tpatern::GetDirSize(d.path() + u'/', subdir), mb);
    }

    void freeTempByLimit_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("cleans");
        // A zero or negative limit cleans unconditionally. A limit of 1 is reached by the 1 MB
        // folder, while 500 is not.
        QTest::newRow("no limit") << 0 << true;
        QTest::newRow("a negative limit") << -1 << true;
        QTest::newRow("limit at the size") << 1 << true;
        QTest::newRow("limit above the size") << 500 << false;
    }
    // The files of both temporary folders go (their folders stay); nothing beside them does.
    void freeTempByLimit()
    {
        QFETCH(int, limit);
        QFETCH(bool, cleans);
        fillTempFolders();
        // The first argument is false, so no question is asked; freeTempAsks passes true and gets
        // one.
        p->free_temp(false, true, true, limit);
        QCOMPARE(filesUnder(Tpatern::GetTempDirectory()), cleans ? QStringList() : QStringList({u"a.tmp"_s, u"sub/b.tmp"_s}));
        QCOMPARE(filesUnder(Tpatern::tempdir()), cleans ? QStringList() : QStringList({u"c.txt"_s}));
        // Only files are removed; subfolders stay in place.
        QVERIFY(QFileInfo(Tpatern::GetTempDirectory() + u"sub"_s).isDir());
        QVERIFY(QFileInfo::exists(app_paths::dataDir() + u"keep.txt"_s));
        QVERIFY(ui->questions.isEmpty());
        QVERIFY(started.isEmpty()); // no system clean-up program is started
    }

    void freeTempAsks_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    // The question shows the folder and its size rounded down. A "no" answer raises SilentAbort
    // and leaves both folders full.
    void freeTempAsks()
    {
        QFETCH(bool, yes);
        fillTempFolders();
        ui->answers = {yes};
        if (yes)
            p->free_temp(true, false, false, 0);
        else
            QVERIFY_THROWS_EXCEPTION(SilentAbort, p->free_temp(true, false, false, 0));
        QCOMPARE(ui->questions, QStringList({u"آیا بهینه سازی ویندوز انجام شود؟\r"_s + Tpatern::GetTempDirectory() +
                                             u"  1 MB"_s}));
        QCOMPARE(filesUnder(Tpatern::GetTempDirectory()).isEmpty(), yes);
        QCOMPARE(filesUnder(Tpatern::tempdir()).isEmpty(), yes);
    }

    void freeTempRefusesAFolderNotOurs_data()
    {
        QTest::addColumn<bool>("perUser");
        QTest::newRow("per-user temporary folder") << true;
        QTest::newRow("program's temp folder") << false;
    }
    // A temporary folder that is a link to another folder is refused before anything is
    // touched: the files it leads to stay, and so do those of the other folder.
    void freeTempRefusesAFolderNotOurs()
    {
        QFETCH(bool, perUser);
        fillTempFolders();
        const QString victim = outside.filePath(u"victim"_s);
        writeFile(victim + u"/precious.txt"_s, 100);
        const QString link = perUser ? Tpatern::GetTempDirectory() : Tpatern::tempdir();
        const QString other = perUser ? Tpatern::tempdir() : Tpatern::GetTempDirectory();
        QDir(link).removeRecursively();
        // The path loses its trailing '/' so the link itself takes the folder's place. The guard
        // removes the link again at the end of the test.
        QVERIFY(QFile::link(victim, link.chopped(1)));
        const auto restore = qScopeGuard([&] { QFile::remove(link.chopped(1)); });

        QVERIFY_THROWS_EXCEPTION(SilentAbort, p->free_temp(false, false, false, 0));
        QCOMPARE(ui->lastNotice(), u"این پوشه، پوشه موقت برنامه نیست و پاک نشد:\r"_s + link);
        QCOMPARE(filesUnder(victim), QStringList({u"precious.txt"_s}));
        // The other folder keeps its files, so the check comes before anything in either folder is
        // deleted.
        QVERIFY(!filesUnder(other).isEmpty());
    }

    void regionalFormats_data()
    {
        // An absent or blank stored value falls back to '/'. A longer text is trimmed, and its
        // first character is used.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QChar>("decimal");
        QTest::newRow("absent") << QString() << QChar(u'/');
        QTest::newRow("blanks") << u"  "_s << QChar(u'/');
        QTest::newRow("comma") << u","_s << QChar(u',');
        QTest::newRow("longer text, blanks around") << u" .x "_s << QChar(u'.');
    }
    void regionalFormats()
    {
        QFETCH(QString, stored);
        QFETCH(QChar, decimal);
        QVERIFY(registry::write(p->reg_addr, u"decimalseprator"_s, stored));
        // The formats are cleared first, so `set` being true shows that datetimestyleset filled
        // them.
        p->formats = {};
        p->datetimestyleset(true);
        const Tpatern::RegionalFormats& f = p->formats;
        QVERIFY(f.set);
        QCOMPARE(f.decimalSeparator, decimal);
        QCOMPARE(f.shortDate, u"yyyy/MM/dd"_s);
        QCOMPARE(f.longDate, u"yyyy/MM/dd"_s);
        QCOMPARE(f.shortTime, u"HH:mm"_s);
        QCOMPARE(f.longTime, u"HH:mm:ss"_s);
        QCOMPARE(f.dateSeparator, QChar(u'/'));
        QCOMPARE(f.timeSeparator, QChar(u':'));
        // U+060C is the Arabic comma.
        QCOMPARE(f.thousandSeparator, QChar(0x060C));
        QVERIFY(f.currency.isEmpty());
        QCOMPARE(f.currencyDecimals, 0);
        // Exactly one notice follows each setting of the formats.
        QCOMPARE(ui->notices.size(), 1);
        QCOMPARE(ui->notices.first().header, u"توجه"_s);
        QCOMPARE(ui->notices.first().msg, u"تنظیمات Regional Format Settings \rانجام شد"_s);
    }

    void computerNameAndAddress()
    {
        QFile f(u"/proc/sys/kernel/hostname"_s);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString host = QString::fromUtf8(f.readAll()).trimmed();
        // The name must match the kernel's hostname, with a fixed placeholder when that is empty.
        QCOMPARE(Tpatern::GetComputerNetName(), host.isEmpty() ? u"نامشخص"_s : host);

        const QString ip = Tpatern::get_ip();
        // An empty address is accepted. Otherwise it must be IPv4 and round-trip through
        // QHostAddress unchanged, so no leading zeros or extra text.
        if (!ip.isEmpty()) {
            QHostAddress a;
            QVERIFY2(a.setAddress(ip) && a.protocol() == QAbstractSocket::IPv4Protocol, qPrintable(ip));
            QCOMPARE(a.toString(), ip); // dotted text
        }
    }

    // Only a command of the fixed table, in a terminal, or without one when none starts.
    void commandInATerminal()
    {
        const QString text = Tpatern::systemCommandText(Tpatern::SystemCommand::Disks);
        QCOMPARE(text, u"lsblk -d -o MODEL,SERIAL,SIZE,ROTA"_s);
        p->cmd_exe(Tpatern::SystemCommand::Disks);
        QCOMPARE(started, QStringList({u"x-terminal-emulator|-e|sh|-c|"_s + text}));

        started.clear();
        launcher->terminalStarts = false;
        // With the terminal refused, the same command runs through sh directly, so both starts are
        // recorded in order.
        p->cmd_exe(Tpatern::SystemCommand::Memory);
        const QString mem = Tpatern::systemCommandText(Tpatern::SystemCommand::Memory);
        QCOMPARE(started, QStringList({u"x-terminal-emulator|-e|sh|-c|"_s + mem, u"sh|-c|"_s + mem}));
        launcher->terminalStarts = true;
    }
};

TAVRIX_TEST_MAIN(TestAdminLocal)
#include "test_admin_local.moc"
