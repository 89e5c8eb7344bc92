// What reports compute from a real table: money fields as numbers in
// expressions and in the memos' display formats.
#include "dormant_services/report/report.h"
#include "foundation/core/errors.h"
#include "foundation/upatern.h"
#include "tests/support/db_fixture.h"
#include "tests/support/run_command.h"
#include "tests/support/test_env.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace report;

class TestReportValues : public QObject {
    Q_OBJECT
    DbFixture db;
    Tpatern* p = nullptr;
    QTemporaryDir dir;
    std::unique_ptr<Dataset> sales;
    ReportDbDataset* link = nullptr;

    QString file(const QString& name) const { return dir.filePath(name); }

private slots:
    void initTestCase()
    {
        const QString err =
            db.start(test_env::uniqueDatabaseName(u"report_values"_s));
        QVERIFY2(err.isEmpty(), qPrintable(err));
        p = db.services.get();
        db.exec(
            u"create table dbo.t_sales (id integer primary key, name varchar(50), "
            u"phone varchar(20), code varchar(10), "
            "ref varchar(30), amount numeric(19,4), total numeric(19,4), rate numeric(19,4))"_s);
        db.exec(
            u"insert into dbo.t_sales values (1, 'فروشگاه مهر', '09120000001', "
            u"'0012', '1234567890123456789', 1500, 45300000, 0.125), "
            "(2, 'Kala Co', '02188776655', '0100', '0000000000000000042', 45300000, 1, 0.09)"_s);
        sales = std::make_unique<Dataset>(u"sales"_s);
        sales->setConnection(&p->con);
        sales->addFields(
            {FieldDef::data(u"id"_s, FieldType::Integer),
             FieldDef::data(u"name"_s, FieldType::WideText, u"نام"_s),
             FieldDef::data(u"phone"_s, FieldType::WideText, u"تلفن"_s),
             FieldDef::data(u"code"_s, FieldType::WideText, u"کد"_s),
             FieldDef::data(u"ref"_s, FieldType::WideText, u"مرجع"_s),
             FieldDef::data(u"amount"_s, FieldType::Currency, u"مبلغ"_s),
             FieldDef::data(u"total"_s, FieldType::Currency, u"جمع"_s),
             FieldDef::data(u"rate"_s, FieldType::Currency, u"نرخ"_s)});
        p->activedataset(sales.get(), u"select * from t_sales order by id"_s);
        link = new ReportDbDataset(u"sales"_s, sales.get(), p);
        p->frlink(*link);
    }
    void cleanupTestCase()
    {
        sales.reset();
        db.stop();
    }

    // Money fields (numeric(19,4)) of the first row: 1500, 45,300,000 and a rate
    // of 0.125.
    void moneyIsANumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QVariant>(
            "number"); // what the memo shows as a number, if anything
        const auto f = [](const char16_t* name) -> QString {
            return u"<sales.\""_s + QString::fromUtf16(name) + u"\">"_s;
        };
        const QString amount = f(u"مبلغ"), total = f(u"جمع"), rate = f(u"نرخ");
        QTest::newRow("as it is")
            << u"[%1]"_s.arg(amount) << QString() << u"1500"_s << QVariant(1500);
        QTest::newRow("plus one") << u"[%1 + 1]"_s.arg(amount) << QString()
                                  << u"1501"_s << QVariant(1501);
        QTest::newRow("less than")
            << u"[%1 < 99]"_s.arg(total) << QString() << u"False"_s << QVariant();
        QTest::newRow("less than, not by letters")
            << u"[%1 < 200]"_s.arg(amount) << QString() << u"False"_s << QVariant();
        QTest::newRow("times") << u"[%1 * 3]"_s.arg(amount) << QString()
                               << u"4500"_s << QVariant(4500);
        QTest::newRow("divided") << u"[%1 / 1000]"_s.arg(total) << QString()
                                 << u"45300"_s << QVariant(45300);
        QTest::newRow("times the rate")
            << u"[%1 * %2]"_s.arg(amount, rate) << QString() << u"187.5"_s
            << QVariant(187.5);
        QTest::newRow("a rate")
            << u"[%1]"_s.arg(rate) << QString() << u"0.125"_s << QVariant(0.125);
        QTest::newRow("a rate, two places or more")
            << u"[%1]"_s.arg(rate) << u"0.00##"_s << u"0.125"_s << QVariant(0.125);
        QTest::newRow("a rate in percent")
            << u"[%1 * 100]%"_s.arg(rate) << u"0.#"_s << u"12.5%"_s << QVariant();
        QTest::newRow("thousands") << u"[%1]"_s.arg(total) << u"#,##0"_s
                                   << u"45,300,000"_s << QVariant(45300000);
        QTest::newRow("inside a text")
            << u"مبلغ: [%1] ریال"_s.arg(amount) << u"#,##0"_s
            << u"مبلغ: 1,500 ریال"_s << QVariant();
        QTest::newRow("a fraction below zero")
            << u"[%1 - 1500.5]"_s.arg(amount) << QString() << u"-0.5"_s
            << QVariant(-0.5);
    }
    void moneyIsANumber()
    {
        QFETCH(QString, text);
        QFETCH(QString, format);
        QFETCH(QString, shown);
        QFETCH(QVariant, number);
        Report r;
        r.addDataset(link);
        ReportBand title;
        title.kind = BandKind::ReportTitle;
        ReportObject memo;
        memo.text = text;
        memo.displayFormat = format;
        title.objects.push_back(memo);
        r.tmpl.bands.push_back(title);
        QCOMPARE(runCommand([&] { r.prepareReport(); }), QString());
        const ReportObject& got = r.prepared.at(0).objects.at(0);
        QCOMPARE(got.text, shown);
        QCOMPARE(got.number.isValid(), number.isValid());
        if (number.isValid())
            QCOMPARE(got.number.toDouble(), number.toDouble());
    }
};

TAVRIX_TEST_MAIN(TestReportValues)
#include "test_report_values.moc"
