// Merge of invoice lines through the request list, and the row copy.
#include "tests/database/invoice_fixture.h"

#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

// The slots share one database and run in declaration order. Every test except rowCopy builds
// fresh invoices, so line ids are read back through lines() rather than assumed.
class TestLines : public QObject {
    Q_OBJECT
    QString name;
    // onNewDatabase fills name with the database's name, which lets workstationsKeepTheirOwnLists
    // open a second connection to the same database.
    std::unique_ptr<PgSession> s;
    int company = 0;

    // Returns an invoice's line ids in id order; the tests pick lines by position in this list.
    QList<int> lines(int invoice)
    {
        QList<int> out;
        for (const auto& r : s->rows(u"select id from tbl_page_body where header_id = ? order by id"_s, {invoice}))
            out << r[0].toInt();
        return out;
    }
    // Hands the lines over as the request list does: one row per id for user 0.
    static void request(PgSession& w, const QList<int>& ids)
    {
        // Clears only this connection's rows for user 0, so a list held by another session is left
        // alone.
        w.run(u"delete from tbl_pub_request where user_id=0 and session_pid = pg_backend_pid()"_s);
        // The insert sets no session_pid, yet the tests find these rows under pg_backend_pid().
        // The column is therefore filled for the inserting connection.
        for (int id : ids)
            w.run(u"insert into tbl_pub_request (ids, user_id) values (?, ?)"_s, {id, 0});
    }
    QString snapshot()
    {
        // Text of every line in the database in id order, used to show that a refused call changed
        // no line.
        return s->value(u"select string_agg(concat_ws('|', id, header_id, am, fee, prdis, dis, adis, vam, tsstam), ';' order by id) "
                        "from tbl_page_body"_s)
            .toString();
    }
    // The fixture invoice with a third line of the first line's goods (3 x 1000), totals updated.
    int threeLineInvoice()
    {
        const int id = fixture::addInvoice(*s, company);
        // The third line is 3 units at fee 1000 with vra 10, which gives vam 300 and tsstam 3300.
        s->run(u"insert into tbl_page_body (header_id, inf_item, sstid, sstt, am, mu_id, fee, prdis, dis, adis, vra, vam, tsstam) "
               "values (?, 'کالای یک', '2710000138624', 'کالای مالیاتی یک', '3', '1627', '1000', '3000', '0', '3000', '10', '300', '3300')"_s,
               {id});
        // Header totals after adding the third line: prdis 2500 becomes 5500, adis 2400 becomes
        // 5400, vam 240 becomes 540, and tbill 2640 becomes 5940. With these, sp_check returns 0.
        s->run(u"update tbl_page_header set tprdis = '5500', tadis = '5400', tvam = '540', tbill = '5940' where id = ?"_s, {id});
        return id;
    }

private slots:
    void initTestCase()
    {
        QString err;
        s = PgSession::onNewDatabase(u"lines"_s, &err, &name);
        QVERIFY2(s, qPrintable(err));
        company = fixture::addCompany(*s);
    }
    void cleanupTestCase() { s.reset(); }

    void mergeThreeLines()
    {
        const int id = threeLineInvoice();
        const QList<int> l = lines(id);
        QCOMPARE(s->value(u"select sp_check(?)"_s, {id}).toInt(), 0);
        // Listed third line first: the merge goes into it.
        request(*s, {l[2], l[0], l[1]});
        // Merges the lines on this connection's list into the first one listed, then empties the
        // list.
        s->run(u"select sp_riz_tajmi_1()"_s);
        QCOMPARE(lines(id), QList<int>{l[2]});
        const auto row = s->rows(u"select inf_item, am, fee, prdis, dis, adis, vra, vam, tsstam from tbl_page_body where id = ?"_s, {l[2]});
        // The merged line sums all three lines: am 6, prdis 5500, dis 100, adis 5400, vam 540,
        // tsstam 5940. fee is prdis over am, 5500 / 6 = 916.66666667 to eight decimals.
        QCOMPARE(row[0], (QVariantList{u"کالای یک"_s, u"6"_s, u"916.66666667"_s, u"5500"_s, u"100"_s, u"5400"_s, u"10"_s,
                                       u"540"_s, u"5940"_s}));
        QCOMPARE(s->count(u"select count(*) from tbl_pub_request where session_pid = pg_backend_pid()"_s), 0);
        // The merged invoice still adds up.
        QCOMPARE(s->value(u"select sp_check(?)"_s, {id}).toInt(), 0);

        // Lines of one price keep their price as written.
        const int same = threeLineInvoice();
        const QList<int> m = lines(same);
        // Both m[0] and m[2] have fee 1000, so the merged fee stays 1000 as written instead of a
        // recomputed quotient. am is 2 + 3 = 5 and prdis is 2000 + 3000 = 5000.
        request(*s, {m[0], m[2]});
        s->run(u"select sp_riz_tajmi_1()"_s);
        QCOMPARE(s->rows(u"select am, fee, prdis from tbl_page_body where id = ?"_s, {m[0]})[0],
                 (QVariantList{u"5"_s, u"1000"_s, u"5000"_s}));
        // The listed third line is gone and the unlisted second line stays.
        QCOMPARE(lines(same), (QList<int>{m[0], m[1]}));
    }

    void workstationsKeepTheirOwnLists()
    {
        const int mine = threeLineInvoice(), theirs = threeLineInvoice();
        const QList<int> a = lines(mine), b = lines(theirs);
        // A second connection stands for another workstation; it has its own backend pid and so
        // its own request list.
        PgSession other(name);
        request(other, {b[0], b[2]});
        request(*s, {a[0], a[1]});
        // Only this connection's list is merged: a[1] goes into a[0] and the other invoice is
        // untouched.
        s->run(u"select sp_riz_tajmi_1()"_s);
        QCOMPARE(lines(mine), (QList<int>{a[0], a[2]}));
        QCOMPARE(lines(theirs), b);
        // The other workstation's list is still there and merges its own lines.
        QCOMPARE(other.count(u"select count(*) from tbl_pub_request where session_pid = pg_backend_pid()"_s), 2);
        other.run(u"select sp_riz_tajmi_1()"_s);
        // On the other connection, b[2] goes into b[0].
        QCOMPARE(lines(theirs), (QList<int>{b[0], b[1]}));
    }

    void refusedMerges_data()
    {
        QTest::addColumn<QString>("setup");  // {id} the invoice, {other} a second invoice
        QTest::addColumn<QString>("listed"); // line positions of {id} as "0,1"; "o" a line of {other}; "x" no line
        QTest::addColumn<QString>("state");
        // An empty list and lines from two invoices are refused with 22023; a listed id that has
        // no line gives P0002.
        QTest::newRow("nothing listed") << QString() << QString() << u"22023"_s;
        QTest::newRow("two invoices") << QString() << u"0,o"_s << u"22023"_s;
        QTest::newRow("line gone") << QString() << u"0,x"_s << u"P0002"_s;
        // The letter O in '2O0' makes vam unreadable as a number, so the merge is refused with
        // 22023.
        QTest::newRow("amount not a number") << u"update tbl_page_body set vam = '2O0' where header_id = {id} and am = '2'"_s
                                             << u"0,1"_s << u"22023"_s;
        // Lines of an invoice with status 1 cannot be merged; the call fails with 55000.
        QTest::newRow("accepted invoice") << u"update tbl_page_header set status_id = 1 where id = {id}"_s << u"0,1"_s
                                          << u"55000"_s;
    }
    void refusedMerges()
    {
        QFETCH(QString, setup);
        QFETCH(QString, listed);
        QFETCH(QString, state);
        const int id = threeLineInvoice(), other = threeLineInvoice();
        if (!setup.isEmpty())
            s->run(QString(setup).replace(u"{id}"_s, QString::number(id)));
        QList<int> ids;
        // Each entry becomes a line id: a number picks that line of id, o picks the first line of
        // other, and x gives 999999, which has no line.
        for (const QString& p : listed.split(u',', Qt::SkipEmptyParts))
            ids << (p == u"o"_s ? lines(other).first() : p == u"x"_s ? 999999
                                                                     : lines(id)[p.toInt()]);
        request(*s, ids);
        // The snapshot is taken after the list is written, so only changes made by the merge
        // itself would show.
        const QString before = snapshot();
        const auto f = s->failure(u"select sp_riz_tajmi_1()"_s);
        QCOMPARE(f.state, state);
        QVERIFY(!f.message.isEmpty());
        QCOMPARE(snapshot(), before);
    }

    void rowCopy()
    {
        const int id = fixture::addInvoice(*s, company);
        const int line = lines(id).first();
        // As the line-items window sends it, the key column as a text value.
        const int copy = s->value(u"select sp_sys_RowCopy('tbl_page_body',%1,'id')"_s.arg(line)).toInt();
        // The copy is a new row with a new identity id.
        QVERIFY(copy > line);
        const QString values = u"select concat_ws('|', header_id, inf_item, sstid, sstt, am, mu_id, fee, prdis, dis, adis, vra, vam, tsstam) "
                               "from tbl_page_body where id = ?"_s;
        // Every column but the key is copied, header_id included, so the copy lands on the same
        // invoice.
        QCOMPARE(s->value(values, {copy}), s->value(values, {line}));
        QCOMPARE(lines(id).size(), qsizetype(3));
        // Any table of the program with an identity key can be copied.
        const int ident = s->value(u"insert into tbl_sstt (sstid, sstt, noe, vra) values ('1', 'a', 'b', 9) returning id"_s).toInt();
        // Table and key names are matched after trimming and case folding. The function name's
        // case does not matter, because unquoted SQL names fold to lower case.
        QVERIFY(s->value(u"select sp_sys_rowcopy('TBL_SSTT', ?, ' ID ')"_s, {ident}).toInt() > ident);
    }

    void refusedCopies_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("row"); // 0: a line of the fixture
        QTest::addColumn<QString>("state");
        // Only unquoted names of the program's own tables are accepted. Quoted, qualified and
        // catalog names, and names with a statement in them, all give 42P01, undefined table.
        QTest::newRow("unknown table") << u"tbl_nosuch"_s << u"id"_s << 0 << u"42P01"_s;
        QTest::newRow("statement in the table name") << u"tbl_page_body where 1=0; drop table tbl_sstt; --"_s << u"id"_s << 0 << u"42P01"_s;
        QTest::newRow("quoted name") << u"\"tbl_page_body\""_s << u"id"_s << 0 << u"42P01"_s;
        QTest::newRow("table outside the program") << u"pg_class"_s << u"oid"_s << 0 << u"42P01"_s;
        QTest::newRow("qualified name") << u"pg_catalog.pg_class"_s << u"oid"_s << 0 << u"42P01"_s;
        // A key that is not a column, including one with a statement in it, gives 42703, undefined
        // column.
        QTest::newRow("unknown column") << u"tbl_page_body"_s << u"nosuch"_s << 0 << u"42703"_s;
        QTest::newRow("statement in the key") << u"tbl_page_body"_s << u"id = id or true; --"_s << 0 << u"42703"_s;
        // The key must be a numeric column that picks out one row. header_id repeats and sstid is
        // text, so both give 22023.
        QTest::newRow("key that repeats") << u"tbl_page_body"_s << u"header_id"_s << 0 << u"22023"_s;
        QTest::newRow("key not a number") << u"tbl_page_body"_s << u"sstid"_s << 0 << u"22023"_s;
        QTest::newRow("no such row") << u"tbl_page_body"_s << u"id"_s << 999999 << u"P0002"_s;
    }
    void refusedCopies()
    {
        QFETCH(QString, table);
        QFETCH(QString, key);
        QFETCH(int, row);
        QFETCH(QString, state);
        const int id = fixture::addInvoice(*s, company);
        const QString before = snapshot();
        // row 0 stands for the first line of the fresh fixture invoice.
        const auto f = s->failure(u"select sp_sys_rowcopy(?, ?, ?)"_s, {table, row ? row : lines(id).first(), key});
        QCOMPARE(f.state, state);
        QCOMPARE(snapshot(), before);
        // tbl_sstt still exists, so the statement placed in the table name was never run.
        QCOMPARE(s->count(u"select count(*) from pg_tables where schemaname = 'dbo' and tablename = 'tbl_sstt'"_s), 1);
    }

    void copyOfALockedInvoicesLine()
    {
        const int id = fixture::addInvoice(*s, company);
        // Status 1 locks the invoice's lines.
        s->run(u"update tbl_page_header set status_id = 1 where id = ?"_s, {id});
        QCOMPARE(s->failure(u"select sp_sys_rowcopy('tbl_page_body', ?, 'id')"_s, {lines(id).first()}).state, u"55000"_s);
        // The refused copy added no line.
        QCOMPARE(lines(id).size(), qsizetype(2));
    }
};

QTEST_GUILESS_MAIN(TestLines)
#include "test_lines.moc"
