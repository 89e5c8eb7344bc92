// The maintenance commands of the database tool and of the main window against the test
// server: repair and shrink on databases with data (which stays as it was), fresh statistics,
// the data correction and the optimisation of the main window that follows it, declined
// questions, and the messages of what the server refuses.
#include "cluster_superuser.h"
#include "dbtool_fixture.h"
#include "foundation/core/errors.h"
#include "tests/support/run_command.h"
#include "tests/workspace/main_window_fixture.h"

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <QTemporaryFile>

#include <cstdio>
#include <functional>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace dbtool_fixture;

namespace {

const QString kRepairAsk = u"آيا عمليات انجام شود؟repair"_s;
const QString kOptimised = u"تنظیمات و بهینه سازی انجام شد"_s;
const QString kLogAsk = u"آیا بهینه سازی اس کیو ال سرور انجام شود؟"_s;
const QString kTempAsk = u"آیا بهینه سازی ویندوز انجام شود؟"_s;

// The rows the commands must leave as they were, as one digest.
QString contents(const QString& database)
{
    return PgSession(database)
        .value(u"select md5(string_agg(x, '|' order by x)) from (select h::text as x from dbo.tbl_page_header h "
               u"union all select b::text from dbo.t_bulk b) t"_s)
        .toString();
}

// The file that holds a table's or index's rows: a new one after it is written anew.
qint64 fileNode(const QString& database, const QString& relation)
{
    return PgSession(database).value(u"select pg_relation_filenode(?::regclass)"_s, {relation}).toLongLong();
}

qint64 relationSize(const QString& database, const QString& relation)
{
    return PgSession(database).value(u"select pg_relation_size(?::regclass)"_s, {relation}).toLongLong();
}

// Invoices, lines and a table of dead rows left by updates (kept from the vacuum that runs on
// its own, so only the shrink removes them).
void fillWithData(const QString& database)
{
    PgSession s(database);
    for (int i = 0; i < 20; ++i) {
        const int id = s.value(u"insert into tbl_page_header (tarikh, tinb) values ('1403/01/01', ?) returning id"_s,
                               {QString::number(1000 + i)})
                           .toInt();
        s.run(u"insert into tbl_page_body (header_id, inf_item) values (?, 'کالا')"_s, {id});
    }
    s.run(u"create table dbo.t_bulk (id integer primary key, v text) with (autovacuum_enabled = false)"_s);
    s.run(u"insert into dbo.t_bulk select g, md5(g::text) from generate_series(1, 3000) g"_s);
    for (int i = 0; i < 3; ++i)
        s.run(u"update dbo.t_bulk set v = md5(v)"_s);
}

// What `fn` writes on this process's standard error.
QString standardErrorOf(const std::function<void()>& fn)
{
    QTemporaryFile file;
    if (!file.open())
        return u"no temporary file"_s;
    std::fflush(stderr);
    const int saved = ::dup(2);
    ::dup2(file.handle(), 2);
    fn();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    file.seek(0);
    return QString::fromUtf8(file.readAll());
}

} // namespace

class TestDatabaseToolMaintenance : public QObject {
    Q_OBJECT
    std::unique_ptr<QSqlDatabase> super;
    const QString adminRole = u"t_maint_admin"_s;
    const QString adminPassword = QUuid::createUuid().toString(QUuid::Id128);
    QString d1, d2;

    void superRun(const QString& sql)
    {
        QSqlQuery q(*super);
        QVERIFY2(q.exec(sql), qPrintable(sql + u": "_s + q.lastError().text()));
    }
    // The tool logged in as a server administrator.
    void asAdmin(Tool& t)
    {
        t.w->findChild<QLineEdit*>(u"e_name"_s)->setText(adminRole);
        t.w->findChild<QLineEdit*>(u"e_pass"_s)->setText(adminPassword);
        t.w->b_conClick();
        t.ui->clear();
    }
    bool amcheckIn(const QString& database)
    {
        return PgSession(database).value(u"select count(*) from pg_extension where extname = 'amcheck'"_s).toInt() == 1;
    }

private slots:
    void initTestCase()
    {
        super = clusterSuperuser(u"maint_super"_s);
        QVERIFY(super->isOpen());
        superRun(u"drop role if exists "_s + adminRole);
        superRun(u"create role "_s + adminRole + u" login superuser password '"_s + adminPassword + u"'"_s);
        d1 = test_env::uniqueDatabaseName(u"m1"_s);
        d2 = test_env::uniqueDatabaseName(u"m2"_s);
        for (const QString& d : {d1, d2}) {
            const QString error = test_env::createProgramDatabase(d);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            fillWithData(d);
        }
    }
    void cleanupTestCase()
    {
        for (const QString& d : {d1, d2})
            drop(d);
        if (!super || !super->isOpen())
            return;
        superRun(u"drop role if exists "_s + adminRole);
        super->close();
        super.reset();
        QSqlDatabase::removeDatabase(u"maint_super"_s);
    }

    void buttonsEnabled()
    {
        Tool t;
        for (QPushButton* b : {t.w->findChild<QPushButton*>(u"b_repair"_s), t.w->findChild<QPushButton*>(u"b_shirink"_s), t.w->findChild<QPushButton*>(u"b_recompile"_s), t.w->findChild<QPushButton*>(u"b_fix_data"_s), t.w->findChild<QPushButton*>(u"b_temp"_s),
                               t.w->findChild<QPushButton*>(u"blogin"_s), t.w->findChild<QPushButton*>(u"cxButton5"_s)})
            QVERIFY2(b->isEnabled(), qPrintable(b->objectName()));
    }

    // The repair checks each database and builds its indexes anew; the shrink writes its tables
    // anew without their dead rows. The rows stay as they were.
    void repairAndShrink()
    {
        const QString before1 = contents(d1), before2 = contents(d2);
        const qint64 index1 = fileNode(d1, u"dbo.t_bulk_pkey"_s), index2 = fileNode(d2, u"dbo.t_bulk_pkey"_s);
        Tool t;
        asAdmin(t);
        t.select({d1, d2});
        t.ui->answers = {true};
        QTest::mouseClick(t.w->findChild<QPushButton*>(u"b_repair"_s), Qt::LeftButton);
        QCOMPARE(t.ui->questions, QStringList{kRepairAsk});
        QVERIFY2(t.ui->notices.isEmpty() && t.ui->errors.isEmpty(), qPrintable(t.ui->lastNotice()));
        QCOMPARE(t.logLines().filter(u"repair_db"_s), (QStringList{u"repair_db "_s + d1, u"repair_db "_s + d2}));
        // The checker's extension was there for the check alone.
        QVERIFY(!amcheckIn(d1) && !amcheckIn(d2));
        QVERIFY(fileNode(d1, u"dbo.t_bulk_pkey"_s) != index1);
        QVERIFY(fileNode(d2, u"dbo.t_bulk_pkey"_s) != index2);
        QCOMPARE(contents(d1), before1);
        QCOMPARE(contents(d2), before2);
        QCOMPARE(t.w->conref.database(), d2);

        const qint64 size1 = relationSize(d1, u"dbo.t_bulk"_s);
        const qint64 table2 = fileNode(d2, u"dbo.t_bulk"_s);
        t.ui->clear();
        t.w->findChild<QLineEdit*>(u"e_data"_s)->clear();
        QTest::mouseClick(t.w->findChild<QPushButton*>(u"b_shirink"_s), Qt::LeftButton);
        QVERIFY2(t.ui->notices.isEmpty() && t.ui->errors.isEmpty(), qPrintable(t.ui->lastNotice()));
        QVERIFY(t.ui->questions.isEmpty());
        QCOMPARE(t.logLines().filter(u"shirink_db"_s), (QStringList{u"shirink_db "_s + d1, u"shirink_db "_s + d2}));
        // A quarter: one live row version of every four.
        QVERIFY2(relationSize(d1, u"dbo.t_bulk"_s) * 3 < size1, qPrintable(QString::number(size1)));
        QVERIFY(fileNode(d2, u"dbo.t_bulk"_s) != table2);
        QCOMPARE(contents(d1), before1);
        QCOMPARE(contents(d2), before2);
        // The figures shown are those of the database under the cursor, the last one done.
        QCOMPARE(t.w->currentName(), d2);
        QVERIFY(!t.w->findChild<QLineEdit*>(u"e_data"_s)->text().isEmpty());
    }

    // A No to the repair's question does nothing.
    void repairDeclined()
    {
        const QString fresh = test_env::uniqueDatabaseName(u"m3"_s);
        createEmpty(fresh);
        {
            Tool t;
            asAdmin(t);
            t.select({fresh});
            QCOMPARE(runCommand([&] { t.w->b_repairClick(); }), u"abort"_s);
            QCOMPARE(t.ui->questions, QStringList{kRepairAsk});
            QVERIFY(t.logLines().filter(u"repair_db"_s).isEmpty());
        }
        QVERIFY(!amcheckIn(fresh));
        drop(fresh);
    }

    // Without the right to check (the program's own login), the repair ends with the checker's
    // message before anything of the database is rebuilt.
    void repairRefused()
    {
        const qint64 index1 = fileNode(d1, u"dbo.t_bulk_pkey"_s);
        const QString fresh = test_env::uniqueDatabaseName(u"m4"_s);
        createEmpty(fresh);
        {
            Tool t;
            t.w->b_conClick();
            t.ui->clear();
            t.select({fresh, d1});
            t.ui->answers = {true};
            QCOMPARE(runCommand([&] { t.w->b_repairClick(); }), u"abort"_s);
            QCOMPARE(t.ui->notices.size(), 1);
            QVERIFY2(t.ui->lastNotice().contains(u"amcheck"_s), qPrintable(t.ui->lastNotice()));
            QVERIFY(t.logLines().filter(u"repair_db"_s).isEmpty());
        }
        QCOMPARE(fileNode(d1, u"dbo.t_bulk_pkey"_s), index1);
        drop(fresh);
    }

    // Fresh statistics in each ticked database: the planner's row count of a table that was
    // never analysed.
    void recompile()
    {
        for (const QString& d : {d1, d2}) {
            PgSession s(d);
            s.run(u"create table dbo.t_plan (id integer) with (autovacuum_enabled = false)"_s);
            s.run(u"insert into dbo.t_plan select generate_series(1, 500)"_s);
        }
        Tool t;
        t.w->b_conClick();
        t.select({d1, d2});
        // The program's login is no superuser: the server's shared catalogs are not its to
        // analyse, and no warning of theirs reaches the program's standard error.
        const QString said = standardErrorOf([&] { QTest::mouseClick(t.w->findChild<QPushButton*>(u"b_recompile"_s), Qt::LeftButton); });
        QVERIFY2(!said.contains(u"WARNING"_s), qPrintable(said));
        QVERIFY2(t.ui->errors.isEmpty(), qPrintable(t.ui->errors.join(u'\n')));
        QCOMPARE(t.logLines().filter(u"recompile_db"_s),
                 (QStringList{u"recompile_db "_s + d1, u"recompile_db "_s + d2}));
        for (const QString& d : {d1, d2}) {
            QCOMPARE(PgSession(d).value(u"select reltuples from pg_class where oid = 'dbo.t_plan'::regclass"_s).toInt(),
                     500);
            PgSession(d).run(u"drop table dbo.t_plan"_s);
        }
    }

    // The data correction mends the derivation tree and empties the request lists of ended
    // sessions in each database, then the tool reports the optimisation. A database without
    // the correction ends the command with the server's message: the databases before it are
    // done, those after it untouched.
    void fixData()
    {
        for (const QString& d : {d1, d2}) {
            PgSession s(d);
            const int root = s.value(u"select min(id) from tbl_page_header"_s).toInt();
            s.run(u"update tbl_page_header set p_id = -1, tree_id = id"_s);
            s.run(u"update tbl_page_header set p_id = ?, tree_id = 0 where id = ? + 1"_s, {root, root});
            s.run(u"update tbl_page_header set p_id = 999999, tree_id = 0 where id = ? + 2"_s, {root});
            s.run(u"insert into tbl_pub_request (ids, user_id, session_pid) values (1, 0, 0)"_s);
        }
        // Walked in the list's order, between the two.
        const QString plain = test_env::uniqueDatabaseName(u"m1x"_s);
        createEmpty(plain);
        Tool t;
        t.w->b_conClick();
        t.ui->clear();
        t.select({d1, plain, d2});
        QCOMPARE(runCommand([&] { t.w->b_fix_dataClick(); }), u"abort"_s);
        QVERIFY2(t.ui->lastNotice().contains(u"sp_sys_fix_data"_s), qPrintable(t.ui->lastNotice()));
        QCOMPARE(t.logLines().filter(u"تصحيح اطلاعات"_s), QStringList{u"تصحيح اطلاعات "_s + d1});
        QVERIFY(!t.logLines().contains(kOptimised));
        // Right after the correction: every invoice its own root but the second, which is the
        // first one's, and the third's lost source gone.
        const auto misplaced = [](const QString& d) {
            return PgSession(d)
                .value(u"select count(*) from tbl_page_header h, (select min(id) as root from tbl_page_header) r "
                       u"where not ((h.p_id = -1 and h.tree_id = h.id) "
                       u"or (h.id = r.root + 1 and h.p_id = r.root and h.tree_id = r.root))"_s)
                .toInt();
        };
        const auto requests = [](const QString& d) {
            return PgSession(d).value(u"select count(*) from tbl_pub_request"_s).toInt();
        };
        QCOMPARE(misplaced(d1), 0);
        QCOMPARE(requests(d1), 0);
        QCOMPARE(misplaced(d2), 2);
        QCOMPARE(requests(d2), 1);

        t.ui->clear();
        t.select({d2});
        QTest::mouseClick(t.w->findChild<QPushButton*>(u"b_fix_data"_s), Qt::LeftButton);
        QVERIFY2(t.ui->errors.isEmpty(), qPrintable(t.ui->errors.join(u'\n')));
        QCOMPARE(misplaced(d2), 0);
        QCOMPARE(requests(d2), 0);
        QCOMPARE(t.logLines().mid(t.logLines().size() - 2), (QStringList{u"تصحيح اطلاعات "_s + d2, kOptimised}));
        t.w->close();
        QTRY_VERIFY(!t.w);
        drop(plain);
    }

    // Opened from the main window, the correction ends with the main window's optimisation,
    // which asks its own questions; a No ends it there, after the data was optimised.
    void fixDataThenOptimisation_data()
    {
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<bool>("done");
        QTest::newRow("both asked, both yes") << QList<bool>{true, true} << QStringList{kLogAsk, kTempAsk} << true;
        QTest::newRow("the log's question declined") << QList<bool>{false} << QStringList{kLogAsk} << false;
    }
    void fixDataThenOptimisation()
    {
        QFETCH(QList<bool>, answers);
        QFETCH(QStringList, asked);
        QFETCH(bool, done);
        main_fixture::storeLogin(d1);
        main_fixture::Program prog;
        prog.start();
        QTRY_VERIFY(prog.p->con.connected());
        prog.trigger(u"b_sql_ui"_s);
        QPointer<Tfm_database_tool> w = open_windows::fm_database_tool;
        QVERIFY(w);
        w->table()->clearSelection();
        QVERIFY(w->table()->focusKey(d1));
        w->table()->selectFocusedRow();
        PgSession(d1).run(u"insert into tbl_pub_request (ids, user_id, session_pid) values (1, 0, 0)"_s);
        prog.ui->clear();
        prog.ui->answers = answers;
        const QString result = runCommand([&] { w->b_fix_dataClick(); });
        QCOMPARE(result, done ? QString() : u"abort"_s);
        QCOMPARE(prog.ui->questions.size(), asked.size());
        for (qsizetype i = 0; i < asked.size(); ++i)
            QVERIFY2(prog.ui->questions[i].startsWith(asked[i]), qPrintable(prog.ui->questions[i]));
        QVERIFY(prog.noticed(u"درحال بهینه سازی دیتا"_s));
        QVERIFY(prog.noticed(u"دیتا بهینه شد"_s));
        QVERIFY(prog.noticed(u"تنظیمات Regional Format Settings \rانجام شد"_s));
        QCOMPARE(w->findChild<QPlainTextEdit*>(u"ls"_s)->toPlainText().split(u'\n').contains(kOptimised), done);
        QCOMPARE(PgSession(d1).value(u"select count(*) from tbl_pub_request"_s).toInt(), 0);
        w->close();
    }

    // The main window's commands: the optimisation from its button, the database's settings
    // from sp_sql_adv, and the server's settings, which the program's login may not change.
    void mainWindowCommands()
    {
        main_fixture::storeLogin(d2);
        main_fixture::Program prog;
        prog.start();
        QTRY_VERIFY(prog.p->con.connected());
        for (const QString& b : {u"cxButton8"_s, u"cxButton2"_s, u"b_sql_adv"_s})
            QVERIFY2(prog.find<QPushButton>(b)->isEnabled(), qPrintable(b));
        QVERIFY(prog.action(u"b_set_temp_win"_s)->isEnabled());

        prog.ui->clear();
        prog.find<QPushButton>(u"cxButton8"_s)->click();
        QCOMPARE(prog.ui->questions.size(), 1);
        QVERIFY(prog.ui->questions[0].startsWith(kLogAsk));
        QVERIFY(prog.noticed(u"دیتا بهینه شد"_s));

        prog.find<QPushButton>(u"b_sql_adv"_s)->click();
        QCOMPARE(PgSession(d2)
                     .value(u"select array_to_string(setconfig, '|') from pg_db_role_setting s join pg_database d "
                            u"on d.oid = s.setdatabase where d.datname = ? and s.setrole = 0"_s,
                            {d2})
                     .toString(),
                 u"search_path=dbo, public|standard_conforming_strings=on"_s);

        prog.ui->clear();
        prog.find<QPushButton>(u"cxButton2"_s)->click();
        QVERIFY2(prog.ui->lastNotice().startsWith(u"تنظیم سرور بانک اطلاعاتی انجام نشد"_s),
                 qPrintable(prog.ui->lastNotice()));
    }

    // The tool's server settings: refused for a login that may not change them, so no "done".
    void serverSettingsRefused()
    {
        Tool t;
        QCOMPARE(runCommand([&] { t.w->cxButton5Click(); }), u"abort"_s);
        QCOMPARE(t.ui->lastNotice(), u"انصال بر قرار نيست"_s);
        t.w->b_conClick();
        t.ui->clear();
        QCOMPARE(runCommand([&] { t.w->cxButton5Click(); }), u"abort"_s);
        QVERIFY2(t.ui->lastNotice().startsWith(u"تنظیم سرور بانک اطلاعاتی انجام نشد"_s), qPrintable(t.ui->lastNotice()));
        QVERIFY(!t.noticed(u"انجام شد"_s));
    }
};

TAVRIX_TEST_MAIN(TestDatabaseToolMaintenance)
#include "test_database_tool_maintenance.moc"
