// The database tool's window against the test server: opening from the main window, the
// connection and the list, the current database, the figures of the database under the
// cursor, the checks before a command, names refused before any SQL, the log and the error
// events of its two connections.
#include "dbtool_fixture.h"
#include "foundation/core/errors.h"
#include "tests/workspace/main_window_fixture.h"

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QWidget>

using namespace Qt::StringLiterals;
using namespace dbtool_fixture;

namespace {
const QString kOld = u"1402/05/10"_s;
} // namespace

class TestDatabaseTool : public QObject {
    Q_OBJECT
    QString working; // the program's own database: not a company database

private slots:
    void initTestCase()
    {
        working = test_env::uniqueDatabaseName(u"work"_s);
        QString error = test_env::createProgramDatabase(working);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        for (const QString& n : {u"kolvar_12"_s, u"kolvar_13"_s}) {
            error = test_env::createProgramDatabase(n);
            QVERIFY2(error.isEmpty(), qPrintable(error));
        }
        PgSession(u"kolvar_12"_s).run(u"update tbl_pub_options set ver = ?"_s, {kOld});
        createEmpty(u"kolvar_1"_s);
        createShared({{12, u"شرکت دوازده"_s}, {120, u"شرکت صد و بیست"_s}});
    }
    void cleanupTestCase()
    {
        for (const QString& n : {u"kolvar_12"_s, u"kolvar_13"_s, u"kolvar_1"_s, u"kolvar_sys"_s, working})
            drop(n);
    }

    // The main window's command switches developer mode on and opens the tool logged in as
    // the program, on the generator's page, with the working database ticked.
    void openFromMainWindow()
    {
        main_fixture::storeLogin(working);
        main_fixture::Program prog;
        prog.start();
        QTRY_VERIFY(prog.p->con.connected());
        QVERIFY(prog.action(u"b_sql_ui"_s)->isEnabled());
        QVERIFY(prog.find<QPushButton>(u"b_sql"_s)->isEnabled());
        prog.trigger(u"b_sql_ui"_s);
        QPointer<Tfm_database_tool> w = open_windows::fm_database_tool;
        QVERIFY(w);
        QVERIFY(prog.p->is_debuger());
        QCOMPARE(w->findChild<QLineEdit*>(u"e_name"_s)->text(), test_env::pgServer().user);
        QCOMPARE(w->findChild<QLineEdit*>(u"e_server"_s)->text(), prog.find<QLineEdit>(u"econ"_s)->text());
        QCOMPARE(w->findChild<QLineEdit*>(u"e_port"_s)->text(), prog.find<QLineEdit>(u"e_port"_s)->text());
        QVERIFY(w->findChild<QTabWidget*>(u"page"_s)->isTabVisible(w->findChild<QTabWidget*>(u"page"_s)->indexOf(w->findChild<QWidget*>(u"p_gen_sc"_s))));
        QCOMPARE(w->findChild<QTabWidget*>(u"page"_s)->currentWidget(), w->findChild<QWidget*>(u"p_gen_sc"_s));
        QVERIFY(w->master.connected());
        QCOMPARE(w->table()->selectedKeys(), QVariantList{working});
        QCOMPARE(QString(w->findChild<QLineEdit*>(u"f_path"_s)->text() + u'/'), Tfm_database_tool::scriptsDir());
        QVERIFY(prog.noticed(u"اتصال"_s));

        // The button beside the connection page opens another window.
        prog.find<QPushButton>(u"b_sql"_s)->click();
        QVERIFY(open_windows::fm_database_tool && open_windows::fm_database_tool != w);
        open_windows::fm_database_tool->close();
        w->close();
        QTRY_VERIFY(!w && !open_windows::fm_database_tool);
    }

    // Outside developer mode the generator's page is hidden and nothing connects by itself.
    void openPlain()
    {
        Tool t;
        QVERIFY(!t.w->findChild<QTabWidget*>(u"page"_s)->isTabVisible(t.w->findChild<QTabWidget*>(u"page"_s)->indexOf(t.w->findChild<QWidget*>(u"p_gen_sc"_s))));
        QCOMPARE(t.w->findChild<QTabWidget*>(u"page"_s)->currentIndex(), 0);
        QCOMPARE(t.w->findChild<QTabWidget*>(u"pageres"_s)->currentWidget(), t.w->findChild<QWidget*>(u"page_run_info"_s));
        QVERIFY(!t.w->master.connected());
    }

    void connectAndList()
    {
        Tool t;
        t.w->b_conClick();
        QVERIFY(t.w->master.connected());
        QCOMPARE(t.w->master.database(), u"postgres"_s);
        for (const QString& n : {u"postgres"_s, u"kolvar_sys"_s, u"kolvar_12"_s, working})
            QVERIFY2(t.listed().contains(n), qPrintable(n));
        QVERIFY(t.noticed(u"اتصال"_s));
        // The one column's caption, and the number of databases in the footer.
        QCOMPARE(t.table()->columnCaption(u"name"_s), u"database"_s);
        QCOMPARE(t.table()->footerText(u"name"_s), QString::number(t.table()->shownRowCount()));

        // A blank port takes the default, which the server's own "name,port" overrides.
        const test_env::PgServer pg = test_env::pgServer();
        t.w->findChild<QLineEdit*>(u"e_port"_s)->clear();
        t.w->findChild<QLineEdit*>(u"e_server"_s)->setText(pg.host + u',' + QString::number(pg.port));
        t.w->b_conClick();
        QVERIFY(t.w->master.connected());
        QCOMPARE(t.w->master.port(), pg.port);
        // Without a port anywhere the default is tried (no server listens there in the test).
        t.w->findChild<QLineEdit*>(u"e_server"_s)->setText(pg.host);
        QVERIFY_THROWS_EXCEPTION(SilentAbort, t.w->b_conClick());
        QCOMPARE(t.w->master.port(), 5432);
        QVERIFY(t.ui->lastNotice().contains(u"5432"_s));
        QVERIFY(t.ui->lastNotice().endsWith(u":مشکل در ارتباط با بانک اطلاعاتيpostgres"_s));

        // A port that is no whole number stops before any connection is made.
        t.w->master.close();
        t.w->findChild<QLineEdit*>(u"e_port"_s)->setText(u"54 32"_s);
        QVERIFY_THROWS_EXCEPTION(RuntimeError, t.w->b_conClick());
        QVERIFY(!t.w->master.connected());
    }

    void currentDatabase_data()
    {
        QTest::addColumn<QString>("programDatabase");
        QTest::addColumn<QString>("focusedBefore");
        QTest::addColumn<QString>("selected");
        QTest::newRow("the working database") << u"kolvar_12"_s << u"postgres"_s << u"kolvar_12"_s;
        QTest::newRow("no database named") << QString() << u"postgres"_s << u"kolvar_1"_s;
        QTest::newRow("not on the server") << u"Kolvar_12"_s << u"kolvar_13"_s << u"kolvar_13"_s;
    }
    void currentDatabase()
    {
        QFETCH(QString, programDatabase);
        QFETCH(QString, focusedBefore);
        QFETCH(QString, selected);
        Tool t;
        t.p->con.setDatabase(programDatabase);
        // Not yet connected: the command connects first.
        t.w->b_curClick();
        QVERIFY(t.w->master.connected());
        QVERIFY(t.table()->focusKey(focusedBefore));
        t.table()->clearSelection();
        t.w->b_curClick();
        QCOMPARE(t.table()->selectedKeys(), QVariantList{selected});
    }

    void databaseInfo_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("colour");
        QTest::newRow("older company database") << u"kolvar_12"_s << u"شرکت دوازده"_s << kOld << u"#FCC5D3"_s;
        QTest::newRow("company not listed, version current")
            << u"kolvar_13"_s << QString() << Tfm_database_tool::programVersion() << u"#A6CAF0"_s;
        QTest::newRow("the shared database") << u"kolvar_sys"_s << QString() << QString() << QString();
        QTest::newRow("no company database") << u"postgres"_s << QString() << QString() << QString();
    }
    // Moving the list's cursor onto a row shows its figures.
    void databaseInfo()
    {
        QFETCH(QString, database);
        QFETCH(QString, company);
        QFETCH(QString, version);
        QFETCH(QString, colour);
        Tool t;
        t.w->b_conClick();
        QVERIFY(t.table()->focusKey(working));
        QVERIFY(t.table()->focusKey(database));
        QCOMPARE(t.w->findChild<QLineEdit*>(u"l_name"_s)->text(), company);
        QCOMPARE(t.w->findChild<QLineEdit*>(u"l_ver"_s)->text(), version);
        const QString sheet = t.w->findChild<QLineEdit*>(u"l_ver"_s)->styleSheet();
        QVERIFY2(colour.isEmpty() ? sheet.isEmpty() : sheet.contains(colour, Qt::CaseInsensitive), qPrintable(sheet));
        bool isNumber = false;
        t.w->findChild<QLineEdit*>(u"e_data"_s)->text().toLongLong(&isNumber);
        QVERIFY2(isNumber, qPrintable(t.w->findChild<QLineEdit*>(u"e_data"_s)->text()));
        QVERIFY(!t.w->findChild<QLineEdit*>(u"e_win_temp"_s)->text().isEmpty());
        QVERIFY(t.w->findChild<QLineEdit*>(u"e_filestream"_s)->text().isEmpty());
        QVERIFY2(t.ui->errors.isEmpty(), qPrintable(t.ui->errors.join(u'\n')));
    }

    void namesRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("refused");
        QTest::newRow("double quote") << u"kolvar_\"x"_s << true;
        QTest::newRow("dot") << u"kolvar_a.b"_s << true;
        QTest::newRow("two dots") << u"kolvar_.."_s << true;
        QTest::newRow("64 bytes") << QString(u"kolvar_"_s + QString(57, u'x')) << true;
        QTest::newRow("64 bytes in Persian letters") << QString(u"kolvar_"_s + QString(28, QChar(0x0634)) + u"x"_s)
                                                     << true;
        QTest::newRow("slash") << u"kolvar_a/b"_s << true;
        QTest::newRow("63 bytes") << QString(u"kolvar_"_s + QString(56, u'x')) << false;
        QTest::newRow("company database") << u"kolvar_12"_s << false;
    }
    // A name that may not be used stops the update of that database before any statement
    // or path is made of it.
    void namesRefused()
    {
        QFETCH(QString, name);
        QFETCH(bool, refused);
        QCOMPARE(!sql_names::refusal(name).isEmpty(), refused);
        if (!refused)
            return;
        Tool t;
        t.w->b_conClick();
        t.ui->clear();
        QVERIFY_THROWS_EXCEPTION(SilentAbort, t.w->updater(name));
        QCOMPARE(t.ui->lastNotice(), sql_names::refusedText(name));
        QVERIFY(!t.w->conref.connected());
        QVERIFY(!t.w->findChild<QPlainTextEdit*>(u"ls"_s)->toPlainText().contains(u"شروع"_s));
    }

    void quoting()
    {
        QCOMPARE(sql_names::quoted(u"kolvar_1"_s), u"\"kolvar_1\""_s);
        QCOMPARE(sql_names::quoted(u"a\"b"_s), u"\"a\"\"b\""_s);
    }

    // A command checks the connection, then the selection, before it does anything.
    void checks()
    {
        Tool t;
        t.w->findChild<QPlainTextEdit*>(u"mem"_s)->setPlainText(u"select 1 as x"_s);
        QVERIFY_THROWS_EXCEPTION(SilentAbort, t.w->b_runnerClick());
        QCOMPARE(t.ui->lastNotice(), u"انصال بر قرار نيست"_s);
        t.w->b_conClick();
        t.table()->clearSelection();
        QVERIFY_THROWS_EXCEPTION(SilentAbort, t.w->b_runnerClick());
        QCOMPARE(t.ui->lastNotice(), u"هيچ ديتابيسي انتخاب نشده است"_s);
        t.select({u"kolvar_12"_s, u"kolvar_13"_s, u"kolvar_sys"_s});
        QVERIFY_THROWS_EXCEPTION(SilentAbort, t.w->b_runnerClick());
        QCOMPARE(t.ui->lastNotice(), u"لطفا یک دیتابیس را انتخاب کنید"_s);
        // Nothing was done: the list's connection is still on the maintenance database.
        QCOMPARE(t.w->master.database(), u"postgres"_s);
        QVERIFY(!t.w->t_res->active());
    }

    // The log switches to its page on every line; "-" empties it.
    void log()
    {
        Tool t;
        t.w->findChild<QTabWidget*>(u"pageres"_s)->setCurrentWidget(t.w->findChild<QWidget*>(u"page_query"_s));
        t.w->add_inf(u"یک"_s, false);
        QCOMPARE(t.w->findChild<QTabWidget*>(u"pageres"_s)->currentWidget(), t.w->findChild<QWidget*>(u"page_run_info"_s));
        t.w->findChild<QTabWidget*>(u"pageres"_s)->setCurrentWidget(t.w->findChild<QWidget*>(u"page_query"_s));
        t.w->add_inf(QString(), false);
        t.w->add_inf(u"دو"_s, false);
        QCOMPARE(t.w->findChild<QTabWidget*>(u"pageres"_s)->currentWidget(), t.w->findChild<QWidget*>(u"page_run_info"_s));
        QCOMPARE(t.logLines(), (QStringList{u"یک"_s, QString(), u"دو"_s}));
        QTest::mouseClick(t.w->findChild<QPushButton*>(u"cxButton1"_s), Qt::LeftButton);
        QCOMPARE(t.w->findChild<QPlainTextEdit*>(u"ls"_s)->toPlainText(), QString());
        QCOMPARE(t.w->findChild<QPushButton*>(u"cxButton1"_s)->toolTip(), u"پاکسازی"_s);
    }

    // A failing statement on master is shown as a notice before its standard message; on
    // conref it goes into the log. In developer mode the message carries the statement.
    void errorEvents()
    {
        Tool t;
        t.w->b_conClick();
        t.ui->clear();
        const QString bad = u"select no_such_column as str from pg_database"_s;
        QVERIFY_THROWS_EXCEPTION(SilentAbort, t.p->datasetretunstr_ex(t.w->master, bad));
        QCOMPARE(t.ui->notices.size(), 2);
        QVERIFY(t.ui->notices[0].msg.contains(u"no_such_column"_s));
        QVERIFY(t.ui->notices[1].msg.startsWith(t.ui->notices[0].msg));
        QVERIFY(!t.ui->notices[1].msg.contains(bad));

        t.ui->clear();
        t.p->databesecon(t.w->conref, test_env::pgServer().host, u"kolvar_12"_s, test_env::pgServer().user,
                         test_env::pgServer().password, u"auserver"_s, test_env::pgServer().port);
        t.p->pass = t.p->settings.devModeCode;
        const QString badExec = u"update no_such_table set x = 1"_s;
        QVERIFY_THROWS_EXCEPTION(SilentAbort, t.p->execsqlcon(t.w->conref, badExec));
        QVERIFY(t.w->findChild<QPlainTextEdit*>(u"ls"_s)->toPlainText().contains(u"no_such_table"_s));
        QCOMPARE(t.ui->notices.size(), 1);
        QVERIFY(t.ui->lastNotice().contains(QString(u" sql exec : \r"_s + badExec)));
        QCOMPARE(t.p->datasetretunadad_ex(t.w->conref, u"select 7 as adad"_s), qint64(7));
    }

    // The pickers fill their boxes; a cancelled dialog leaves the box as it was.
    void pickers()
    {
        Tool t;
        t.ui->fileAnswers = {u"/srv/a.ldf"_s};
        QTest::mouseClick(t.w->findChild<QToolButton*>(u"eldf_button"_s), Qt::LeftButton);
        QCOMPARE(t.w->findChild<QLineEdit*>(u"eldf"_s)->text(), u"/srv/a.ldf"_s);
        QTest::mouseClick(t.w->findChild<QToolButton*>(u"eldf_button"_s), Qt::LeftButton);
        QCOMPARE(t.w->findChild<QLineEdit*>(u"eldf"_s)->text(), u"/srv/a.ldf"_s);
        t.ui->folderAnswers = {u"/srv/backup/"_s};
        QTest::mouseClick(t.w->findChild<QToolButton*>(u"e_backer_button"_s), Qt::LeftButton);
        QCOMPARE(t.w->findChild<QLineEdit*>(u"e_backer"_s)->text(), u"/srv/backup/"_s);
    }
};

TAVRIX_TEST_MAIN(TestDatabaseTool)
#include "test_database_tool.moc"
