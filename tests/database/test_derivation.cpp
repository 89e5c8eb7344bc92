// Derivation tree, derived invoices, deletion and the edit guard function.
#include "tests/database/invoice_fixture.h"

#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

// The slots run in declaration order on one database, so invoices from earlier tests stay beside
// later ones. Each test therefore checks only the ids it created, or compares totals before and
// after a call.
class TestDerivation : public QObject {
    Q_OBJECT
    std::unique_ptr<PgSession> s;
    // Id of the one company made in initTestCase; every invoice here belongs to it, which
    // derivedKinds relies on when it checks sherkat_id.
    int company = 0;

    // Reads the given columns of one header row. An id with no row gives an empty list, so a
    // QCOMPARE against expected values fails instead of indexing past the end.
    QVariantList header(int id, const QString& columns)
    {
        const auto r = s->rows(u"select %1 from tbl_page_header where id = ?"_s.arg(columns), {id});
        return r.isEmpty() ? QVariantList() : r.first();
    }
    // Folds both row counts into one number, headers times 1000 plus lines: 12 headers and 24
    // lines give 12024. One comparison then shows that neither table gained or lost rows.
    int counts() { return s->count(u"select (select count(*) from tbl_page_header) * 1000 + (select count(*) from tbl_page_body)"_s); }
    // An invoice that the authority has given a tax id.
    int sentInvoice(const QString& taxId)
    {
        const int id = fixture::addInvoice(*s, company);
        // Fills the sending fields that a derived invoice must not inherit, and sets status 1,
        // which the edit guard reads as accepted.
        s->run(u"update tbl_page_header set tax_id = ?, inno = '7', u_id = 'U-1', ref_id = 'R-1', status_id = 1 where id = ?"_s,
               {taxId, id});
        return id;
    }

private slots:
    void initTestCase()
    {
        QString err;
        // Each test class gets its own fresh database, so its ids and counts do not depend on the
        // other test files.
        s = PgSession::onNewDatabase(u"derivation"_s, &err);
        QVERIFY2(s, qPrintable(err));
        company = fixture::addCompany(*s);
    }
    void cleanupTestCase() { s.reset(); }

    void loneInvoiceIsItsOwnTree()
    {
        const int id = fixture::addInvoice(*s, company);
        QCOMPARE(header(id, u"p_id, tree_id"_s), (QVariantList{-1, id}));
        // A source that no longer exists makes the invoice a root again.
        s->run(u"update tbl_page_header set p_id = 999999, tree_id = 5 where id = ?"_s, {id});
        // sp_set_tree rebuilds p_id and tree_id from the stored p_id; 999999 is an id that no
        // invoice has here.
        s->run(u"select sp_set_tree(?)"_s, {id});
        QCOMPARE(header(id, u"p_id, tree_id"_s), (QVariantList{-1, id}));
    }

    void derivedKinds_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("subject"); // ins_id of the new invoice
        QTest::addColumn<bool>("inTree"); // derived under the source, in its tree
        QTest::addColumn<bool>("refers"); // ir_taxid is the source's tax id
        // A plain copy stands alone as its own root and keeps the source's ir_taxid. copy_tree
        // puts the new invoice under the source but still keeps that ir_taxid.
        QTest::newRow("copy") << u"copy"_s << 1 << false << false;
        QTest::newRow("copy in tree") << u"copy_tree"_s << 1 << true << false;
        // The correction, return and cancellation kinds set ins_id to their subject (2, 4, 3) and
        // point ir_taxid at the source's tax id.
        QTest::newRow("correction") << u"eslah"_s << 2 << true << true;
        QTest::newRow("return") << u"bargasht"_s << 4 << true << true;
        QTest::newRow("cancellation") << u"ebtal"_s << 3 << true << true;
        // The kind is matched after trimming and without regard to case.
        QTest::newRow("kind as typed") << u" EBTAL "_s << 3 << true << true;
    }
    void derivedKinds()
    {
        QFETCH(QString, kind);
        QFETCH(int, subject);
        QFETCH(bool, inTree);
        QFETCH(bool, refers);
        // Corrections, returns and cancellations need a source with a tax id, so every row starts
        // from a sent invoice.
        const int src = sentInvoice(u"A1B2C304CDB0000000007X"_s);
        // A distinct earlier ir_taxid shows whether the derived invoice took the source's tax id
        // or kept this value.
        s->run(u"update tbl_page_header set ir_taxid = 'OLD-REF' where id = ?"_s, {src});
        const int id = s->value(u"select sp_gen_from(?, ?)"_s, {kind, src}).toInt();
        // The derived invoice is a new insert, so its id comes after the source's.
        QVERIFY(id > src);

        QCOMPARE(header(id, u"p_id, tree_id, ins_id, ir_taxid"_s),
                 (QVariantList{inTree ? src : -1, inTree ? src : id, subject,
                               refers ? u"A1B2C304CDB0000000007X"_s : u"OLD-REF"_s}));
        // Nothing of the source's sending comes along; the business fields do.
        QCOMPARE(header(id, u"tax_id is null and u_id is null and ref_id is null and inno is null and status_id = 0, "
                            "sherkat_id, tarikh, tinb, tbill"_s),
                 (QVariantList{true, company, u"1403/01/15"_s, u"14000000001"_s, u"2640"_s}));
        // Builds one text per invoice from its lines' business fields in id order. Equal texts
        // mean the lines were copied in the same order with the same values.
        const QString lines = u"select string_agg(concat_ws('|', inf_item, sstid, am, fee, prdis, dis, adis, vra, vam, tsstam), ';' "
                              "order by id) from tbl_page_body where header_id = ?"_s;
        QCOMPARE(s->value(lines, {id}), s->value(lines, {src}));
        // The source still has the fixture's two lines, because deriving copies them and leaves
        // the source as it was.
        QCOMPARE(s->count(u"select count(*) from tbl_page_body where header_id = ?"_s, {src}), 2);
    }

    void treeOfDerivedInvoices()
    {
        // root -> correction -> correction of the correction, and a copy in the tree of that.
        const int root = sentInvoice(u"TAX-ROOT"_s);
        // The first correction must get a tax id and a status before it can be corrected again;
        // refusedDerivations shows the refusal without one.
        const int fix1 = s->value(u"select sp_gen_from('eslah', ?)"_s, {root}).toInt();
        s->run(u"update tbl_page_header set tax_id = 'TAX-FIX1', status_id = 1 where id = ?"_s, {fix1});
        const int fix2 = s->value(u"select sp_gen_from('eslah', ?)"_s, {fix1}).toInt();
        // copy_tree keeps its source's ir_taxid. The copy therefore carries TAX-FIX1, taken over
        // from the second correction, which has no tax id of its own.
        const int copy = s->value(u"select sp_gen_from('copy_tree', ?)"_s, {fix2}).toInt();
        // However deep a derived invoice sits, its tree_id stays the first root's id.
        QCOMPARE(header(fix2, u"p_id, tree_id, ir_taxid"_s), (QVariantList{fix1, root, u"TAX-FIX1"_s}));
        QCOMPARE(header(copy, u"p_id, tree_id, ir_taxid"_s), (QVariantList{fix2, root, u"TAX-FIX1"_s}));
        // The counter of the main window: the other invoices of the same tree.
        QCOMPARE(s->count(u"select count(id)-1 as str from tbl_page_header where tree_id=%1"_s.arg(root)), 3);

        // Deleting an inner invoice hangs what was derived from it under its own source.
        s->run(u"select sp_del_header(?)"_s, {fix2});
        // The copy was derived from the second correction, so it now hangs under the first
        // correction and its tree stays root.
        QCOMPARE(header(copy, u"p_id, tree_id"_s), (QVariantList{fix1, root}));

        // Deleting the root makes its oldest derived invoice the root of what remains.
        const int sibling = s->value(u"select sp_gen_from('copy_tree', ?)"_s, {root}).toInt();
        // Of root's remaining direct children, the first correction was created before sibling and
        // has the lower id, so it is the one promoted.
        s->run(u"select sp_del_header(?)"_s, {root});
        QCOMPARE(header(fix1, u"p_id, tree_id"_s), (QVariantList{-1, fix1}));
        // The deleted root's other child moves under the new root. tree_id changes to the new root
        // for every member, deeper ones included.
        QCOMPARE(header(sibling, u"p_id, tree_id"_s), (QVariantList{fix1, fix1}));
        QCOMPARE(header(copy, u"p_id, tree_id"_s), (QVariantList{fix1, fix1}));
    }

    void treeOfHandedOverInvoices()
    {
        // Another program writes p_id but no tree_id; the save of one invoice fixes its branch.
        const int root = fixture::addInvoice(*s, company);
        const int child = fixture::addInvoice(*s, company);
        const int grandchild = fixture::addInvoice(*s, company);
        // The links grandchild to child to root are written bottom up with tree_id cleared.
        s->run(u"update tbl_page_header set p_id = ?, tree_id = null where id = ?"_s, {child, grandchild});
        s->run(u"update tbl_page_header set p_id = ?, tree_id = null where id = ?"_s, {root, child});
        // Called for the middle invoice only, it fills tree_id upward from root and downward to
        // grandchild.
        s->run(u"select sp_set_tree(?)"_s, {child});
        QCOMPARE(header(child, u"p_id, tree_id"_s), (QVariantList{root, root}));
        QCOMPARE(header(grandchild, u"p_id, tree_id"_s), (QVariantList{child, root}));

        // A branch that leads back to the invoice is refused and changes nothing.
        s->run(u"update tbl_page_header set p_id = ? where id = ?"_s, {grandchild, root});
        // root now points at grandchild, which closes the loop root, grandchild, child, root. The
        // call fails with 22023, invalid parameter value.
        const auto f = s->failure(u"select sp_set_tree(?)"_s, {root});
        QCOMPARE(f.state, u"22023"_s);
        // The refused call leaves root's tree_id as it was before.
        QCOMPARE(header(root, u"tree_id"_s), (QVariantList{root}));
    }

    void refusedDerivations_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("source"); // 0: an invoice without a tax id; -1: no invoice
        QTest::addColumn<QString>("state");
        // An unknown kind and a null kind are both refused with 22023, even though the source
        // invoice exists.
        QTest::newRow("unknown kind") << u"copy2"_s << 0 << u"22023"_s;
        QTest::newRow("no kind") << QString() << 0 << u"22023"_s;
        // A source id with no invoice gives P0002, no data found.
        QTest::newRow("unknown invoice") << u"copy"_s << -1 << u"P0002"_s;
        // Without a tax id on the source, these three kinds give 55000, object not in prerequisite
        // state.
        QTest::newRow("correction without tax id") << u"eslah"_s << 0 << u"55000"_s;
        QTest::newRow("return without tax id") << u"bargasht"_s << 0 << u"55000"_s;
        QTest::newRow("cancellation without tax id") << u"ebtal"_s << 0 << u"55000"_s;
    }
    void refusedDerivations()
    {
        QFETCH(QString, kind);
        QFETCH(int, source);
        QFETCH(QString, state);
        // 999999 stands for an id that no invoice has in this database.
        const int src = source == -1 ? 999999 : fixture::addInvoice(*s, company);
        const int before = counts();
        // A null kind is bound as a typed null text, so the function receives SQL null rather than
        // an empty string.
        const auto f = s->failure(u"select sp_gen_from(?, ?)"_s, {kind.isNull() ? QVariant(QMetaType(QMetaType::QString)) : kind, src});
        QCOMPARE(f.state, state);
        QVERIFY(!f.message.isEmpty());
        // A refused derivation leaves both tables with the same row counts.
        QCOMPARE(counts(), before);
    }

    void deleteRemovesEverythingOfTheInvoice()
    {
        const int id = sentInvoice(u"TAX-DEL"_s);
        const int keep = fixture::addInvoice(*s, company);
        // sp_add_send returns the id of a new sending record for the invoice; the message row
        // inserted next refers to it.
        const int send = s->value(u"select sp_add_send(?)"_s, {id}).toInt();
        s->run(u"insert into tbl_ersal_payams (ersal_id, param, val, header_id) values (?, 'p', 'v', ?)"_s, {send, id});
        // A non-numeric prdis makes sp_check write findings to tbl_debugger for both invoices.
        s->run(u"update tbl_page_body set prdis = 'x' where header_id in (?, ?)"_s, {id, keep});
        s->run(u"select sp_check(?)"_s, {id});
        s->run(u"select sp_check(?)"_s, {keep});
        // keep's findings and lines are counted first, so the test can show that deleting id
        // leaves another invoice untouched.
        const int keepFindings = s->count(u"select count(*) from tbl_debugger where header_id = ?"_s, {keep});
        QVERIFY(keepFindings > 0);

        // Called as the deletion command sends it.
        s->run(u"select sp_del_header(%1)"_s.arg(id));
        // Each entry names a table and the column that ties its rows to the invoice; the text is
        // pasted in front of "= ?".
        for (const QString& table : {u"tbl_page_header where id"_s, u"tbl_page_body where header_id"_s,
                                     u"tbl_header_sendes where header_id"_s, u"tbl_ersal_payams where header_id"_s,
                                     u"tbl_debugger where header_id"_s})
            QCOMPARE(s->count(u"select count(*) from %1 = ?"_s.arg(table), {id}), 0);
        QCOMPARE(s->count(u"select count(*) from tbl_debugger where header_id = ?"_s, {keep}), keepFindings);
        QCOMPARE(s->count(u"select count(*) from tbl_page_body where header_id = ?"_s, {keep}), 2);

        // Deleting the same id a second time finds nothing and fails with P0002.
        QCOMPARE(s->failure(u"select sp_del_header(?)"_s, {id}).state, u"P0002"_s);
    }

    void editGuard()
    {
        // Four invoices cover the guard's cases: never sent, accepted, status 3 with u_id equal to
        // tax_id, and status 3 with a u_id of its own.
        const int open = fixture::addInvoice(*s, company);
        const int accepted = sentInvoice(u"TAX-OK"_s);
        const int portal = fixture::addInvoice(*s, company);
        // Unlike rejected, this invoice has u_id equal to its tax id and no inno or ref_id.
        s->run(u"update tbl_page_header set tax_id = 'TAX-P', u_id = 'TAX-P', status_id = 3 where id = ?"_s, {portal});
        const int rejected = sentInvoice(u"TAX-NO"_s);
        s->run(u"update tbl_page_header set status_id = 3 where id = ?"_s, {rejected});
        // Read as the edit guard reads it.
        const QString guard = u"select dbo.f_edit(%1) as adad"_s;
        // f_edit gives 1 when the invoice may be edited and 0 when not. The two status 3 invoices
        // get different results, so status alone does not decide it.
        QCOMPARE(s->value(guard.arg(open)).toInt(), 1);
        QCOMPARE(s->value(guard.arg(accepted)).toInt(), 0);
        QCOMPARE(s->value(guard.arg(portal)).toInt(), 0);
        QCOMPARE(s->value(guard.arg(rejected)).toInt(), 1);
        // An id without an invoice fails with P0002 instead of returning 0 or 1.
        QCOMPARE(s->failure(guard.arg(999999)).state, u"P0002"_s);
    }
};

QTEST_GUILESS_MAIN(TestDerivation)
#include "test_derivation.moc"
