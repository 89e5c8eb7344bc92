// The administration services on the database server: its maintenance settings for a login
// that may change them and for logins that may not, and the main window's system
// information page for a login that may run the server's programs and one that may not.
#include "cluster_superuser.h"
#include "foundation/core/errors.h"
#include "foundation/upatern.h"
#include "tests/database/pg_session.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/test_env.h"
#include "tests/workspace/main_window_fixture.h"

#include <QPlainTextEdit>
#include <QTabWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The four server settings these tests follow. writtenSettings reads back only these names, and
// resetSettings clears only these names, so a name added here is both checked and reset between
// tests.
const QStringList kSettings = {u"track_counts"_s, u"track_activities"_s, u"autovacuum"_s, u"maintenance_work_mem"_s};

// What a fixed command prints when run here (the test server runs on this machine).
QStringList printedHere(Tpatern::SystemCommand c)
{
    // Runs the command text through "sh -c" on this machine and waits up to 60 seconds.
    // systemInformation compares its output with what the server printed, which only matches
    // because the server runs here.
    QProcess sh;
    sh.start(u"sh"_s, {u"-c"_s, Tpatern::systemCommandText(c)});
    sh.waitForFinished(60000);
    QStringList out;
    // Blank and whitespace-only lines are dropped and the rest are trimmed, so "  a\n\n b \n"
    // gives {"a", "b"}.
    for (const QString& line : QString::fromUtf8(sh.readAllStandardOutput()).split(u'\n'))
        if (!line.trimmed().isEmpty())
            out << line.trimmed();
    return out;
}

} // namespace

// Works on one new database. A separate superuser connection creates three logins with different
// rights, all sharing one password, and resets the settings before the first test and after the
// last.
class TestAdminServer : public QObject {
    Q_OBJECT
    std::unique_ptr<PgSession> s;
    // A connection as a cluster superuser. It makes and drops the roles, reads the server's
    // settings file and resets it; cleanupTestCase uses it only if it is open.
    std::unique_ptr<QSqlDatabase> super;
    QString db;
    // A new random password for each run. Every role made by makeRole gets it, and connectAs logs
    // in with it.
    const QString password = QUuid::createUuid().toString(QUuid::Id128);

    void superRun(const QString& sql)
    {
        QSqlQuery q(*super);
        // A failed statement fails the current test, with the statement and the server's error in
        // the message.
        QVERIFY2(q.exec(sql), qPrintable(sql + u": "_s + q.lastError().text()));
    }
    // The maintenance settings written in the server's own settings file.
    QStringList writtenSettings()
    {
        QSqlQuery q(*super);
        // Only lines from postgresql.auto.conf count, where ALTER SYSTEM writes. The list becomes
        // name = any('{track_counts,track_activities,autovacuum,maintenance_work_mem}'), and
        // ordering by name makes the result alphabetical, as settingsBySuperuser expects.
        q.exec(u"select name || '=' || setting from pg_file_settings"
               " where sourcefile like '%postgresql.auto.conf' and name = any('{"_s +
               kSettings.join(u',') + u"}') order by name"_s);
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    void resetSettings()
    {
        for (const QString& name : kSettings)
            superRun(u"alter system reset "_s + name);
        // RESET takes each setting out of the auto file, and the reload makes the server reread
        // it, so a later test starts with nothing written.
        superRun(u"select pg_reload_conf()"_s);
    }
    void makeRole(const QString& name, const QString& rights)
    {
        // The role is dropped first, so one left by an interrupted run does not make the create
        // fail. The rights text is appended as is, so an empty string gives a plain login.
        superRun(u"drop role if exists "_s + name);
        superRun(u"create role "_s + name + u" login password '"_s + password + u"' "_s + rights);
    }
    void connectAs(Tpatern& p, Connection& c, const QString& role, const QString& database)
    {
        const test_env::PgServer pg = test_env::pgServer();
        // Host and port come from the test environment; the role, the database and the shared
        // password come from the caller. On failure the test message is p.LAST_EROR.
        p.databesecon(c, pg.host, database, role, password, u"auserver"_s, pg.port);
        QVERIFY2(c.connected(), qPrintable(p.LAST_EROR));
    }

private slots:
    void initTestCase()
    {
        QString err;
        // Creates a fresh database and writes its name into db; on failure err says why.
        s = PgSession::onNewDatabase(u"admin"_s, &err, &db);
        QVERIFY2(s, qPrintable(err));
        QDir().mkpath(app_paths::dataDir());
        super = clusterSuperuser(u"admin_super"_s);
        QVERIFY(super->isOpen());
        // The three logins are: one superuser, one allowed ALTER SYSTEM on maintenance_work_mem
        // alone (so one of the four settings), and one in pg_execute_server_program.
        makeRole(u"t_admin_super"_s, u"superuser"_s);
        makeRole(u"t_admin_part"_s, QString());
        superRun(u"grant alter system on parameter maintenance_work_mem to t_admin_part"_s);
        makeRole(u"t_admin_may"_s, u"in role pg_execute_server_program"_s);
        // Settings written by an earlier run would otherwise show up in writtenSettings.
        resetSettings();
    }
    void cleanupTestCase()
    {
        if (!super || !super->isOpen())
            return;
        resetSettings();
        // The parameter grant is taken back before the drop below, because dropping a role that
        // still holds privileges fails.
        superRun(u"revoke alter system on parameter maintenance_work_mem from t_admin_part"_s);
        for (const QString& role : {u"t_admin_super"_s, u"t_admin_part"_s, u"t_admin_may"_s})
            superRun(u"drop role if exists "_s + role);
        super->close();
        super.reset();
        // The named connection is removed only after the last handle to it has been closed and
        // released.
        QSqlDatabase::removeDatabase(u"admin_super"_s);
    }

    void settingsBySuperuser()
    {
        Tpatern p;
        ScriptedUi* ui = ScriptedUi::install(p);
        Connection c(u"admin_set"_s);
        connectAs(p, c, u"t_admin_super"_s, u"postgres"_s);
        // Runs as a superuser on the postgres database and must finish without any notice.
        p.sql_set_Adv(c);
        QVERIFY2(ui->notices.isEmpty(), qPrintable(ui->lastNotice()));
        QCOMPARE(writtenSettings(), QStringList({u"autovacuum=on"_s, u"maintenance_work_mem=128MB"_s,
                                                 u"track_activities=on"_s, u"track_counts=on"_s}));
        // The reload reaches the sessions: a new one already works with the new memory figure.
        QTRY_COMPARE_WITH_TIMEOUT(PgSession(db).value(u"select current_setting('maintenance_work_mem')"_s).toString(),
                                  u"128MB"_s, 30000);
        c.close();
        // Clears the settings so that settingsRefused starts from an empty file.
        resetSettings();
    }

    void settingsRefused_data()
    {
        QTest::addColumn<QString>("role"); // empty: the program's own login
        QTest::newRow("the program's login") << QString();
        QTest::newRow("a login that may change one of them") << u"t_admin_part"_s;
    }
    // Nothing is half set: the login is asked first, and the message says why.
    void settingsRefused()
    {
        QFETCH(QString, role);
        Tpatern p;
        ScriptedUi* ui = ScriptedUi::install(p);
        Connection c(u"admin_set"_s);
        if (role.isEmpty()) {
            const test_env::PgServer pg = test_env::pgServer();
            // Logs in as the test environment's own user on the test database, not as one of the
            // roles made here.
            p.databesecon(c, pg.host, db, pg.user, pg.password, u"auserver"_s, pg.port);
        } else {
            connectAs(p, c, role, db);
        }
        QVERIFY_THROWS_EXCEPTION(SilentAbort, p.sql_set_Adv(c));
        QCOMPARE(ui->lastNotice(), u"تنظیم سرور بانک اطلاعاتی انجام نشد: این کاربر اجازه تغییر تنظیمات سرور (ALTER SYSTEM) را"
                                   u" ندارد؛ با کاربر مدیر سرور (superuser) وارد شوید"_s);
        // The file stays empty even for t_admin_part, which could have written
        // maintenance_work_mem on its own.
        QCOMPARE(writtenSettings(), QStringList());
        c.close();
    }

    void systemInformation_data()
    {
        QTest::addColumn<bool>("may");
        QTest::newRow("a login that may run the server's programs") << true;
        QTest::newRow("the program's login, which may not") << false;
    }
    // A double click on the page's memo fills it: this computer, then the server's machine;
    // a login that may not run the server's programs ends after this computer's lines with
    // the server's message.
    void systemInformation()
    {
        QFETCH(bool, may);
        // Stores the login for the test database, so that start connects the program to it without
        // errors.
        main_fixture::storeLogin(db);
        main_fixture::Program prog;
        prog.start();
        QVERIFY2(prog.ui->errors.isEmpty(), qPrintable(prog.ui->errors.join(u'\n')));
        QVERIFY(prog.p->con.connected());
        if (may)
            connectAs(*prog.p, prog.p->con, u"t_admin_may"_s, db);
        // Forgets the notices raised during start, so the count below only sees the double click.
        prog.ui->clear();
        auto* memo = prog.find<QPlainTextEdit>(u"mem_com_info"_s);
        // The QTRY below waits until the handler has replaced this text.
        memo->setPlainText(u"older text"_s);
        prog.find<QTabWidget>(u"page_main"_s)->setCurrentWidget(prog.find<QWidget>(u"cxTabSheet1"_s));

        // The expected lines begin with this machine's name and address. The internet line appears
        // only when internet_acs reports access, and the "SYSTEM : " heading follows.
        QStringList want = {u"Computer name: "_s + Tpatern::GetComputerNetName(), u"Tcp/ip addr: "_s + Tpatern::get_ip()};
        if (Tpatern::internet_acs())
            want << u"Internet : yes "_s;
        want << u"SYSTEM : "_s;
        QTest::mouseDClick(memo->viewport(), Qt::LeftButton);
        QTRY_VERIFY(!memo->toPlainText().startsWith(u"older"_s));
        const QStringList lines = memo->toPlainText().split(u'\n');
        QVERIFY(prog.ui->errors.isEmpty());
        if (!may) {
            QCOMPARE(lines, want);
            // Exactly one notice, and it is the same text left in LAST_EROR.
            QCOMPARE(prog.ui->notices.size(), 1);
            QVERIFY2(prog.ui->lastNotice().contains(u"external program"_s), qPrintable(prog.ui->lastNotice()));
            QCOMPARE(prog.p->LAST_EROR, prog.ui->lastNotice());
            return;
        }
        QVERIFY2(prog.ui->notices.isEmpty(), qPrintable(prog.ui->lastNotice()));
        // With the right, the system command's lines follow, then the first line of the CPU
        // command and the disk heading.
        want << printedHere(Tpatern::SystemCommand::System)
             << u"CPU : "_s + printedHere(Tpatern::SystemCommand::Cpu).value(0) << u"HDD  :"_s;
        // If the heading is at index 6, disks is 7: the count of lines up to and including the
        // heading, and the start of the disk table. rule marks where the RAM part begins and must
        // come after it.
        const qsizetype disks = lines.indexOf(u"HDD  :"_s) + 1;
        const qsizetype rule = lines.indexOf(u"________________________________"_s);
        QVERIFY2(disks > 0 && rule > disks, qPrintable(lines.join(u'\n')));
        QCOMPARE(lines.mid(0, disks), want);
        // The disks' serials may read differently for the server's account: only the heading.
        QVERIFY2(QRegularExpression(u"^MODEL\\s+SERIAL\\s+SIZE\\s+ROTA$"_s).match(lines.at(disks)).hasMatch(),
                 qPrintable(lines.at(disks)));
        // From the separator on: the separator, the RAM heading, then exactly what the memory
        // command prints.
        QCOMPARE(lines.mid(rule), QStringList({u"________________________________"_s, u"RAM : "_s}) +
                                      printedHere(Tpatern::SystemCommand::Memory));
        QVERIFY(lines.last().startsWith(u"MemTotal:"_s));
    }
};

TAVRIX_TEST_MAIN(TestAdminServer)
#include "test_admin_server.moc"
