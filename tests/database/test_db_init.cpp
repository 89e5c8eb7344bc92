// scripts/db-init and the database it makes: tables in the program's field order, the shims
// and columns the program's SQL texts rely on, indexes, version, and updates in place.
#include "tests/database/pg_session.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The outcome of one db-init run: its exit code, or -1 when it did not exit normally, and its
// stdout and stderr merged.
struct Run {
    int code = -1;
    QString output;
};

// Runs scripts/db-init against the test server, optionally over another folder of SQL files.
Run dbInit(const QString& name, const QString& databaseDir = {})
{
    // The server address and login come from the test settings and reach the script as the usual
    // libpq variables.
    const test_env::PgServer pg = test_env::pgServer();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"PGHOST"_s, pg.host);
    env.insert(u"PGPORT"_s, QString::number(pg.port));
    env.insert(u"PGUSER"_s, pg.user);
    env.insert(u"PGPASSWORD"_s, pg.password);
    // Set only when given, so the script otherwise uses its own SQL folder.
    if (!databaseDir.isEmpty())
        env.insert(u"TAVRIX_DATABASE_DIR"_s, databaseDir);
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(test_env::sourceDir() + u"/scripts/db-init"_s, {name});
    // Waits up to five minutes for the script.
    p.waitForFinished(300000);
    // A crashed process reports -1 instead of an exit code, so callers cannot mistake it for
    // success.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

// Copies files and folders recursively and stops at the first copy or folder that fails;
// QFile::copy does not overwrite, so to must not already hold any of the names.
bool copyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    for (const QFileInfo& fi : QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = to + u'/' + fi.fileName();
        if (fi.isDir() ? !copyTree(fi.filePath(), target) : !QFile::copy(fi.filePath(), target))
            return false;
    }
    return true;
}

} // namespace

// Slots run in declaration order on one database, so the checks of tables, statements and shims
// see it before runAgainKeepsTheData and the slots after it change it; admin is a second session
// on postgres for lookups of whole databases.
class TestDbInit : public QObject {
    Q_OBJECT
    QString name;
    std::unique_ptr<PgSession> s;
    std::unique_ptr<PgSession> admin;

    // Lists a dbo table's columns in field order as "name type", spelling varchar and numeric with
    // their sizes: tar_log gives "tar_log varchar(10)", token_ver gives "token_ver numeric(19,4)",
    // and others give the bare type such as "integer".
    QStringList columns(const QString& table)
    {
        QStringList out;
        for (const auto& r : s->rows(u"select column_name || ' ' || case when data_type = 'character varying' then "
                                     "'varchar(' || character_maximum_length || ')' when data_type = 'numeric' then "
                                     "'numeric(' || numeric_precision || ',' || numeric_scale || ')' else data_type end "
                                     "from information_schema.columns where table_schema = 'dbo' and table_name = ? "
                                     "order by ordinal_position"_s,
                                     {table}))
            out << r[0].toString();
        return out;
    }
    bool databaseExists(const QString& db)
    {
        // Exactly one matching row means the database exists; the lookup runs on admin because s
        // is bound to a single database.
        return admin->count(u"select count(*) from pg_database where datname = ?"_s, {db}) == 1;
    }

private slots:
    void initTestCase()
    {
        QString err;
        // name receives the created database's name, which later slots hand to db-init to run it
        // again over the same database.
        s = PgSession::onNewDatabase(u"init"_s, &err, &name);
        QVERIFY2(s, qPrintable(err));
        admin = std::make_unique<PgSession>(u"postgres"_s);
    }
    void cleanupTestCase()
    {
        s.reset();
        admin.reset();
    }

    void tables_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("expected");
        // Built in field order, with the loops appending runs of varchar(50) columns in between.
        QStringList header{u"id integer"_s, u"p_id integer"_s, u"tree_id integer"_s, u"other_page_id integer"_s,
                           u"sand_box boolean"_s, u"tar_log varchar(10)"_s, u"zaman_log varchar(10)"_s};
        header << u"ir_taxid varchar(500)"_s << u"tax_id varchar(500)"_s << u"u_id text"_s << u"ref_id text"_s;
        header << u"status_id integer"_s << u"ins_id integer"_s << u"inp_id integer"_s << u"sherkat_id integer"_s
               << u"inty_id integer"_s << u"tob_id integer"_s;
        for (const char* c : {"tinb", "bid", "bpc"})
            header << QString::fromLatin1(c) + u" varchar(50)"_s;
        header << u"tarikh varchar(10)"_s << u"inf_shomare varchar(50)"_s << u"inf_sharh varchar(200)"_s << u"inno varchar(50)"_s
               << u"inf_coname varchar(500)"_s;
        for (const char* c : {"tprdis", "tdis", "tadis", "tvam", "todam", "tbill"})
            header << QString::fromLatin1(c) + u" varchar(50)"_s;
        header << u"setm_id integer"_s;
        for (const char* c : {"cap", "insp", "sbc", "bbc", "bpn"})
            header << QString::fromLatin1(c) + u" varchar(50)"_s;
        header << u"ft_id integer"_s;
        for (const char* c : {"scln", "cdcn", "cdcd", "scc", "tonw", "tocv", "torv", "crn", "billid", "tvop", "tax17", "pey_iinn",
                              "pey_acn", "pey_trmn", "pey_trn", "pey_pcn", "pey_pid", "pey_pdt", "pey_pv"})
            header << QString::fromLatin1(c) + u" varchar(50)"_s;
        header << u"pey_pmt_id integer"_s << u"tinc varchar(50)"_s;
        QTest::newRow("tbl_page_header") << u"tbl_page_header"_s << header;

        QStringList body{u"id integer"_s, u"header_id integer"_s, u"inf_item varchar(500)"_s, u"sstid varchar(50)"_s,
                         u"sstt varchar(4000)"_s, u"am varchar(50)"_s, u"mu_id varchar(50)"_s};
        for (const char* c : {"fee", "prdis", "dis", "vra", "adis", "vam", "tsstam", "cfee"})
            body << QString::fromLatin1(c) + u" varchar(50)"_s;
        body << u"cut_id integer"_s;
        for (const char* c : {"exr", "odt", "odr", "odam", "olt", "olr", "olam", "consfee", "spro", "bros", "tcpbs", "cop", "vop",
                              "bsrn", "nw", "ssrv", "sscv", "pspd"})
            body << QString::fromLatin1(c) + u" varchar(50)"_s;
        body << u"cui double precision"_s;
        QTest::newRow("tbl_page_body") << u"tbl_page_body"_s << body;

        QTest::newRow("tbl_sherkat") << u"tbl_sherkat"_s
                                     << QStringList{u"id integer"_s, u"co_sehnase_meli varchar(50)"_s, u"co_shenase_yekta varchar(50)"_s,
                                                    u"co_name varchar(500)"_s, u"co_privatekey text"_s,
                                                    u"sandbox_shenase_yekta varchar(50)"_s, u"sandbox_privatekey text"_s,
                                                    u"read_timer integer"_s, u"set_inno boolean"_s, u"set_opt_jason boolean"_s,
                                                    u"token_ver numeric(19,4)"_s, u"set_opt_vals boolean"_s};
        QTest::newRow("tbl_header_sendes") << u"tbl_header_sendes"_s
                                           << QStringList{u"id integer"_s, u"header_id integer"_s, u"u_id text"_s, u"ref_id text"_s,
                                                          u"status_id integer"_s, u"tarikh varchar(10)"_s,
                                                          u"saat varchar(8)"_s, u"send_state varchar(10)"_s,
                                                          u"send_pid integer"_s, u"sent_at timestamp with time zone"_s};
        QTest::newRow("tbl_ersal_payams") << u"tbl_ersal_payams"_s
                                          << QStringList{u"id integer"_s, u"ersal_id integer"_s, u"param varchar(4000)"_s,
                                                         u"val text"_s, u"header_id integer"_s};
        QTest::newRow("tbl_debugger") << u"tbl_debugger"_s
                                      << QStringList{u"id integer"_s, u"header_id integer"_s, u"param varchar(100)"_s,
                                                     u"val varchar(3000)"_s, u"body_id integer"_s};
        QTest::newRow("tbl_sstt") << u"tbl_sstt"_s
                                  << QStringList{u"id integer"_s, u"sstid varchar(500)"_s, u"mal boolean"_s, u"sstt varchar(500)"_s,
                                                 u"noe varchar(500)"_s, u"vra numeric(19,4)"_s};
        QTest::newRow("tbl_arz_codes") << u"tbl_arz_codes"_s
                                       << QStringList{u"id integer"_s, u"cod varchar(50)"_s, u"yeka varchar(50)"_s,
                                                      u"namer varchar(200)"_s, u"keshvar varchar(200)"_s};
        QTest::newRow("tbl_pub_request") << u"tbl_pub_request"_s
                                         << QStringList{u"id integer"_s, u"ids integer"_s, u"user_id integer"_s, u"session_pid integer"_s};
        QTest::newRow("tbl_request") << u"tbl_request"_s
                                     << QStringList{u"id integer"_s, u"sherkat_id integer"_s, u"db_page_id integer"_s};
    }
    // The whole list is compared, so a missing, extra, retyped or moved column fails the row.
    void tables()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, expected);
        QCOMPARE(columns(table), expected);
    }

    void programsStatements_data()
    {
        QTest::addColumn<QString>("sql");
        // The program's SQL texts as it sends them, with isnull, getdate and unqualified table
        // names that must resolve in the new database; each text is its own row name.
        const char* texts[] = {
            "select getdate() as srvdate  ",
            "SELECT * FROM tbl_page_header WHERE sherkat_id= 0 and( isnull(tarikh,'' )='' or (tarikh >='1402/01/01' and tarikh<='1410/12/29'))",
            "SELECT ISNULL(status_id,0) AS adad FROM tbl_page_header  WHERE id= 0",
            "SELECT * FROM tbl_page_header WHERE  status_id in (3,4,5,6) and sherkat_id= 1 and (tarikh >='1402/01/01' and tarikh<='1410/12/29')",
            "select count(id) as adad from tbl_request ",
            "select sherkat_id as str  from tbl_request limit 1",
            "SELECT * FROM tbl_page_header WHERE sherkat_id= 1 and other_page_id in (select db_page_id from tbl_request ) ",
            "select count(id) as str from tbl_debugger where  header_id= 0",
            "select count(id) as str from tbl_header_sendes where  header_id= 0",
            "select count(id) as str from tbl_page_body where header_id= 0",
            "select count(id)-1 as str from tbl_page_header where tree_id=0",
            "select count(id) as str from tbl_debugger where  body_id= 0",
            "select * from tbl_ersal_payams where ersal_id=0",
            "select count(id) as str from tbl_ersal_payams where header_id=0",
            "SELECT co_name AS str FROM tbl_sherkat WHERE id= 0",
            "update tbl_page_header set status_id=5,ref_id='R-1' where id=0",
            "update tbl_page_header set status_id=0 where id=0",
            "delete from tbl_pub_request where user_id=0",
            "select ver as str from tbl_pub_options limit 1",
            "SELECT isnull(send_printer,0)  as adad FROM tbl_pub_options",
            "SELECT fax_name AS str FROM tbl_pub_options ",
            "select * from tbl_sstt limit 100",
        };
        for (const char* t : texts)
            QTest::newRow(t) << QString::fromUtf8(t);
    }
    void programsStatements()
    {
        QFETCH(QString, sql);
        // An empty state means the statement ran; otherwise its message is shown.
        const auto f = s->failure(sql);
        QVERIFY2(f.state.isEmpty(), qPrintable(f.message));
    }

    void versionAndShims()
    {
        QCOMPARE(s->value(u"select ver as str from tbl_pub_options limit 1"_s).toString(), u"1403/01/29"_s);
        // The options table must hold exactly one row, so that reads of it with limit 1 always see
        // the same row.
        QCOMPARE(s->count(u"select count(*) from tbl_pub_options"_s), 1);
        // isnull returns its second argument only when the first is null, in both the integer case
        // and the text case.
        QCOMPARE(s->value(u"select isnull(null::integer, 7)"_s).toInt(), 7);
        QCOMPARE(s->value(u"select isnull('a', 'b')"_s).toString(), u"a"_s);
        QCOMPARE(s->value(u"select getdate() = localtimestamp"_s).toBool(), true);
        // Everything lives in dbo.
        QCOMPARE(s->count(u"select count(*) from pg_tables where schemaname = 'public'"_s), 0);
    }

    void procedures_data()
    {
        QTest::addColumn<QString>("signature");
        // Signatures name their argument types, so an overload with other types does not count.
        for (const char* p : {"sp_set_tree(integer)", "sp_set_inno(integer)", "sp_add_send(integer)", "sp_res_token(text)",
                              "sp_res_refnumber(text,integer,integer)", "sp_res_uid(text,integer,integer)", "sp_res_shenase_meli(text,integer)",
                              "sp_set_status(integer)", "sp_set_web_karposhe(integer)", "sp_del_sendes(integer,integer)",
                              "sp_check(integer)", "sp_gen_from(text,integer)", "sp_del_header(integer)", "sp_riz_tajmi_1()",
                              "sp_sys_rowcopy(text,integer,text)", "sp_change_sheanse_vra(integer,numeric)", "sp_set_def()",
                              "sp_mal_check_shenase(text,text,text,numeric,integer)", "sp_log(integer)", "f_edit(integer)",
                              "f_fix_adad(text)", "isnull(anycompatible,anycompatible)", "getdate()"})
            QTest::newRow(p) << QString::fromLatin1(p);
    }
    void procedures()
    {
        QFETCH(QString, signature);
        // to_regprocedure returns null, rather than raising, when no function in dbo has this
        // signature.
        QVERIFY(!s->value(u"select to_regprocedure(?)::text"_s, {QString(u"dbo."_s + signature)}).isNull());
    }

    void indexesOfEveryRowChange_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::newRow("lines") << u"tbl_page_body"_s << u"header_id"_s;
        QTest::newRow("findings") << u"tbl_debugger"_s << u"header_id"_s;
        QTest::newRow("line findings") << u"tbl_debugger"_s << u"body_id"_s;
        QTest::newRow("sends") << u"tbl_header_sendes"_s << u"header_id"_s;
        QTest::newRow("messages") << u"tbl_ersal_payams"_s << u"ersal_id"_s;
        QTest::newRow("tree") << u"tbl_page_header"_s << u"tree_id"_s;
        QTest::newRow("company list") << u"tbl_page_header"_s << u"sherkat_id"_s;
    }
    void indexesOfEveryRowChange()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        // indkey[0] is an index's first column, so only an index led by this column counts; the
        // regclass cast fails if the table is missing.
        QCOMPARE(s->count(u"select count(*) from pg_index i join pg_attribute a on a.attrelid = i.indrelid and a.attnum = i.indkey[0] "
                          "where i.indrelid = ('dbo.' || ?)::regclass and a.attname = ?"_s,
                          {table, column}) > 0,
                 true);
    }

    void runAgainKeepsTheData()
    {
        // A marker row that must survive the rerun.
        s->run(u"insert into tbl_sherkat (co_name) values ('بماند')"_s);
        // Dropping a function shows whether the rerun creates missing objects again.
        s->run(u"drop function dbo.f_fix_adad(text)"_s);
        const Run r = dbInit(name);
        QVERIFY2(r.code == 0, qPrintable(r.output));
        QCOMPARE(s->count(u"select count(*) from tbl_sherkat where co_name = 'بماند'"_s), 1);
        // The recreated function must turn the Persian digit into "1".
        QCOMPARE(s->value(u"select dbo.f_fix_adad('۱')"_s).toString(), u"1"_s);
        // The seeded rows are not added again: one options row and seven statuses.
        QCOMPARE(s->count(u"select count(*) from tbl_pub_options"_s), 1);
        QCOMPARE(s->count(u"select count(*) from tbl_status"_s), 7);
    }

    void newerDatabaseIsLeftAlone()
    {
        // A version newer than the one this db-init knows.
        s->run(u"update tbl_pub_options set ver = '1499/01/01'"_s);
        s->run(u"drop function dbo.f_fix_adad(text)"_s);
        const Run r = dbInit(name);
        // db-init must refuse and name its own version in the output.
        QVERIFY(r.code != 0);
        QVERIFY2(r.output.contains(u"1403/01/29"_s), qPrintable(r.output));
        // The dropped function stays dropped, so nothing was applied before the refusal.
        QCOMPARE(s->count(u"select count(*) from pg_proc where proname = 'f_fix_adad'"_s), 0);
        QCOMPARE(s->value(u"select ver from tbl_pub_options"_s).toString(), u"1499/01/01"_s);
        // Putting the version back lets db-init run again, which also recreates f_fix_adad for the
        // slots after this one.
        s->run(u"update tbl_pub_options set ver = '1403/01/29'"_s);
        QCOMPARE(dbInit(name).code, 0);
    }

    void updateScripts()
    {
        QTemporaryDir dir;
        // A copy of the SQL folder, so the update scripts added here never touch the source tree.
        QVERIFY(copyTree(test_env::sourceDir() + u"/database"_s, dir.path()));
        QDir().mkpath(dir.path() + u"/updates"_s);
        // Batches separated by GO lines, as the maintenance tool's script runner reads them.
        QFile good(dir.path() + u"/updates/0001_note.sql"_s);
        QVERIFY(good.open(QIODevice::WriteOnly));
        // The file starts with a UTF-8 byte order mark and uses GO with spaces around it and a
        // lowercase go, so the runner must accept each of these forms.
        good.write("\xEF\xBB\xBF"
                   "alter table dbo.tbl_sstt add column if not exists note varchar(20);\n GO \n"
                   "update dbo.tbl_sstt set note = 'x';\ngo\n");
        good.close();
        Run r = dbInit(name, dir.path());
        QVERIFY2(r.code == 0, qPrintable(r.output));
        // The added column comes last in field order.
        QCOMPARE(columns(u"tbl_sstt"_s).last(), u"note varchar(20)"_s);

        // A failing script keeps nothing of the run.
        QFile bad(dir.path() + u"/updates/0002_bad.sql"_s);
        QVERIFY(bad.open(QIODevice::WriteOnly));
        // The first batch creates a table, and the second fails with a division by zero.
        bad.write("create table dbo.t_half (id integer);\nGO\nselect 1/0;\n");
        bad.close();
        r = dbInit(name, dir.path());
        QVERIFY(r.code != 0);
        QVERIFY2(r.output.contains(u"division by zero"_s), qPrintable(r.output));
        // The table from the first batch is gone, so the whole run was rolled back.
        QCOMPARE(s->count(u"select count(*) from pg_tables where tablename = 't_half'"_s), 0);
    }

    void refusedNames_data()
    {
        QTest::addColumn<QString>("refused");
        QTest::newRow("quote") << u"t\"x"_s;
        QTest::newRow("statement") << u"x; drop database postgres"_s;
        QTest::newRow("connection string") << u"dbname=postgres"_s;
        QTest::newRow("option") << u"-l"_s;
        QTest::newRow("path") << u"../x"_s;
        QTest::newRow("blank") << u"t x"_s;
        // 64 characters, one more than PostgreSQL's 63-byte limit on names.
        QTest::newRow("too long") << QString(64, u'a');
    }
    void refusedNames()
    {
        QFETCH(QString, refused);
        const Run r = dbInit(refused);
        QVERIFY(r.code != 0);
        // The output must report either a refused character or the length.
        QVERIFY2(r.output.contains(u"not allowed"_s) || r.output.contains(u"longer than 63"_s), qPrintable(r.output));
        // Nothing may have been created under the refused name.
        QVERIFY(!databaseExists(refused));
    }

    void newDatabaseOfAnAllowedName()
    {
        // Keeps the name under 63 characters and adds '-' and '.', which db-init must accept; the
        // database is dropped first so that one left from an earlier run does not count, and it is
        // quoted in the drop because of the '-'.
        const QString other = name.left(50) + u"-2.a"_s;
        admin->run(u"drop database if exists \"%1\""_s.arg(other));
        const Run r = dbInit(other);
        QVERIFY2(r.code == 0, qPrintable(r.output));
        QVERIFY(databaseExists(other));
        // A separate session, opened on the new database.
        PgSession o(other);
        QCOMPARE(o.value(u"select ver from tbl_pub_options"_s).toString(), u"1403/01/29"_s);
        // The new database must be made with UTF8 encoding.
        QCOMPARE(o.value(u"select pg_encoding_to_char(encoding) from pg_database where datname = current_database()"_s).toString(),
                 u"UTF8"_s);
    }
};

QTEST_GUILESS_MAIN(TestDbInit)
#include "test_db_init.moc"
