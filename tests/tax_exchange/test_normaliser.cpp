#include "independent_openssl.h"
#include "invoice_samples.h"
#include "test_data.h"
#include "tax_exchange/core/json_value.h"
#include "tax_exchange/core/normaliser.h"
#include "tax_exchange/core/tax_id.h"

#include <QtTest>

namespace {

// A document of the three parts with the given member texts (JSON), an optional extension.
QString document(const QString& header, const QStringList& body = {}, const QStringList& payments = {},
                 const QString& extension = u"null"_s)
{
    const auto objects = [](const QStringList& items) {
        QStringList out;
        for (const QString& i : items)
            out << u'{' + i + u'}';
        return out.join(u',');
    };
    return u"{\"header\":{"_s + header + u"},\"body\":["_s + objects(body) + u"],\"payments\":["_s +
           objects(payments) + u"],\"extension\":"_s + extension + u'}';
}

const QDateTime kNow(QDate(2024, 5, 5), QTime(10, 15, 30, 250), Qt::UTC);

exchange::Clock fixedClock()
{
    return [] { return kNow; };
}

struct Stored {
    int calls = 0;
    QString u_id, tax_id;
};

exchange::StoreIds recorder(Stored& s)
{
    return [&s](const QString& u, const QString& t) {
        ++s.calls;
        s.u_id = u;
        s.tax_id = t;
        return exchange::Status::success();
    };
}

} // namespace

class TestNormaliser : public QObject {
    Q_OBJECT
private slots:
    void flattening_data()
    {
        QTest::addColumn<QString>("doc");
        QTest::addColumn<QString>("text");
        // Keys sort body[..] < extension < header.. < payments[..]; extension is always "#".
        QTest::newRow("5, empty, null, 7") << document(u"\"a\":5,\"b\":\"\",\"c\":null,\"d\":7"_s) << u"##5#####7"_s;
        QTest::newRow("quote inside a value") << document(u"\"a\":\"say \\\"hi\\\"\""_s) << u"##say \\hi\\"_s;
        QTest::newRow("number sign and blanks kept") << document(u"\"a\":\" x # y \""_s) << u"## x # y "_s;
        QTest::newRow("the string null") << document(u"\"a\":\"null\",\"b\":null"_s) << u"##null##"_s;
        QTest::newRow("numbers as written") << document(u"\"a\":1.50,\"b\":-0,\"c\":1E+2"_s) << u"##1.50#-0#1E+2"_s;
        QTest::newRow("true and false") << document(u"\"a\":true,\"b\":false"_s) << u"##true#false"_s;
        QTest::newRow("empty first value") << document(u"\"z\":1"_s, {u"\"x\":\"\""_s}) << u"####1"_s;
        QTest::newRow("empty last value") << document(u"\"z\":1"_s, {}, {u"\"x\":\"\""_s}) << u"##1##"_s;
        QTest::newRow("extension with a value") << document(u"\"a\":1"_s, {}, {}, u"{\"k\":\"v\"}"_s) << u"##1"_s;
        QTest::newRow("no extension member") << u"{\"header\":{\"a\":1},\"body\":[],\"payments\":[]}"_s << u"##1"_s;
        QTest::newRow("case ignored") << document(u"\"b\":2,\"A\":1,\"a2\":3"_s) << u"##1#3#2"_s;
        QTest::newRow("lines of other member orders")
            << document(u"\"h\":0"_s, {u"\"b\":1,\"a\":2"_s, u"\"a\":3,\"b\":4"_s, u"\"a\":5,\"B\":6,\"b\":7"_s})
            << u"2#1#3#4#5#6#7###0"_s;
        QTest::newRow("Persian, escapes decoded")
            << document(u"\"a\":\"\u06a9\u0627\u0644\u0627 \\\\ \\u005f\""_s) << u"##\u06a9\u0627\u0644\u0627 \\ _"_s;
        QTest::newRow("whitespace and line breaks of the memo")
            << u"{\r\"header\": {\r \"a\": 1 \r },\r \"body\": [ ],\r \"payments\": [ ],\r \"extension\": null\r }"_s
            << u"##1"_s;
    }
    void flattening()
    {
        QFETCH(QString, doc);
        QFETCH(QString, text);
        const auto r = exchange::normalisedText(doc);
        QVERIFY2(r, qPrintable(r.error()));
        QCOMPARE(r.value(), text);
    }

    // Many line items: body[11] sorts before body[2] (and body[100] before body[11]), members
    // alphabetically within a line.
    void manyLines_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("12") << 12;
        QTest::newRow("123") << 123;
    }
    void manyLines()
    {
        QFETCH(int, count);
        QStringList body;
        QStringList indexes;
        for (int i = 0; i < count; ++i) {
            body << u"\"am\":%1,\"adis\":\"d%1\""_s.arg(i);
            indexes << QString::number(i);
        }
        const auto r = exchange::normalisedText(document(u"\"h\":\"H\""_s, body, {u"\"pv\":9"_s}));
        QVERIFY2(r, qPrintable(r.error()));
        indexes.sort();
        if (count == 12)
            QCOMPARE(indexes.mid(0, 5), (QStringList{u"0"_s, u"1"_s, u"10"_s, u"11"_s, u"2"_s}));
        QStringList expected;
        for (const QString& i : indexes)
            expected << u"d%1#%1"_s.arg(i);
        QCOMPARE(r.value(), expected.join(u'#') + u"###H#9"_s);
    }

    // The signing text of the golden invoice document, worked out apart from this code (with
    // Python's json module and the collation written out again).
    void goldenSigningText()
    {
        QString doc = test_data::document(u"invoice_document.txt"_s);
        doc.replace(u"taxid_"_s, u"A1B2C304CDB000000001A1"_s)
            .replace(u"fdate_"_s, u"1700000000000"_s)
            .replace(u"now_"_s, u"null"_s);
        const auto r = exchange::normalisedText(doc);
        QVERIFY2(r, qPrintable(r.error()));
        QCOMPARE(r.value(), test_data::text(u"invoice_signing_text.txt"_s));
    }

    void flatteningFails_data()
    {
        QTest::addColumn<QString>("doc");
        QTest::addColumn<QString>("message");
        QTest::newRow("not JSON") << u"{\"header\": {"_s << u"Invalid JSON"_s;
        QTest::newRow("placeholder left") << document(u"\"a\":fdate_"_s) << u"Invalid JSON at line 1"_s;
        QTest::newRow("empty document") << QString() << u"Invalid JSON"_s;
        QTest::newRow("array") << u"[]"_s << u"not a JSON object"_s;
        QTest::newRow("no header") << u"{\"body\":[],\"payments\":[]}"_s << u"\"header\""_s;
        QTest::newRow("body not an array") << u"{\"header\":{},\"body\":{},\"payments\":[]}"_s << u"\"body\""_s;
        QTest::newRow("no payments") << u"{\"header\":{},\"body\":[]}"_s << u"\"payments\""_s;
        QTest::newRow("line not an object") << u"{\"header\":{},\"body\":[1],\"payments\":[]}"_s << u"Element 0"_s;
    }
    void flatteningFails()
    {
        QFETCH(QString, doc);
        QFETCH(QString, message);
        const auto r = exchange::normalisedText(doc);
        QVERIFY(!r);
        QVERIFY2(r.error().contains(message), qPrintable(r.error()));
    }

    // The whole normalisation of a built invoice: ids stored once, its members filled, the
    // signature valid for the signing text, which is that of the document's own text.
    void normalInvoice()
    {
        auto inv = samples::invoice(2);
        inv.lines[0].set(u"sstt"_s, u"know_how taxid_ inno_"_s);
        auto doc = exchange::invoiceDocument(inv).value();
        exchange::NormalInput in;
        in.factor_inno = u" 1A2B "_s;
        in.factor_date = u" 1403/02/16 "_s; // 2024-05-05
        in.shenase_yekta = u" A1B2C3 "_s;
        Stored stored;
        const auto r = exchange::normal(&doc, in, independent::privatePem(), recorder(stored), fixedClock());
        QVERIFY2(r, qPrintable(r.error()));
        const exchange::NormalOutput& out = r.value();

        const qint64 invoiceTime = QDateTime(QDate(2024, 5, 5), QTime(6, 45, 30, 250), Qt::UTC).toMSecsSinceEpoch();
        QCOMPARE(stored.calls, 1);
        QCOMPARE(stored.u_id, out.u_id);
        QCOMPARE(out.tax_id, exchange::getTaxId_2(u"A1B2C3"_s, invoiceTime, 0x1A2B));
        QCOMPARE(stored.tax_id, out.tax_id);

        const QString str_memo = doc.text();
        const auto parsed = exchange::JsonValue::parse(str_memo).value();
        const auto& header = *parsed.member(u"header");
        QCOMPARE(header.member(u"taxid")->text(), out.tax_id);
        QCOMPARE(header.member(u"indatim")->text(), QString::number(invoiceTime));
        QVERIFY(header.member(u"indati2m")->isNull());
        QCOMPARE(header.member(u"inno")->text(), u"1A2B"_s);
        // Placeholder letters inside a value are left alone.
        QCOMPARE(parsed.find(u"body[0].sstt")->text(), u"know_how taxid_ inno_"_s);
        QCOMPARE(parsed.toCompact(), doc.tree().toCompact());

        QCOMPARE(out.str_body_normal, exchange::normalisedText(str_memo).value());
        QVERIFY(out.str_body_normal.contains(u"#know_how taxid_ inno_#"));
        QVERIFY(!out.dataSignature.contains(u'\n'));
        QVERIFY(independent::verifyRs256(independent::keyPair().publicPem, out.str_body_normal.toUtf8(),
                                         QByteArray::fromBase64(out.dataSignature.toLatin1())));

        // A second send: a new unique id, the stored tax id kept although inno is not hex now.
        in.tax_id = out.tax_id;
        in.factor_inno = u"not-hex"_s;
        auto second = exchange::invoiceDocument(inv).value();
        const auto again = exchange::normal(&second, in, independent::privatePem(), recorder(stored), fixedClock());
        QVERIFY2(again, qPrintable(again.error()));
        QCOMPARE(again.value().tax_id, out.tax_id);
        QVERIFY(again.value().u_id != out.u_id);
        QCOMPARE(stored.calls, 2);
    }

    // A cancellation has no lines or payment: its text is the header's values.
    void normalCancellation()
    {
        auto doc = exchange::cancellationDocument(samples::header({{u"ins_id"_s, u"3"_s}, {u"ir_taxid"_s, u"REF"_s}}))
                       .value();
        exchange::NormalInput in;
        in.factor_inno = u"1A2B"_s;
        in.factor_date = u"1403/02/16"_s;
        in.shenase_yekta = u"A1B2C3"_s;
        in.tax_id = u"TAX-1"_s;
        Stored stored;
        const auto r = exchange::normal(&doc, in, independent::privatePem(), recorder(stored), fixedClock());
        QVERIFY2(r, qPrintable(r.error()));
        const qint64 t = QDateTime(QDate(2024, 5, 5), QTime(6, 45, 30, 250), Qt::UTC).toMSecsSinceEpoch();
        // extension, header: indatim, inno, ins, irtaxid, taxid, tins
        QCOMPARE(r.value().str_body_normal, u"##%1#1A2B#3#REF#TAX-1#14003778990"_s.arg(t));
    }

    void normalFails_data()
    {
        QTest::addColumn<bool>("document");
        QTest::addColumn<QString>("inno");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("taxId");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<int>("storedCalls");
        QTest::addColumn<QString>("message");
        const QByteArray key = independent::privatePem();
        QTest::newRow("date that cannot be converted") << true << u"1A"_s << u"1403/13/01"_s << QString() << key << 0
                                                       << u"'1403/13/01' is not a valid Solar Hijri date"_s;
        QTest::newRow("inno not hexadecimal") << true << u"12-X"_s << u"1403/01/01"_s << QString() << key << 0
                                              << u"'12-X' is not a hexadecimal number"_s;
        QTest::newRow("no document") << false << u"1A"_s << u"1403/01/01"_s << u"T"_s << key << 1
                                     << u"The invoice's subject has no document"_s;
        QTest::newRow("unreadable key") << true << u"1A"_s << u"1403/01/01"_s << QString()
                                        << QByteArray("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n")
                                        << 1 << u"The private key cannot be read"_s;
        QTest::newRow("no key") << true << u"1A"_s << u"1403/01/01"_s << QString() << QByteArray() << 1
                                << u"No private key"_s;
    }
    void normalFails()
    {
        QFETCH(bool, document);
        QFETCH(QString, inno);
        QFETCH(QString, date);
        QFETCH(QString, taxId);
        QFETCH(QByteArray, key);
        QFETCH(int, storedCalls);
        QFETCH(QString, message);
        auto doc = exchange::invoiceDocument(samples::invoice(1)).value();
        Stored stored;
        const auto r = exchange::normal(document ? &doc : nullptr, {inno, date, u"A1B2C3"_s, taxId}, key,
                                        recorder(stored), fixedClock());
        QVERIFY(!r);
        QVERIFY2(r.error().contains(message), qPrintable(r.error()));
        QCOMPARE(stored.calls, storedCalls); // ids stay saved when a later step fails
    }

    void storeFailureEnds()
    {
        auto doc = exchange::invoiceDocument(samples::invoice(1)).value();
        const auto r = exchange::normal(
            &doc, {u"1A"_s, u"1403/01/01"_s, u"A1B2C3"_s, {}}, independent::privatePem(),
            [](const QString&, const QString&) { return exchange::Status::failure(u"row is locked"_s); },
            fixedClock());
        QVERIFY(!r);
        QCOMPARE(r.error(), u"row is locked"_s);
        QVERIFY(!doc.filled());
    }
};

QTEST_GUILESS_MAIN(TestNormaliser)
#include "test_normaliser.moc"
