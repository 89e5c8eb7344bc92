/*
 * Checks the solar_hijri conversion between QDate and zero-padded yyyy/mm/dd text in both
 * directions, using the same table for Tpatern::shstr so that it agrees with solar_hijri::format.
 * It also checks the leap-year rule over a span of years and a day-by-day round trip over sixty
 * years. Last, it checks that parse refuses dates that cannot exist and texts that are not in the
 * padded form.
 */
#include "foundation/core/solar_hijri.h"
#include "foundation/upatern.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestSolarHijri : public QObject {
    Q_OBJECT
private slots:
    void conversion_data()
    {
        QTest::addColumn<QDate>("gregorian");
        QTest::addColumn<QString>("solar");
        // Around the leap years 1399, 1403 and 1408 (remainders 13, 17 and 22 of 33).
        QTest::newRow("last day of leap 1399") << QDate(2021, 3, 20) << u"1399/12/30"_s;
        QTest::newRow("new year 1400") << QDate(2021, 3, 21) << u"1400/01/01"_s;
        QTest::newRow("last day of common 1402") << QDate(2024, 3, 19) << u"1402/12/29"_s;
        QTest::newRow("new year 1403") << QDate(2024, 3, 20) << u"1403/01/01"_s;
        QTest::newRow("last day of leap 1403") << QDate(2025, 3, 20) << u"1403/12/30"_s;
        QTest::newRow("new year 1404") << QDate(2025, 3, 21) << u"1404/01/01"_s;
        QTest::newRow("end of month 6") << QDate(2024, 9, 21) << u"1403/06/31"_s;
        QTest::newRow("start of month 7") << QDate(2024, 9, 22) << u"1403/07/01"_s;
        QTest::newRow("last day of common 1407") << QDate(2029, 3, 19) << u"1407/12/29"_s;
        QTest::newRow("last day of leap 1408") << QDate(2030, 3, 20) << u"1408/12/30"_s;
        QTest::newRow("program version date") << QDate(2024, 4, 17) << u"1403/01/29"_s;
    }
    void conversion()
    {
        QFETCH(QDate, gregorian);
        QFETCH(QString, solar);
        QCOMPARE(solar_hijri::format(gregorian), solar);
        QCOMPARE(solar_hijri::parse(solar), gregorian);
        // A time of 23:59 must still give that same day's solar date, so shstr must not move the
        // date by the time of day.
        QCOMPARE(Tpatern::shstr(QDateTime(gregorian, QTime(23, 59))), solar);
    }

    void leapRule()
    {
        QList<int> leaps;
        for (int y = 1396; y <= 1430; ++y)
            if (solar_hijri::isLeapYear(y))
                leaps << y;
        // The gaps are four years, except five between 1403 and 1408; 1396, whose remainder of 33
        // is 10, is not in the list.
        QCOMPARE(leaps, (QList<int>{1399, 1403, 1408, 1412, 1416, 1420, 1424, 1428}));
    }

    void everyDayRoundTrips()
    {
        // Sixty years day by day: no gaps, no doubles.
        QDate d(2000, 1, 1);
        // Starting from the day before the first date lets the first pass of the loop compare too.
        QString previous = solar_hijri::format(d.addDays(-1));
        // 366 * 60 = 21960 days, a little over sixty years.
        for (int i = 0; i < 366 * 60; ++i, d = d.addDays(1)) {
            const QString s = solar_hijri::format(d);
            // Plain text comparison works as date order because every part has a fixed,
            // zero-padded width, so any gap or repeat among the formatted days fails here.
            QVERIFY2(s > previous, qPrintable(s));
            QCOMPARE(solar_hijri::parse(s), d);
            previous = s;
        }
    }

    void invalidTexts_data()
    {
        QTest::addColumn<QString>("text");
        // 1402 is a common year, so its month 12 ends at 29, as the 1402 row in conversion_data
        // shows.
        QTest::newRow("30 Esfand of a common year") << u"1402/12/30"_s;
        QTest::newRow("month 13") << u"1402/13/01"_s;
        QTest::newRow("day 0") << u"1402/01/00"_s;
        QTest::newRow("31 in month 7") << u"1402/07/31"_s;
        // Only the two-digit month and day form parses; unpadded parts are refused.
        QTest::newRow("short form") << u"1402/1/1"_s;
        QTest::newRow("empty mask") << u"//"_s;
        QTest::newRow("letters") << u"abcd/ef/gh"_s;
    }
    void invalidTexts()
    {
        QFETCH(QString, text);
        QVERIFY(!solar_hijri::parse(text).isValid());
    }
};

TAVRIX_TEST_MAIN(TestSolarHijri)
#include "test_solar_hijri.moc"
