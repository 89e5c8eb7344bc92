// The database tool's scripts against the test server: the GO-batch runner, RUN OSQL batch by
// batch with its report, the text replacement in files, the run of the ticked
// scripts in the list's order, the version update over a folder of update files, and a
// database of the previous release brought to the state of a new one.
#include "db_maintenance/script_runner.h"
#include "dbtool_fixture.h"
#include "foundation/core/errors.h"
#include "foundation/dataset_sql.h"
#include "foundation/pg_row_reader.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QStringEncoder>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QWidget>

using namespace Qt::StringLiterals;
using namespace dbtool_fixture;

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    f.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList column(PgSession& s, const QString& sql)
{
    QStringList out;
    for (const QVariantList& row : s.rows(sql))
        out << row.value(0).toString();
    return out;
}

// The program's scripts folder, emptied and filled with these files.
void fillScripts(const QList<std::pair<QString, QByteArray>>& files)
{
    QDir dir(Tfm_database_tool::scriptsDir());
    dir.removeRecursively();
    QVERIFY(QDir().mkpath(dir.path()));
    for (const auto& [name, text] : files)
        writeFile(dir.filePath(name), text);
}

} // namespace

class TestDatabaseToolScripts : public QObject {
    Q_OBJECT
    QString working;

    // The runner tests' table, empty.
    static void freshTable(PgSession& s)
    {
        s.run(u"drop table if exists public.t"_s);
        s.run(u"create table public.t (n serial, v text)"_s);
    }
    // `c` opened on the working database through the tool's services.
    void connect(Tool& t, Connection& c) const
    {
        const test_env::PgServer pg = test_env::pgServer();
        t.p->databesecon(c, pg.host, working, pg.user, pg.password, u"auserver"_s, pg.port);
    }

private slots:
    void initTestCase()
    {
        // A long read's rows come through their reader thread on any machine, as the runner
        // must meet them.
        dataset_sql::setReaderThreads(dataset_sql::ReaderThreads::Always);
        working = test_env::uniqueDatabaseName(u"work"_s);
        QString error = test_env::createProgramDatabase(working);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        for (const QString& n : {u"kolvar_21"_s, u"kolvar_22"_s})
            createEmpty(n);
        createShared({});
    }
    void cleanupTestCase()
    {
        for (const QString& n : {u"kolvar_21"_s, u"kolvar_22"_s, u"kolvar_23"_s, u"kolvar_24"_s, u"kolvar_sys"_s, working})
            drop(n);
    }

    void runner_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("failures");
        QTest::newRow("failing middle batch")
            << QByteArray("insert into t values ('1')\nGO\ninsert into no_table values ('2')\nGO\n"
                          "insert into t values ('3')\n")
            << QStringList{u"1"_s, u"3"_s} << 1;
        QTest::newRow("GO with blanks and in small letters")
            << QByteArray("insert into t values ('1')\n GO \ninsert into t values ('2')\r\ngo\r\n"
                          "insert into t values ('3');insert into t values ('4')")
            << QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s} << 0;
        QTest::newRow("GO inside a word is no separator")
            << QByteArray("insert into t values ('1'),\n('GO')\n") << QStringList{u"1"_s, u"GO"_s} << 0;
        QTest::newRow("byte-order mark")
            << QByteArray("\xEF\xBB\xBFinsert into t values ('1')\nGO\ninsert into t values ('۲')")
            << QStringList{u"1"_s, u"۲"_s} << 0;
        QTest::newRow("aborted transaction")
            << QByteArray("begin;\ninsert into t values ('1');\nselect 1/0;\nGO\ninsert into t values ('2')\nGO\n"
                          "begin;\ninsert into t values ('3');\ncommit;")
            << QStringList{u"2"_s, u"3"_s} << 1;
        QTest::newRow("comment-only batch")
            << QByteArray("insert into t values ('1')\nGO\n-- nothing here\n/* nor\nhere */\nGO\n\nGO\n"
                          "insert into t values ('2')")
            << QStringList{u"1"_s, u"2"_s} << 0;
    }
    // Each batch commits on its own; a failing one is shown as a notice and in the error box,
    // and the next one runs.
    void runner()
    {
        QFETCH(QByteArray, script);
        QFETCH(QStringList, rows);
        QFETCH(int, failures);
        PgSession s(working);
        freshTable(s);
        s.run(u"alter table public.t alter column v set not null"_s);
        Tool t;
        Connection c(u"runner_test"_s);
        connect(t, c);
        // The inserts name only v: rewrite them so.
        script.replace("insert into t values", "insert into public.t (v) values");
        const QString file = Tpatern::tempdir() + u"runner.sql"_s;
        writeFile(file, script);
        t.p->runsql(c, file);
        QCOMPARE(column(s, u"select v from public.t order by n"_s), rows);
        QCOMPARE(t.ui->errors.size(), failures);
        QCOMPARE(t.ui->notices.size(), failures);
        QCOMPARE(c.transaction(), Connection::Transaction::None);
        c.close();
    }

    // A script run while a long read's rows still stream on the same link: the rows are read
    // ahead first, and both come whole.
    void runnerBesideStreamedRows()
    {
        PgSession s(working);
        freshTable(s);
        Tool t;
        Connection c(u"runner_stream_test"_s);
        connect(t, c);
        QSqlQuery rows = dataset_sql::streamQuery(&c, u"select g from generate_series(1, ?) g"_s, {20000}, u"test"_s);
        int n = 0;
        while (n < 5000 && rows.next())
            ++n;
        const QString file = Tpatern::tempdir() + u"runner_stream.sql"_s;
        writeFile(file, "insert into public.t (v) values ('1')\nGO\ninsert into public.t (v) values ('2')\n");
        t.p->runsql(c, file);
        QCOMPARE(column(s, u"select v from public.t order by n"_s), (QStringList{u"1"_s, u"2"_s}));
        QVERIFY(t.ui->errors.isEmpty());
        while (rows.next() && rows.value(0).toInt() == n + 1)
            ++n;
        QCOMPARE(n, 20000);
        c.close();
    }

    void runnerFiles()
    {
        Tool t;
        Connection c(u"runner_files"_s);
        // A closed connection stops the command; a missing file is skipped.
        QVERIFY_THROWS_EXCEPTION(SilentAbort, t.p->runsql(c, Tpatern::tempdir() + u"no_such_file.sql"_s));
        QCOMPARE(t.ui->lastNotice(), u"اتصال برقرار نيست"_s);
        t.ui->clear();
        const test_env::PgServer pg = test_env::pgServer();
        t.p->databesecon(c, pg.host, working, pg.user, pg.password, u"auserver"_s, pg.port);
        t.p->runsql(c, Tpatern::tempdir() + u"no_such_file.sql"_s);
        QVERIFY(t.ui->notices.isEmpty() && t.ui->errors.isEmpty());
        QCOMPARE(script_runner::batches(u"a\nGO\nb"_s), (QStringList{u"a\n"_s, u"b\n"_s}));
        c.close();
    }

    // RUN OSQL runs the editor's text batch by batch at its GO lines, as the runner does: every
    // statement is kept, a failing batch is reported as the runner reports one and stands in
    // the report with the server's message, and nothing of the script runs on this machine.
    void runOsql()
    {
        PgSession s(u"kolvar_21"_s);
        s.run(u"drop table if exists public.t_osql"_s);
        s.run(u"create table public.t_osql (n int)"_s);
        const QString marker = Tpatern::tempdir() + u"osql_touched"_s;
        fillScripts({{u"four.osql"_s, QByteArray()}});
        Tool t;
        t.w->b_conClick();
        t.select({u"kolvar_21"_s});
        t.w->openFolder(Tfm_database_tool::scriptsDir());
        t.w->findChild<QListWidget*>(u"cl"_s)->setCurrentRow(0);
        t.w->findChild<QPlainTextEdit*>(u"mem"_s)->setPlainText(u"insert into public.t_osql values (1)\nGO\ninsert into public.t_osql values (2)\nGO\n"
                                                                u"insert into no_such_table values (0)\nGO\n\\! touch "_s +
                                                                marker +
                                                                u"\nGO\ninsert into public.t_osql values (3)\nGO\n"
                                                                u"insert into public.t_osql values (4);\nselect n from public.t_osql order by n\n"_s);
        t.ui->clear();
        t.w->b_osqlClick();
        QCOMPARE(column(s, u"select n::text from public.t_osql order by n"_s),
                 (QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s}));
        QVERIFY(!QFile::exists(marker));
        QCOMPARE(t.ui->errors.size(), 2);
        QVERIFY2(t.ui->errors.first().contains(u"no_such_table"_s), qPrintable(t.ui->errors.first()));
        const QString report = QString::fromUtf8(readFile(Tpatern::tempdir() + u"rep_kolvar_21_osql_sc_four.osql"_s));
        QVERIFY2(report.contains(u"no_such_table"_s) && report.contains(u"INSERT 0 1"_s) &&
                     report.contains(u"n\n1\n2\n3\n4\nSELECT 4"_s),
                 qPrintable(report));
        QVERIFY(t.logLines().join(u'\n').contains(u"SELECT 4"_s));

        // A missing script runs nothing and writes no report.
        const test_env::PgServer pg = test_env::pgServer();
        t.p->runsql_ref(pg.host, pg.port, u"kolvar_21"_s, pg.user, pg.password, Tpatern::tempdir() + u"none.sql"_s,
                        Tpatern::tempdir() + u"none.txt"_s);
        QVERIFY(!QFile::exists(Tpatern::tempdir() + u"none.txt"_s));
    }

    void replaceText_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("UTF-8 with a mark, LF lines")
            << QByteArray("\xEF\xBB\xBF@ver = @Ver\nset @ver\n") << QByteArray("\xEF\xBB\xBF'1403' = @Ver\r\nset '1403'\r\n");
        QTest::newRow("UTF-8 Persian, no final break")
            << QByteArray("\xD9\x86\xD8\xB3\xD8\xAE\xD9\x87 @ver") << QByteArray("\xD9\x86\xD8\xB3\xD8\xAE\xD9\x87 '1403'\r\n");
        QTest::newRow("Windows-1256 stays so") << QByteArray("\xE4\xD3\xCE\xE5 @ver\r\n") << QByteArray("\xE4\xD3\xCE\xE5 '1403'\r\n");
        // A UTF-16 script keeps its encoding and mark (it was once read as Windows-1256 bytes).
        const auto utf16 = [](const QString& text) {
            QStringEncoder e(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
            return QByteArray(e.encode(text));
        };
        QTest::newRow("UTF-16 stays so") << utf16(u"نسخه @ver\n"_s) << utf16(u"نسخه '1403'\r\n"_s);
    }
    void replaceText()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        Tool t;
        const QString file = Tpatern::tempdir() + u"versql.txt"_s;
        writeFile(file, before);
        t.p->replace_text_in_file(file, u"@ver"_s, u"'1403'"_s);
        QCOMPARE(readFile(file), after);
    }

    // The ticked scripts run in the list's order (by name, then as moved); ".osql" goes to
    // RUN OSQL, any other extension, ".OSQL" too, to RUN.
    void runTicked()
    {
        PgSession s(u"kolvar_22"_s);
        s.run(u"create table if not exists public.t_order (n serial, v text)"_s);
        s.run(u"truncate public.t_order"_s);
        const auto insert = [](const char* v) -> QByteArray { return QByteArray("insert into public.t_order (v) values ('") + v + "');\n"; };
        fillScripts({{u"b.sql"_s, insert("b")},
                     {u"A.sql"_s, insert("A")},
                     {u"c.OSQL"_s, insert("c")},
                     {u"d.osql"_s, insert("d")},
                     {u"e.sql"_s, insert("e")}});
        Tool t(working);
        t.w->b_conClick();
        t.select({u"kolvar_22"_s});
        t.w->b_app_pathClick();
        QCOMPARE(t.w->findChild<QGroupBox*>(u"cp"_s)->title(), Tfm_database_tool::scriptsDir());
        QCOMPARE(t.w->findChild<QListWidget*>(u"cl"_s)->count(), 5);
        QCOMPARE(t.w->findChild<QListWidget*>(u"cl"_s)->item(0)->text(), u"A.sql"_s);
        // e one up, then two places back down; b untouched but unticked.
        t.w->findChild<QListWidget*>(u"cl"_s)->setCurrentRow(4);
        QTest::mouseClick(t.w->findChild<QPushButton*>(u"cxButton17"_s), Qt::LeftButton);
        QCOMPARE(t.w->findChild<QListWidget*>(u"cl"_s)->currentRow(), 3);
        t.w->findChild<QListWidget*>(u"cl"_s)->setCurrentRow(0);
        QTest::mouseClick(t.w->findChild<QPushButton*>(u"cxButton17"_s), Qt::LeftButton);
        QCOMPARE(t.w->findChild<QListWidget*>(u"cl"_s)->currentRow(), 0);
        QTest::mouseClick(t.w->findChild<QPushButton*>(u"cxButton12"_s), Qt::LeftButton);
        QCOMPARE(t.w->findChild<QListWidget*>(u"cl"_s)->item(1)->text(), u"A.sql"_s);
        t.w->findChild<QListWidget*>(u"cl"_s)->item(0)->setCheckState(Qt::Unchecked); // b.sql
        t.ui->answers = {true};
        t.w->b_run_selectClick();
        QCOMPARE(column(s, u"select v from public.t_order order by n"_s), (QStringList{u"A"_s, u"c"_s, u"e"_s, u"d"_s}));
        QVERIFY(t.ui->errors.isEmpty());
        QVERIFY(t.w->findChild<QPlainTextEdit*>(u"ls"_s)->toPlainText().contains(QString(u"db: kolvar_22===RUN===> "_s + Tfm_database_tool::scriptsDir() + u"d.osql"_s)));
        QVERIFY(t.noticed(u"انجام شد"_s));

        // No: nothing runs.
        t.ui->answers = {false};
        QVERIFY_THROWS_EXCEPTION(SilentAbort, t.w->b_run_selectClick());
        QCOMPARE(s.count(u"select count(*) from public.t_order"_s), 4);
    }

    // RUN writes the editor's text in every ticked database; a blank editor does nothing. The
    // query opens its result in the lower grid, and the list's connection stays in its
    // database until the next connect.
    void runAndQuery()
    {
        for (const QString& d : {u"kolvar_21"_s, u"kolvar_22"_s}) {
            PgSession s(d);
            s.run(u"drop table if exists public.t_run"_s);
            s.run(u"create table public.t_run (v text)"_s);
        }
        Tool t;
        t.w->b_conClick();
        t.select({u"kolvar_21"_s, u"kolvar_22"_s});
        t.ui->clear();
        t.w->findChild<QPlainTextEdit*>(u"mem"_s)->setPlainText(u"  \n "_s);
        t.w->b_execClick();
        QVERIFY(t.ui->notices.isEmpty());
        t.w->findChild<QPlainTextEdit*>(u"mem"_s)->setPlainText(u"insert into public.t_run values (current_database())\nGO\nselect 1/0\n"_s);
        t.w->b_execClick();
        for (const QString& d : {u"kolvar_21"_s, u"kolvar_22"_s}) {
            PgSession s(d);
            QCOMPARE(column(s, u"select v from public.t_run"_s), QStringList{d});
        }
        QCOMPARE(t.ui->errors.size(), 2);
        QCOMPARE(t.w->conref.database(), u"kolvar_22"_s);

        t.select({u"kolvar_21"_s});
        t.w->findChild<QPlainTextEdit*>(u"mem"_s)->setPlainText(u"select v, 2 as n from public.t_run"_s);
        t.w->b_runnerClick();
        QCOMPARE(t.w->findChild<QTabWidget*>(u"pageres"_s)->currentWidget(), t.w->findChild<QWidget*>(u"page_query"_s));
        QCOMPARE(t.w->findChild<QTableView*>(u"gres"_s)->model()->columnCount(), 2);
        QCOMPARE(t.w->findChild<QTableView*>(u"gres"_s)->model()->data(t.w->findChild<QTableView*>(u"gres"_s)->model()->index(0, 0)).toString(), u"kolvar_21"_s);
        QCOMPARE(t.w->findChild<QTableView*>(u"gres"_s)->columnWidth(1), 150);
        QVERIFY(t.noticed(u"انجام شد"_s));
        QCOMPARE(t.w->master.database(), u"kolvar_21"_s);
        t.w->b_conClick();
        QCOMPARE(t.w->master.database(), u"postgres"_s);
    }

    // The update runs the update files in their fixed order in every ticked company database,
    // skips missing files and the other databases, and updates the shared one with a report.
    void updateOverFolder()
    {
        const auto step = [](const char* v) -> QByteArray { return QByteArray("insert into public.t_steps (v) values ('") + v + "');\n"; };
        fillScripts({{u"001_dell_objects.sql"_s, step("001")},
                     {u"002_table.sql"_s, step("002")},
                     {u"4_extra.sql"_s, step("4")},
                     {u"009_all.sql"_s, step("009")},
                     {u"010_forms.sql"_s, step("010") + "GO\n" + step("010b")},
                     {u"011_ver.sql"_s, step("011")},
                     {u"11_ver.sql"_s, step("11")},
                     {u"kolvar_sys_objs.sql"_s, step("sys")}});
        for (const QString& d : {u"kolvar_21"_s, u"kolvar_22"_s, u"kolvar_sys"_s, working}) {
            PgSession s(d);
            s.run(u"drop table if exists public.t_steps"_s);
            s.run(u"create table public.t_steps (n serial, v text)"_s);
        }
        Tool t(working);
        t.w->b_conClick();
        t.select({u"kolvar_22"_s, u"kolvar_sys"_s, working, u"kolvar_21"_s});
        t.ui->answers = {true};
        t.w->b_up_verClick();
        QVERIFY2(t.ui->errors.isEmpty(), qPrintable(t.ui->errors.join(u'\n')));
        for (const QString& d : {u"kolvar_21"_s, u"kolvar_22"_s}) {
            PgSession s(d);
            QCOMPARE(column(s, u"select v from public.t_steps order by n"_s),
                     (QStringList{u"001"_s, u"002"_s, u"4"_s, u"009"_s, u"010"_s, u"010b"_s, u"11"_s}));
        }
        PgSession shared(u"kolvar_sys"_s);
        QCOMPARE(column(shared, u"select v from public.t_steps order by n"_s), QStringList{u"sys"_s});
        PgSession own(working);
        QCOMPARE(own.count(u"select count(*) from public.t_steps"_s), 0);

        const QStringList log = t.logLines();
        QCOMPARE(log.count(u"-------------------------------------------------"_s), 5);
        QCOMPARE(log.first(), u"-------------------------------------------------"_s);
        QVERIFY(log.contains(u" شروع بروز رسانی دیتابیس kolvar_22"_s));
        // The database's name reads left to right on the Persian line.
        QVERIFY(t.w->findChild<QPlainTextEdit*>(u"ls"_s)->toPlainText().contains(u" شروع بروز رسانی دیتابیس \u2066kolvar_22\u2069"_s));
        QVERIFY(log.contains(u" بروز رسانی انجام شد kolvar_21"_s));
        QVERIFY(!log.contains(u" شروع بروز رسانی دیتابیس kolvar_sys"_s));
        QCOMPARE(log.last(), u"---------------------اتمام---------------------------"_s);
        // The walk follows the list's order, whatever the order of the ticks.
        QVERIFY(log.indexOf(u" شروع بروز رسانی دیتابیس kolvar_21"_s) <
                log.indexOf(u" شروع بروز رسانی دیتابیس kolvar_22"_s));
    }

    // A database of the previous release, updated with the update files the build lays out,
    // has the schema of a database made new.
    void previousReleaseBroughtUpToDate()
    {
        createEmpty(u"kolvar_23"_s);
        createEmpty(u"kolvar_sys"_s);
        loadPreviousRelease(u"kolvar_23"_s);
        PgSession old(u"kolvar_23"_s);
        old.run(u"update tbl_pub_options set ver = '1402/05/10'"_s);
        QString error = test_env::createProgramDatabase(u"kolvar_24"_s);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QString fresh = schemaOf(u"kolvar_24"_s);
        QVERIFY(schemaOf(u"kolvar_23"_s) != fresh);

        QDir(Tfm_database_tool::scriptsDir()).removeRecursively();
        QVERIFY(QDir().mkpath(Tfm_database_tool::scriptsDir()));
        const QDir built(QStringLiteral(TAVRIX_UPDATE_SCRIPTS_DIR));
        const QStringList names = built.entryList(QDir::Files, QDir::Name);
        QVERIFY(names.contains(u"11_ver.sql"_s) && names.contains(u"kolvar_sys_objs.sql"_s));
        for (const QString& n : names)
            QVERIFY(QFile::copy(built.filePath(n), Tfm_database_tool::scriptsDir() + n));

        Tool t(working);
        t.w->b_conClick();
        t.select({u"kolvar_23"_s});
        t.ui->answers = {true};
        t.w->b_up_verClick();
        QVERIFY2(t.ui->errors.isEmpty(), qPrintable(t.ui->errors.join(u'\n')));
        const QString report = QString::fromUtf8(readFile(Tpatern::tempdir() + u"rep_extra.txt"_s));
        QVERIFY2(!report.isEmpty() && !report.contains(u"خطا: "_s), qPrintable(report));
        QCOMPARE(old.value(u"select ver from tbl_pub_options"_s).toString(), Tfm_database_tool::programVersion());
        QCOMPARE(schemaOf(u"kolvar_23"_s), fresh);
        // The shared database got its objects.
        PgSession shared(u"kolvar_sys"_s);
        QCOMPARE(shared.count(u"select count(*) from information_schema.tables where table_name = 'tbl_pub_sherkat'"_s), 1);
    }
};

TAVRIX_TEST_MAIN(TestDatabaseToolScripts)
#include "test_database_tool_scripts.moc"
