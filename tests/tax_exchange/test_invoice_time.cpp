#include "foundation/core/solar_hijri.h"
#include "tax_exchange/core/invoice_time.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// A clock standing at `at`; its time() is the time of day the invoice time takes.
exchange::Clock fixedClock(const QDateTime& at)
{
    return [at] { return at; };
}

} // namespace

class TestInvoiceTime : public QObject {
    Q_OBJECT
private slots:
    void persianToGregorian_data()
    {
        QTest::addColumn<QString>("solar");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("gregorian"); // empty: a conversion failure
        QTest::newRow("1402 new year") << u"1402/01/01"_s << 0 << u"2023/03/21"_s;
        QTest::newRow("1403 new year") << u"1403/01/01"_s << 0 << u"2024/03/20"_s;
        QTest::newRow("Gregorian new year, unmarked") << u"1402/10/11"_s << 0 << u"2024/01/01"_s;
        QTest::newRow("day before it, marked") << u"1403/10/11"_s << 0 << u"2024/12/31"_s;
        QTest::newRow("Gregorian new year, marked") << u"1403/10/12"_s << 0 << u"2025/01/01"_s;
        QTest::newRow("last day of 1402") << u"1402/12/29"_s << 0 << u"2024/03/19"_s;
        QTest::newRow("kind 1") << u"1402/10/11"_s << 1 << u"2024 Jan 01"_s;
        QTest::newRow("separators not read") << u"1402-01x01"_s << 0 << u"2023/03/21"_s;
        QTest::newRow("nine characters") << u"1402/01/5"_s << 0 << u"2023/03/25"_s;
        QTest::newRow("eight characters") << u"1402/1/1"_s << 0 << u"1970/01/01"_s;
        QTest::newRow("eight characters, kind 1") << u"1402/1/1"_s << 1 << u"1970/01/01"_s;
        QTest::newRow("empty") << QString() << 0 << u"1970/01/01"_s;
        QTest::newRow("month 13") << u"1402/13/01"_s << 0 << QString();
        QTest::newRow("month 0") << u"1402/00/01"_s << 0 << QString();
        QTest::newRow("day 32") << u"1402/01/32"_s << 0 << QString();
        QTest::newRow("day 0") << u"1402/01/00"_s << 0 << QString();
        QTest::newRow("letters") << u"14o2/01/01"_s << 0 << QString();
        QTest::newRow("blank in day") << u"1402/01/ 1"_s << 0 << QString();
        QTest::newRow("Persian digits") << u"\u06f1\u06f4\u06f0\u06f2/01/01"_s << 0 << QString();
    }
    void persianToGregorian()
    {
        QFETCH(QString, solar);
        QFETCH(int, kind);
        QFETCH(QString, gregorian);
        const auto r = exchange::PersiantoGer(solar, kind);
        if (gregorian.isEmpty()) {
            QVERIFY(!r);
            QVERIFY2(r.error().contains(solar), qPrintable(r.error()));
        } else {
            QVERIFY2(r, qPrintable(r.error()));
            QCOMPARE(r.value(), gregorian);
        }
    }

    // Within 1372-1407 the 4-year rule gives the dates of the program's calendar (33-year rule);
    // 1371 and 1408 come out one day off, as the conversion has always done.
    void agreesWithCalendar_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("offset");
        for (int y = 1372; y <= 1407; ++y)
            QTest::newRow(qPrintable(QString::number(y))) << y << 0;
        QTest::newRow("1371") << 1371 << 1;
        QTest::newRow("1408") << 1408 << 1;
    }
    void agreesWithCalendar()
    {
        QFETCH(int, year);
        QFETCH(int, offset);
        int off = 0;
        for (int month = 1; month <= 12; ++month) {
            for (int day = 1; day <= solar_hijri::daysInMonth(year, month); ++day) {
                const QString text = u"%1/%2/%3"_s.arg(year, 4, 10, QChar(u'0'))
                                         .arg(month, 2, 10, QChar(u'0'))
                                         .arg(day, 2, 10, QChar(u'0'));
                const auto r = exchange::PersiantoGer(text, 0);
                QVERIFY2(r, qPrintable(r.error()));
                const QDate ours = QDate::fromString(r.value(), u"yyyy/MM/dd");
                const int d = int(qAbs(ours.daysTo(solar_hijri::toGregorian(year, month, day))));
                if (off == 0 && d != 0)
                    off = d;
                QVERIFY2(d == 0 || d == offset, qPrintable(text + u" -> "_s + r.value()));
            }
        }
        QCOMPARE(off, offset);
    }

    void invoiceTime_data()
    {
        QTest::addColumn<QString>("solar");
        QTest::addColumn<QDateTime>("clock");
        QTest::addColumn<qint64>("expected");
        // The clock's time of day is taken as it reads, then 3:30 is subtracted, whatever the
        // clock's zone: 1402/08/23 at 01:43:20 local is 2023-11-13 22:13:20 UTC.
        QTest::newRow("Tehran clock") << u"1402/08/23"_s
                                      << QDateTime(QDate(2023, 11, 14), QTime(1, 43, 20), QTimeZone("Asia/Tehran"))
                                      << QDateTime(QDate(2023, 11, 13), QTime(22, 13, 20), Qt::UTC).toMSecsSinceEpoch();
        QTest::newRow("milliseconds kept") << u"1403/01/01"_s << QDateTime(QDate(2000, 1, 1), QTime(12, 0, 0, 7), Qt::UTC)
                                           << QDateTime(QDate(2024, 3, 20), QTime(8, 30, 0, 7), Qt::UTC).toMSecsSinceEpoch();
        QTest::newRow("short text is 1970-01-01") << u"1402/1/1"_s
                                                  << QDateTime(QDate(2024, 5, 5), QTime(4, 0), Qt::UTC)
                                                  << qint64(30 * 60 * 1000);
        QTest::newRow("before 3:30 falls on the day before")
            << u"1402/01/01"_s << QDateTime(QDate(2024, 5, 5), QTime(0, 0), Qt::UTC)
            << QDateTime(QDate(2023, 3, 20), QTime(20, 30), Qt::UTC).toMSecsSinceEpoch();
    }
    void invoiceTime()
    {
        QFETCH(QString, solar);
        QFETCH(QDateTime, clock);
        QFETCH(qint64, expected);
        const auto r = exchange::UNIXTimeInMillisecondsFDate(solar, fixedClock(clock));
        QVERIFY2(r, qPrintable(r.error()));
        QCOMPARE(r.value(), expected);
    }

    void invoiceTimeFailure_data()
    {
        QTest::addColumn<QString>("solar");
        QTest::newRow("month 13") << u"1402/13/01"_s;
        // Its Gregorian year has five digits: refused, as no "yyyy/MM/dd" text can hold it.
        QTest::newRow("Gregorian year past 9999") << u"9999/01/01"_s;
    }
    void invoiceTimeFailure()
    {
        QFETCH(QString, solar);
        const auto r = exchange::UNIXTimeInMillisecondsFDate(solar, fixedClock(QDateTime::currentDateTime()));
        QVERIFY(!r);
        QVERIFY(r.error().contains(solar));
    }

    void requestTimeStamp()
    {
        const QDateTime at(QDate(2023, 11, 14), QTime(22, 13, 20), Qt::UTC);
        QCOMPARE(exchange::UNIXTimeInMilliseconds(fixedClock(at)), Q_INT64_C(1700000000000));
        const qint64 now = exchange::UNIXTimeInMilliseconds();
        QVERIFY(qAbs(now - QDateTime::currentMSecsSinceEpoch()) < 5000);
    }
};

QTEST_GUILESS_MAIN(TestInvoiceTime)
#include "test_invoice_time.moc"
