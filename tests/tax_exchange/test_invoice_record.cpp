// The invoice record a send reads by id makes the same document, byte for byte, as the data
// module's rows of the invoice (its header with the lookups, its lines, its company's switch).
#include "foundation/dataset_sql.h"
#include "tax_exchange/core/invoice_document.h"
#include "tax_exchange/invoice_record.h"
#include "tests/tax_exchange/send_fixture.h"

#include <QSqlQuery>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

QVariantMap rowValues(Dataset& ds, int row)
{
    QVariantMap values;
    for (int f = 0; f < ds.fieldCount(); ++f)
        values.insert(ds.fieldDef(f).name, ds.valueAt(row, f));
    return values;
}

exchange::InvoiceRows fromList(Tdm& d)
{
    exchange::InvoiceRows rows;
    Dataset& h = *d.tbl_page_header;
    rows.header = exchange::FieldRow::fromVariants(rowValues(h, h.recNo()));
    for (int r = 0; r < d.tbl_page_body->recordCount(); ++r)
        rows.lines << exchange::FieldRow::fromVariants(rowValues(*d.tbl_page_body, r));
    rows.set_opt_jason = d.tbl_sherkat->field(u"set_opt_jason"_s).asBoolean();
    return rows;
}

exchange::InvoiceRows fromRecord(const InvoiceRecord& record)
{
    exchange::InvoiceRows rows;
    rows.header = exchange::FieldRow::fromVariants(record.header);
    rows.lines = record.lines;
    rows.set_opt_jason = record.set_opt_jason;
    return rows;
}

} // namespace

class TestInvoiceRecord : public QObject {
    Q_OBJECT
    SendFixture f;

private slots:
    void initTestCase()
    {
        const QString err = f.start(u"record"_s);
        QVERIFY2(err.isEmpty(), qPrintable(err));
    }
    void cleanupTestCase() { f.stop(); }

    void sameDocumentAsTheList_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("keepNulls");
        QTest::newRow("plain") << QString() << false;
        // A currency (a lookup of the line), a fractional and a whole floating value, an empty
        // and a null member, and the company's switch off so that nulls stay in the document.
        QTest::newRow("currency, floats, nulls")
            << u"update tbl_page_body set cut_id = (select min(id) from tbl_arz_codes), cui = 2.5, exr = '3', "
               u"nw = null, cfee = '' where header_id = {id} and id = (select min(id) from tbl_page_body "
               u"where header_id = {id}); update tbl_page_body set cui = 4 where header_id = {id} and cui is null"_s
            << true;
        QTest::newRow("cancellation") << u"update tbl_page_header set ins_id = 3, ir_taxid = 'A1' where id = {id}"_s
                                      << false;
    }
    void sameDocumentAsTheList()
    {
        QFETCH(QString, change);
        QFETCH(bool, keepNulls);
        const int id = f.addInvoice(3);
        for (const QString& statement : QString(change).replace(u"{id}"_s, QString::number(id)).split(u';'))
            if (!statement.trimmed().isEmpty())
                f.p->execsql(statement);
        f.p->execsql(u"update tbl_sherkat set set_opt_jason = ? where id = ?"_s, {!keepNulls, f.companyId});
        f.focus(id);
        QVERIFY(f.d->tbl_sherkat->locate(u"id"_s, f.companyId));

        const dataset_sql::Statement read = InvoiceRecord::statement(id);
        QSqlQuery q = dataset_sql::runQuery(&f.p->con, read.sql, read.params, u"record"_s);
        const std::optional<InvoiceRecord> record = InvoiceRecord::from(q);
        QVERIFY(record);
        QCOMPARE(record->id, qint64(id));
        QCOMPARE(record->lines.size(), 3);
        QCOMPARE(record->set_opt_jason, !keepNulls);

        const bool cancellation = record->text(u"ins_id"_s) == u"3"_s;
        const auto expected = cancellation ? exchange::cancellationDocument(fromList(*f.d).header)
                                           : exchange::invoiceDocument(fromList(*f.d));
        const auto made = cancellation ? exchange::cancellationDocument(fromRecord(*record).header)
                                       : exchange::invoiceDocument(fromRecord(*record));
        QVERIFY2(expected, qPrintable(expected.error()));
        QVERIFY2(made, qPrintable(made.error()));
        QCOMPARE(made.value().text(), expected.value().text());
    }

    void missingInvoiceGivesNoRecord()
    {
        const dataset_sql::Statement read = InvoiceRecord::statement(987654321);
        QSqlQuery q = dataset_sql::runQuery(&f.p->con, read.sql, read.params, u"record"_s);
        QVERIFY(!InvoiceRecord::from(q));
    }
};

TAVRIX_TEST_MAIN(TestInvoiceRecord)
#include "test_invoice_record.moc"
