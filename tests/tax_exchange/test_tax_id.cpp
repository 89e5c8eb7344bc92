/*
 * Tests the exchange's tax-id helpers through QtTest data rows: getTaxId_2 builds an id from a
 * fiscal id, a millisecond time and a serial, then appends genCheckDigit of a separate digit text.
 * Each `_data` slot fills named columns that its paired slot reads back with QFETCH. Other slots
 * check hexadecimal serial parsing, with its refusals, and the shape and distinctness of generated
 * UIDs.
 */
#include "tax_exchange/core/tax_id.h"

#include <QRegularExpression>
#include <QSet>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestTaxId : public QObject {
    Q_OBJECT
private slots:
    void taxId_data()
    {
        QTest::addColumn<QString>("yekta");
        QTest::addColumn<qint64>("time");
        QTest::addColumn<qint64>("serial");
        QTest::addColumn<QString>("taxId");
        // 2023-11-14 22:13:20 UTC, serial 0x1A: day part 04CDB, serial part 000000001A.
        QTest::newRow("worked example") << u"A1B2C3"_s << Q_INT64_C(1700000000000) << Q_INT64_C(0x1A)
                                        << u"A1B2C304CDB000000001A1"_s;
        // A serial of 11 hexadecimal digits keeps its last 10; the check text uses all of it
        // (decimal 17592186044415 = 0xFFFFFFFFFFF).
        QTest::newRow("long serial")
            << u"A1B2C3"_s << Q_INT64_C(1700000000000) << Q_INT64_C(0xFFFFFFFFFFF)
            << u"A1B2C304CDBFFFFFFFFFF"_s + exchange::genCheckDigit(u"651662673"
                                                                    u"019675"
                                                                    u"17592186044415");
        // 86400000 ms is day 1, so the day part is 00001. In the check text the day is decimal,
        // padded to six digits (000001), and the serial is decimal, padded to twelve
        // (000000000001).
        QTest::newRow("digits only fiscal id") << u"123456"_s << Q_INT64_C(86400000) << Q_INT64_C(1)
                                               << u"12345600001"_s + u"0000000001"_s +
                                                      exchange::genCheckDigit(u"123456000001000000000001");
    }
    void taxId()
    {
        QFETCH(QString, yekta);
        QFETCH(qint64, time);
        QFETCH(qint64, serial);
        QFETCH(QString, taxId);
        // The whole id is compared, check digit included, so a wrong day, serial or check part
        // fails alike.
        QCOMPARE(exchange::getTaxId_2(yekta, time, serial), taxId);
    }

    // Published Verhoeff examples, and the check digit makes its text valid.
    void checkDigit_data()
    {
        QTest::addColumn<QString>("digits");
        QTest::addColumn<QChar>("check");
        QTest::newRow("236") << u"236"_s << QChar(u'3');
        QTest::newRow("12345") << u"12345"_s << QChar(u'1');
        QTest::newRow("142857") << u"142857"_s << QChar(u'0');
        // An empty text yields '0'; text with a non-digit yields a null QChar rather than a digit.
        QTest::newRow("empty") << QString() << QChar(u'0');
        QTest::newRow("tax id check text") << u"651662673019675000000000026"_s << QChar(u'1');
        QTest::newRow("not digits") << u"12a"_s << QChar();
    }
    void checkDigit()
    {
        QFETCH(QString, digits);
        QFETCH(QChar, check);
        QCOMPARE(exchange::genCheckDigit(digits), check);
    }

    void serialFromInno_data()
    {
        QTest::addColumn<QString>("inno");
        QTest::addColumn<qint64>("serial"); // -1: refused
        QTest::newRow("hex") << u"1A"_s << Q_INT64_C(26);
        QTest::newRow("lower case") << u"ff"_s << Q_INT64_C(255);
        // 7FFFFFFFFFFFFFFF is the largest qint64 and is accepted; one more, or a 17th digit,
        // overflows and is refused.
        QTest::newRow("16 digits") << u"7FFFFFFFFFFFFFFF"_s << std::numeric_limits<qint64>::max();
        QTest::newRow("too large") << u"8000000000000000"_s << Q_INT64_C(-1);
        QTest::newRow("17 digits") << u"10000000000000000"_s << Q_INT64_C(-1);
        QTest::newRow("not hex") << u"12G4"_s << Q_INT64_C(-1);
        QTest::newRow("prefix") << u"0x1A"_s << Q_INT64_C(-1);
        QTest::newRow("empty") << QString() << Q_INT64_C(-1);
        QTest::newRow("persian digits") << u"\u06f1\u06f2"_s << Q_INT64_C(-1);
    }
    void serialFromInno()
    {
        QFETCH(QString, inno);
        QFETCH(qint64, serial);
        const auto r = exchange::invoiceSerialFromInno(inno);
        // A row's serial of -1 means the parse must fail; any other value means it must succeed.
        QCOMPARE(r.isOk(), serial >= 0);
        if (r)
            QCOMPARE(r.value(), serial);
        else
            QVERIFY2(r.error().contains(u'\'' + inno + u'\''), qPrintable(r.error()));
    }

    void uniqueIds()
    {
        // Uppercase 8-4-4-4-12 hexadecimal with version nibble 4 and a variant nibble of 8, 9, A
        // or B.
        static const QRegularExpression shape(u"^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"_s);
        QSet<QString> seen;
        for (int i = 0; i < 1000; ++i) {
            const QString id = exchange::gen_UID();
            QVERIFY2(shape.match(id).hasMatch(), qPrintable(id));
            seen.insert(id);
        }
        // A set of 1000 means no id repeated across the 1000 calls.
        QCOMPARE(seen.size(), 1000);
    }
};

QTEST_GUILESS_MAIN(TestTaxId)
#include "test_tax_id.moc"
