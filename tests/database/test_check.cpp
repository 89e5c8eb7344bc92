// The check procedure: the findings of faulty invoices, one fault at a time.
#include "tests/database/invoice_fixture.h"

#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

// Each data row of faults() builds a new company and invoice, applies one SQL change and compares
// what sp_check reports; the session s is opened once on its own database and shared by every
// slot.
class TestCheck : public QObject {
    Q_OBJECT
    std::unique_ptr<PgSession> s;

    // The findings of an invoice as sorted "param" (header) and "L:param" (line) entries.
    QStringList findings(int id)
    {
        QStringList out;
        // Line findings have a body_id and get the "L:" prefix, while header and company findings
        // do not: a bad fee on a line reads "L:fee", a bad VAT total reads "tvam".
        for (const auto& r : s->rows(u"select case when body_id is null then '' else 'L:' end || param "
                                     "from tbl_debugger where header_id = ?"_s,
                                     {id}))
            out << r[0].toString();
        // Sorting makes the comparison independent of the order in which sp_check writes its rows;
        // duplicates are kept, so two findings on one field appear twice.
        out.sort();
        return out;
    }

private slots:
    void initTestCase()
    {
        QString err;
        // On failure the session is null and err holds the reason, which QVERIFY2 prints before
        // stopping the suite.
        s = PgSession::onNewDatabase(u"check"_s, &err);
        QVERIFY2(s, qPrintable(err));
    }
    void cleanupTestCase() { s.reset(); }

    void faults_data()
    {
        // {id} is the invoice, {co} its company. The fixture's lines are 2 x 1000 and 1 x 500 less
        // 100 at 10% VAT: totals 2500, 100, 2400, 240, 0 and 2640.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("expected");
        // am = '2' picks the 2 x 1000 line and am = '1' picks the 500 line with its 100 discount.
        const QString line1 = u"update tbl_page_body set {set} where header_id = {id} and am = '2'"_s;
        const QString line2 = u"update tbl_page_body set {set} where header_id = {id} and am = '1'"_s;
        const QString head = u"update tbl_page_header set {set} where id = {id}"_s;
        const QString co = u"update tbl_sherkat set {set} where id = {co}"_s;
        // Only {set} is filled in here; {id} and {co} stay until faults() knows the rows it made.
        auto row = [](const char* name, const QString& sql, const QString& set, const QStringList& expected) {
            QTest::newRow(name) << QString(sql).replace(u"{set}"_s, set) << expected;
        };
        // An empty change runs nothing, so the untouched fixture must yield no finding.
        row("correct", QString(), {}, {});
        row("no date", head, u"tarikh = null"_s, {u"tarikh"_s});
        row("no such date", head, u"tarikh = '1402/12/30'"_s, {u"tarikh"_s});
        row("leap day", head, u"tarikh = '1403/12/30'"_s, {});
        row("date as typed elsewhere", head, u"tarikh = '1403/1/15'"_s, {u"tarikh"_s});
        row("unknown subject", head, u"ins_id = 9"_s, {u"ins_id"_s});
        row("no settlement", head, u"setm_id = null"_s, {u"setm_id"_s});
        row("unknown payment method", head, u"pey_pmt_id = 99"_s, {u"pey_pmt_id"_s});
        row("type one without buyer", head, u"tinb = null, bid = ' '"_s, {u"tinb"_s});
        row("type two without buyer", head, u"inty_id = 2, tinb = null"_s, {});
        row("total in Persian digits", head, u"tvam = '۲۴۰'"_s, {u"tvam"_s});
        row("no final amount", head, u"tbill = null"_s, {u"tbill"_s});
        row("price with separators", line1, u"fee = '1,000'"_s, {u"L:fee"_s});
        // 1900 instead of 2 x 1000 leaves the line's prdis and adis and the header's tprdis of
        // 2500 out of step.
        row("line total wrong", line1, u"prdis = '1900'"_s, {u"L:adis"_s, u"L:prdis"_s, u"tprdis"_s});
        // 10% of the 400 left on this line is 40, so 50 also breaks its tsstam of 440 and the
        // header's tvam of 240.
        row("VAT wrong", line2, u"vam = '50'"_s, {u"L:tsstam"_s, u"L:vam"_s, u"tvam"_s});
        // A VAT 0.4 above 40, with a line total that agrees with it, is accepted and gives no
        // finding.
        row("VAT rounded", line2, u"vam = '40.4', tsstam = '440.4'"_s, {});
        row("discount total wrong", head, u"tdis = '0'"_s, {u"tdis"_s});
        // Both expected entries are tbill, and the sorted list keeps both of them.
        row("final amount wrong", head, u"tbill = '2650'"_s, {u"tbill"_s, u"tbill"_s});
        // An other tax of 10 is counted in neither the line's tsstam nor the header's todam of 0.
        row("other tax not in totals", line1, u"odam = '10'"_s, {u"L:tsstam"_s, u"todam"_s});
        row("correction without reference", head, u"ins_id = 2"_s, {u"ir_taxid"_s});
        row("correction with reference", head, u"ins_id = 2, ir_taxid = 'TAX-SRC'"_s, {});
        row("return referring to itself", head, u"ins_id = 4, ir_taxid = 'TAX-SELF', tax_id = 'TAX-SELF'"_s, {u"ir_taxid"_s});
        // With ins_id 3, a non-numeric final amount and a missing settlement pass; only the
        // missing reference is reported.
        row("cancellation checks no amounts", head, u"ins_id = 3, tbill = 'x', setm_id = null"_s, {u"ir_taxid"_s});
        row("company without fiscal id", co, u"co_shenase_yekta = ''"_s, {u"co_shenase_yekta"_s});
        row("company without key", co, u"co_privatekey = null"_s, {u"co_privatekey"_s});
        // A missing sandbox key is reported only once an invoice has sand_box set, as the next row
        // shows.
        row("sandbox without key", co, u"sandbox_privatekey = null"_s, {});
        row("sandbox invoice without key",
            u"update tbl_sherkat set sandbox_privatekey = null where id = {co}; update tbl_page_header set sand_box = true where id = {id}"_s,
            QString(), {u"sandbox_privatekey"_s});
        row("no company", head, u"sherkat_id = null"_s, {u"sherkat_id"_s});
        row("unknown company", head, u"sherkat_id = 999999"_s, {u"sherkat_id"_s});
        row("goods id too short", line2, u"sstid = '123'"_s, {u"L:sstid"_s});
        row("no unit", line1, u"mu_id = null"_s, {u"L:mu_id"_s});
        row("no lines", u"delete from tbl_page_body where header_id = {id}"_s, QString(), {u"tbl_page_body"_s});
    }
    void faults()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, expected);
        // Every row gets a fresh company and invoice, so earlier rows' changes cannot leak in,
        // though their rows stay in the database.
        const int company = fixture::addCompany(*s);
        const int id = fixture::addInvoice(*s, company);
        // The ids are put into the text as numbers; the sandbox row's text holds two statements.
        if (!change.isEmpty())
            s->run(QString(change).replace(u"{id}"_s, QString::number(id)).replace(u"{co}"_s, QString::number(company)));
        // Called as the validation commands send it.
        QCOMPARE(s->value(u"select sp_check(%1)"_s.arg(id)).toInt(), expected.size());
        QCOMPARE(findings(id), expected);
        // A second check replaces the findings rather than adding to them.
        s->run(u"select sp_check(?)"_s, {id});
        QCOMPARE(findings(id), expected);
    }

    void lineFindingsNameTheirLine()
    {
        const int id = fixture::addInvoice(*s, fixture::addCompany(*s));
        const int second = s->value(u"select max(id) from tbl_page_body where header_id = ?"_s, {id}).toInt();
        // A quantity that is not a number gives exactly one finding, on this line.
        s->run(u"update tbl_page_body set am = 'دو' where id = ?"_s, {second});
        s->run(u"select sp_check(?)"_s, {id});
        const auto rows = s->rows(u"select body_id, param, val from tbl_debugger where header_id = ?"_s, {id});
        QCOMPARE(rows.size(), qsizetype(1));
        QCOMPARE(rows[0][0].toInt(), second);
        QCOMPARE(rows[0][1].toString(), u"am"_s);
        // val must begin with the line's position and carry the rejected value.
        QVERIFY2(rows[0][2].toString().startsWith(u"ردیف 2:"_s), qPrintable(rows[0][2].toString()));
        QVERIFY(rows[0][2].toString().contains(u"دو"_s));
        // The line-items window counts the findings of one line.
        QCOMPARE(s->count(u"select count(id) as adad from tbl_debugger where body_id =%1"_s.arg(second)), 1);
        // Fixing the invoice and checking again leaves no finding.
        s->run(u"update tbl_page_body set am = '1' where id = ?"_s, {second});
        // sp_check returns the number of findings, which is zero here.
        QCOMPARE(s->value(u"select sp_check(?)"_s, {id}).toInt(), 0);
    }

    void unknownInvoice()
    {
        // No invoice has id 0; sp_check raises SQLSTATE P0002 (no_data_found) and writes no
        // finding for it.
        const auto f = s->failure(u"select sp_check(0)"_s);
        QCOMPARE(f.state, u"P0002"_s);
        QCOMPARE(s->count(u"select count(*) from tbl_debugger where header_id = 0"_s), 0);
    }
};

QTEST_GUILESS_MAIN(TestCheck)
#include "test_check.moc"
