// The script generator against the test server: the numbered update files written from a
// model database, run on an empty database and on one of the previous release, which then
// both have the model's schema; the users' own functions kept by the drop script; no check
// file without check constraints, and the check and forms files when the model has them.
#include "dbtool_fixture.h"
#include "foundation/core/errors.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace dbtool_fixture;

namespace {

// The update files in the order the update runs them (the generator's version file is
// "011_ver.sql").
const QStringList kUpdateOrder = {u"001_dell_objects.sql"_s, u"002_table.sql"_s, u"003_fielder.sql"_s,
                                  u"005_primarykey.sql"_s, u"006_index.sql"_s, u"007_relation.sql"_s,
                                  u"008_check.sql"_s, u"009_all.sql"_s, u"010_forms.sql"_s,
                                  u"011_ver.sql"_s};

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestSchemaScripts : public QObject {
    Q_OBJECT
    QString model = u"t_scripts_model"_s;
    QTemporaryDir folder;
    const QStringList names = {u"t_scripts_model"_s, u"t_scripts_empty"_s, u"t_scripts_old"_s, u"t_scripts_model2"_s,
                               u"t_scripts_empty2"_s};

    // Generates the update files of `database` into `dir` through the window's command.
    void generate(const QString& database, const QString& dir)
    {
        Tool t(database);
        // The generator reads the port from the server field only, never from the port field.
        const test_env::PgServer pg = test_env::pgServer();
        t.w->findChild<QLineEdit*>(u"e_server"_s)->setText(pg.host + u',' + QString::number(pg.port));
        t.w->findChild<QLineEdit*>(u"e_port"_s)->setText(u"1"_s);
        t.w->b_conClick();
        t.select({database});
        t.w->findChild<QLineEdit*>(u"f_path"_s)->setText(dir);
        t.ui->answers = {true};
        t.w->bscClick();
        QVERIFY2(t.ui->errors.isEmpty(), qPrintable(t.ui->errors.join(u'\n')));
        QCOMPARE(t.ui->questions.last(), u"آيا عمليات انجام شود\r"_s + database + u"  \r"_s + dir + u"\r"_s +
                                             Tfm_database_tool::programVersion());
        QCOMPARE(t.logLines().last(), u" انجام شد "_s + database);
    }

    // Runs the files of `dir` on `database` in the update's order; no batch may fail.
    void apply(const QString& dir, const QString& database)
    {
        Tool t;
        Connection c(u"apply_"_s + database);
        const test_env::PgServer pg = test_env::pgServer();
        t.p->databesecon(c, pg.host, database, pg.user, pg.password, u"auserver"_s, pg.port);
        for (const QString& f : kUpdateOrder)
            t.p->runsql(c, dir + u'/' + f);
        QVERIFY2(t.ui->errors.isEmpty(), qPrintable(t.ui->errors.join(u'\n')));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        for (const QString& n : names)
            drop(n);
        const QString error = test_env::createProgramDatabase(model);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        PgSession(model).run(u"update dbo.tbl_pub_options set ver = '1400/01/01'"_s);
    }
    void cleanupTestCase()
    {
        for (const QString& n : names)
            drop(n);
    }

    void filesFromTheModel()
    {
        // Files of an earlier run that this model does not fill are gone afterwards.
        for (const QString& stale : {u"008_check.sql"_s, u"010_forms.sql"_s}) {
            QFile f(folder.filePath(stale));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
        generate(model, folder.path());
        QStringList written = QDir(folder.path()).entryList(QDir::Files, QDir::Name);
        QCOMPARE(written, (QStringList{u"001_dell_objects.sql"_s, u"002_table.sql"_s, u"003_fielder.sql"_s,
                                       u"005_primarykey.sql"_s, u"006_index.sql"_s, u"007_relation.sql"_s,
                                       u"009_all.sql"_s, u"011_ver.sql"_s}));
        for (const QString& f : written.mid(1)) {
            const QByteArray bytes = readFile(folder.filePath(f));
            QVERIFY2(bytes.startsWith("\xEF\xBB\xBF"), qPrintable(f));
            QVERIFY2(!QByteArray(bytes).replace("\r\n", "").contains('\n'), qPrintable(f)); // CR LF only
            QCOMPARE(bytes.contains("\r\n GO \r\n"), f != u"011_ver.sql"_s);
        }
        // The version is set in the model too.
        QCOMPARE(PgSession(model).value(u"select ver from dbo.tbl_pub_options"_s).toString(),
                 Tfm_database_tool::programVersion());
    }

    void appliedToEmptyAndPreviousRelease()
    {
        createEmpty(u"t_scripts_empty"_s);
        createEmpty(u"t_scripts_old"_s);
        loadPreviousRelease(u"t_scripts_old"_s);
        const QString want = schemaOf(model);
        QVERIFY(schemaOf(u"t_scripts_old"_s) != want);
        for (const QString& d : {u"t_scripts_empty"_s, u"t_scripts_old"_s}) {
            apply(folder.path(), d);
            QCOMPARE(schemaOf(d), want);
            QCOMPARE(PgSession(d).value(u"select ver from dbo.tbl_pub_options"_s).toString(),
                     Tfm_database_tool::programVersion());
        }
        // Run again on an up-to-date database, the files change nothing.
        apply(folder.path(), u"t_scripts_old"_s);
        QCOMPARE(schemaOf(u"t_scripts_old"_s), want);
    }

    void usersOwnFunctionsSurviveTheDropScript()
    {
        PgSession s(u"t_scripts_old"_s);
        s.run(u"create function dbo.ft_zuser_list() returns table (n int) language sql as 'select 1'"_s);
        s.run(u"create function dbo.sp_zuser_fix(a int) returns void language plpgsql as 'begin end'"_s);
        s.run(u"create procedure dbo.sp_zuser_proc() language sql as 'select 1'"_s);
        s.run(u"create function dbo.f_zuser_one() returns int language sql as 'select 1'"_s);
        s.run(u"create function dbo.f_program_own() returns int language sql as 'select 1'"_s);
        s.run(u"create view dbo.v_zuser_view as select 1 as n"_s);
        apply(folder.path(), u"t_scripts_old"_s); // all files: the model's objects come back
        const auto userFunctions = [&] {
            QStringList out;
            for (const QVariantList& r :
                 s.rows(u"select p.proname::text from pg_proc p join pg_namespace n on n.oid = p.pronamespace "
                        u"where n.nspname = 'dbo' and p.proname like any ('{%zuser%,f_program_own}') order by 1"_s))
                out << r.value(0).toString();
            return out;
        };
        QCOMPARE(userFunctions(), (QStringList{u"f_zuser_one"_s, u"ft_zuser_list"_s, u"sp_zuser_fix"_s, u"sp_zuser_proc"_s}));
        QCOMPARE(s.count(u"select count(*) from pg_views where viewname = 'v_zuser_view'"_s), 0);
    }

    void checksAndForms()
    {
        const QString model2 = u"t_scripts_model2"_s;
        const QString error = test_env::createProgramDatabase(model2);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        {
            PgSession m(model2);
            m.run(u"alter table dbo.tbl_sstt add constraint ck_sstt_vra check (vra >= 0)"_s);
            m.run(u"create table dbo.tbl_forms (id integer generated by default as identity primary key, "
                  u"form_name varchar(200), sys_name varchar(200), form_typ integer, topic_htm text, "
                  u"log_show integer, log_edit integer, log_ins integer, log_del integer, "
                  u"rep_1 varchar(50), rep_2 varchar(50), rep_3 varchar(50), rep_4 varchar(50))"_s);
            m.run(u"insert into dbo.tbl_forms (id, form_name, sys_name, form_typ, topic_htm) "
                  u"values (7, 'fm_main', 'اصلی''ها', 1, null)"_s);
        }
        QTemporaryDir dir2;
        generate(model2, dir2.path());
        QVERIFY(QFileInfo::exists(dir2.filePath(u"008_check.sql"_s)));
        QCOMPARE(QString::fromUtf8(readFile(dir2.filePath(u"008_check.sql"_s))).count(u" GO "_s), 3);
        QVERIFY(QFileInfo::exists(dir2.filePath(u"010_forms.sql"_s)));

        createEmpty(u"t_scripts_empty2"_s);
        apply(dir2.path(), u"t_scripts_empty2"_s);
        QCOMPARE(schemaOf(u"t_scripts_empty2"_s), schemaOf(model2));
        PgSession e(u"t_scripts_empty2"_s);
        QCOMPARE(e.rows(u"select id, form_name, sys_name, form_typ, topic_htm, log_show, rep_1 from dbo.tbl_forms"_s),
                 (QList<QVariantList>{{7, u"fm_main"_s, u"اصلی'ها"_s, 1, u" "_s, 1, u" گزارش "_s}}));
        // The identity goes on after the rows the file wrote.
        QCOMPARE(e.value(u"insert into dbo.tbl_forms (form_name) values ('next') returning id"_s).toInt(), 8);
        QVERIFY(e.failure(u"insert into dbo.tbl_sstt (vra) values (-1)"_s).state == u"23514"_s);
    }
};

TAVRIX_TEST_MAIN(TestSchemaScripts)
#include "test_schema_scripts.moc"
