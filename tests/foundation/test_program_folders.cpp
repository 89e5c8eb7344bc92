// The program's folders and the files it keeps there: the home folder ($TAVRIX_HOME, else the
// per-user data folder, never the executable's), the installation files it gets from what
// the installation ships, owner-only modes of what it writes, and a process that leaves no
// core dump.
#include "foundation/app_style.h"
#include "foundation/core/app_paths.h"
#include "foundation/core/install_settings.h"
#include "foundation/core/process_setup.h"
#include "foundation/registry.h"
#include "foundation/upatern.h"
#include "tests/support/fake_authority_process.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QSaveFile>
#include <QSettings>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

int modeOf(const QString& path)
{
    struct stat st {};
    if (stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 0777);
}

bool writeFile(const QString& path, const QByteArray& bytes, int mode)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    return chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Sets TAVRIX_HOME for one scope and puts the old value back.
struct HomeAt {
    QByteArray old = qgetenv("TAVRIX_HOME");
    bool wasSet = qEnvironmentVariableIsSet("TAVRIX_HOME");
    explicit HomeAt(const QString& home) { qputenv("TAVRIX_HOME", QFile::encodeName(home)); }
    HomeAt(std::nullptr_t) { qunsetenv("TAVRIX_HOME"); }
    ~HomeAt()
    {
        if (wasSet)
            qputenv("TAVRIX_HOME", old);
        else
            qunsetenv("TAVRIX_HOME");
    }
};

} // namespace

class TestProgramFolders : public QObject {
    Q_OBJECT
    QTemporaryDir scratch;

private slots:
    void initTestCase()
    {
        QVERIFY(scratch.isValid());
        app_style::apply(*qobject_cast<QApplication*>(QCoreApplication::instance()));
        // A typical login's mask, so the modes below come from the program and not the shell.
        umask(022);
    }

    void homeFolder_data()
    {
        QTest::addColumn<int>("kind"); // 0: TAVRIX_HOME names a folder, 1: set but empty, 2: unset
        QTest::newRow("TAVRIX_HOME wins") << 0;
        QTest::newRow("empty TAVRIX_HOME is unset") << 1;
        QTest::newRow("per-user data folder") << 2;
    }
    void homeFolder()
    {
        QFETCH(int, kind);
        const QString named = scratch.path() + u"/home-named/sub"_s;
        const QString perUser = qEnvironmentVariable("XDG_DATA_HOME") + u"/belqor/tavrix/"_s;
        std::unique_ptr<HomeAt> home = kind == 0   ? std::make_unique<HomeAt>(named)
                                       : kind == 1 ? std::make_unique<HomeAt>(QString())
                                                   : std::make_unique<HomeAt>(nullptr);
        const QString expected = kind == 0 ? named + u'/' : perUser;
        QCOMPARE(app_paths::appDir(), expected);
        QVERIFY(QFileInfo(expected).isDir());
        QCOMPARE(app_paths::dataDir(), expected + u"data/"_s);
        QCOMPARE(InstallSettings::defaultFile(), expected + u"data/settings.ini"_s);
        // The test's executable folder is writable: it is still not the program's home.
        QVERIFY(!app_paths::appDir().startsWith(QCoreApplication::applicationDirPath()));
    }

    void dataFolderGetsTheShippedFiles()
    {
        const QString shipped = scratch.path() + u"/shipped/"_s, home = scratch.path() + u"/fresh-home"_s;
        QVERIFY(writeFile(shipped + u"settings.ini"_s,
                          contents(test_env::sourceDir() + u"/app/data/settings.ini"_s), 0644));
        QVERIFY(writeFile(shipped + u"farsi.qm"_s, "qm one", 0644));
        HomeAt at(home);
        const QString data = app_paths::dataDir();

        QCOMPARE(process_setup::provideDataFolder(shipped), QString());
        QCOMPARE(contents(data + u"settings.ini"_s), contents(shipped + u"settings.ini"_s));
        QString error;
        QCOMPARE(InstallSettings::load(InstallSettings::defaultFile(), &error).defaultUser, u"parvel"_s);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(contents(data + u"farsi.qm"_s), QByteArray("qm one"));
        QCOMPARE(modeOf(data), 0700);
        QCOMPARE(modeOf(data + u"settings.ini"_s), 0600);
        QCOMPARE(modeOf(data + u"farsi.qm"_s), 0600);
        QCOMPARE(modeOf(app_paths::tempDir()), 0700);

        // The user's own settings stay; a new translation replaces the old; what an earlier
        // version left open to others is closed.
        QVERIFY(writeFile(data + u"settings.ini"_s, "[login]\ndefault_user=mine\n", 0644));
        QVERIFY(writeFile(shipped + u"farsi.qm"_s, "qm two", 0644));
        QVERIFY(chmod(QFile::encodeName(data).constData(), 0755) == 0);
        QVERIFY(chmod(QFile::encodeName(app_paths::tempDir()).constData(), 0755) == 0);
        QCOMPARE(process_setup::provideDataFolder(shipped), QString());
        QCOMPARE(contents(data + u"settings.ini"_s), QByteArray("[login]\ndefault_user=mine\n"));
        QCOMPARE(contents(data + u"farsi.qm"_s), QByteArray("qm two"));
        QCOMPARE(modeOf(data), 0700);
        QCOMPARE(modeOf(data + u"settings.ini"_s), 0600);
        QCOMPARE(modeOf(app_paths::tempDir()), 0700);

        // A link in the temporary folder's place never opens the folder it points to.
        {
            HomeAt linked(scratch.path() + u"/linked-home"_s);
            const QString other = scratch.path() + u"/someone-elses"_s;
            QVERIFY(QDir().mkpath(other));
            QVERIFY(chmod(QFile::encodeName(other).constData(), 0755) == 0);
            QVERIFY(QFile::link(other, app_paths::appDir() + u"temp"_s));
            app_paths::tempDir();
            QCOMPARE(modeOf(other), 0755);
        }

        // Nothing shipped and no settings yet: the user is told which file is missing.
        HomeAt empty(scratch.path() + u"/empty-home"_s);
        const QString problem = process_setup::provideDataFolder(scratch.path() + u"/nothing/"_s);
        QVERIFY2(problem.contains(app_paths::dataDir() + u"settings.ini"_s), qPrintable(problem));
    }

    // Runs after the start-up code of the program has hardened this process.
    void processLeavesNoCoreDump()
    {
        QVERIFY(process_setup::harden());
        QCOMPARE(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
        rlimit core{};
        QCOMPARE(getrlimit(RLIMIT_CORE, &core), 0);
        QCOMPARE(core.rlim_cur, rlim_t(0));
        QCOMPARE(core.rlim_max, rlim_t(0));
        const mode_t mask = umask(077);
        QCOMPARE(int(mask), 077);
    }

    void filesWrittenAreTheOwnersAlone()
    {
        process_setup::harden();
        HomeAt at(scratch.path() + u"/written-home"_s);
        const QString data = app_paths::dataDir();
        QDir().mkpath(data);

        // Layouts: a new file, and one an earlier version wrote open to others.
        Tpatern p;
        ScriptedUi* ui = ScriptedUi::install(p);
        Q_UNUSED(ui)
        p.USER_ID = u"0"_s;
        QStandardItemModel model(1, 2);
        QTreeView tree;
        tree.setModel(&model);
        p.iniact(u"fm_tree"_s, u"fm_tree"_s, &tree, u"save"_s, u"tree"_s);
        const QString layout = p.f_say_ininame(u"fm_tree"_s, u"tree"_s);
        QVERIFY(QFileInfo::exists(layout));
        QCOMPARE(modeOf(layout), 0600);
        QCOMPARE(modeOf(QFileInfo(layout).absolutePath()), 0700);
        QVERIFY(chmod(QFile::encodeName(layout).constData(), 0644) == 0);
        p.iniact(u"fm_tree"_s, u"fm_tree"_s, &tree, u"save"_s, u"tree"_s);
        QCOMPARE(modeOf(layout), 0600);

        // Per-user settings with the protected login, also when the file was open before.
        const QString conf = QSettings(QSettings::NativeFormat, QSettings::UserScope, u"belqor"_s, u"tavrix"_s).fileName();
        QVERIFY(writeFile(conf, "[software]\n", 0644));
        QVERIFY(chmod(QFile::encodeName(QFileInfo(conf).absolutePath()).constData(), 0755) == 0);
        QVERIFY(registry::writeProtected(u"software\\belqor"_s, u"sql_p"_s, u"pw"_s));
        QCOMPARE(modeOf(conf), 0600);
        QCOMPARE(modeOf(QFileInfo(conf).absolutePath()), 0700);

        // Working files.
        const QString work = p.tempdir() + u"answer.json"_s;
        QSaveFile f(work);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("{}") == 2 && f.commit());
        QCOMPARE(modeOf(p.tempdir()), 0700);
        QCOMPARE(modeOf(work), 0600);
    }

    void demoJournalIsTheOwnersAlone()
    {
        // The substitute authority's journal holds decrypted invoices; it is started with the
        // mask of a typical login.
        const mode_t old = umask(022);
        FakeAuthorityProcess authority;
        const QString err = authority.start();
        umask(old);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(authority.journalFile()), 30000);
        QCOMPARE(modeOf(authority.journalFile()), 0600);
        authority.stop();
    }
};

TAVRIX_TEST_MAIN(TestProgramFolders)
#include "test_program_folders.moc"
