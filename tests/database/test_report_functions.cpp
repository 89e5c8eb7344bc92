// The functions reports call: numbers and dates in words, days and minutes between two values.
#include "tests/database/pg_session.h"

#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

class TestReportFunctions : public QObject {
    Q_OBJECT
    std::unique_ptr<PgSession> s;

private slots:
    void initTestCase()
    {
        QString err;
        s = PgSession::onNewDatabase(u"report_functions"_s, &err);
        QVERIFY2(s, qPrintable(err));
    }
    void cleanupTestCase() { s.reset(); }

    // Rows cover zero, the sign, a teen, a round ten, and a zero group inside a number. For
    // 1000005 the thousands group is empty, so millions join the units with one "و" and no
    // thousands word. The last two rows are the two ends of the 64-bit range, and the smallest has
    // a magnitude that no positive bigint holds.
    void numstr_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("words");
        QTest::newRow("zero") << u"0"_s << u"صفر"_s;
        QTest::newRow("one") << u"1"_s << u"یک"_s;
        QTest::newRow("teen") << u"12"_s << u"دوازده"_s;
        QTest::newRow("negative") << u"-12"_s << u"منفی دوازده"_s;
        QTest::newRow("round ten") << u"20"_s << u"بیست"_s;
        QTest::newRow("hundred and teen") << u"110"_s << u"صد و ده"_s;
        QTest::newRow("thousand") << u"1000"_s << u"یک هزار"_s;
        QTest::newRow("all groups") << u"1234"_s << u"یک هزار و دویست و سی و چهار"_s;
        QTest::newRow("empty middle group") << u"1000005"_s << u"یک میلیون و پنج"_s;
        QTest::newRow("milliard") << u"2000000000"_s << u"دو میلیارد"_s;
        QTest::newRow("largest") << u"9223372036854775807"_s
                                 << u"نه کوینتیلیون و دویست و بیست و سه کوادریلیون و سیصد و هفتاد و دو تریلیون و سی و شش میلیارد و هشتصد و پنجاه و چهار میلیون و هفتصد و هفتاد و پنج هزار و هشتصد و هفت"_s;
        QTest::newRow("smallest") << u"-9223372036854775808"_s
                                  << u"منفی نه کوینتیلیون و دویست و بیست و سه کوادریلیون و سیصد و هفتاد و دو تریلیون و سی و شش میلیارد و هشتصد و پنجاه و چهار میلیون و هفتصد و هفتاد و پنج هزار و هشتصد و هشت"_s;
    }
    // The number is spliced into the SQL as literal text, not bound, so each row's value must
    // itself be a valid SQL number.
    void numstr()
    {
        QFETCH(QString, number);
        QFETCH(QString, words);
        QCOMPARE(s->value(u"select dbo.f_numstr("_s + number + u") as str"_s).toString(), words);
    }

    // Dates are year/month/day. 1403/12/30 exists because 1403 is a leap year, while refusedDates
    // rejects 1402/12/30. The thirtieth joins its two parts with U+200C. Blanks around the date
    // are dropped, and an empty text gives an empty text (a null gives a null).
    void tarikhstr_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("words");
        QTest::newRow("first") << u"1403/01/01"_s << u"یکم فروردین یک هزار و چهارصد و سه"_s;
        QTest::newRow("third") << u"1403/02/03"_s << u"سوم اردیبهشت یک هزار و چهارصد و سه"_s;
        QTest::newRow("twenty-third") << u"1399/07/23"_s << u"بیست و سوم مهر یک هزار و سیصد و نود و نه"_s;
        QTest::newRow("thirtieth") << u"1400/06/30"_s << u"سی\u200cام شهریور یک هزار و چهارصد"_s;
        QTest::newRow("leap day") << u"1403/12/30"_s << u"سی\u200cام اسفند یک هزار و چهارصد و سه"_s;
        QTest::newRow("padded") << u" 1402/10/05 "_s << u"پنجم دی یک هزار و چهارصد و دو"_s;
        QTest::newRow("empty") << u""_s << u""_s;
    }
    // The date is bound as a parameter, so blanks and apostrophes reach the function unchanged as
    // text.
    void tarikhstr()
    {
        QFETCH(QString, date);
        QFETCH(QString, words);
        QCOMPARE(s->value(u"select dbo.f_tarikhstr(?) as str"_s, {date}).toString(), words);
    }

    // 22007 is PostgreSQL's invalid_datetime_format state. The message must quote the bad input as
    // given, apostrophe included.
    void refusedDates()
    {
        // Not a leap year, no such month, an apostrophe: each a clear error, the text intact.
        for (const QString& bad : {u"1402/12/30"_s, u"1403/13/01"_s, u"1403/01/0'1"_s}) {
            const PgSession::Failure f = s->failure(u"select dbo.f_tarikhstr(?) as str"_s, {bad});
            QCOMPARE(f.state, u"22007"_s);
            QVERIFY2(f.message.contains(bad), qPrintable(f.message));
        }
        QCOMPARE(s->failure(u"select dbo.f_datebettween(?, ?) as adad"_s, {u"1403/01/01"_s, u"x"_s}).state, u"22007"_s);
        // PostgreSQL's own time type accepts 24:00, so this row checks the function's own range,
        // which ends before midnight.
        QCOMPARE(s->failure(u"select dbo.f_timebettween(?, ?) as adad"_s, {u"10:00"_s, u"24:00"_s}).state, u"22007"_s);
        QVERIFY(s->value(u"select dbo.f_tarikhstr(null) as str"_s).isNull());
        QVERIFY(s->value(u"select dbo.f_numstr(null) as str"_s).isNull());
    }

    // The result is `to` minus `from`, so swapping the two flips the sign. 1403/06/31 exists,
    // because the first six months have 31 days. Leap year end runs 12/29 → 12/30 → 01/01, giving
    // 2. One cycle is 33 × 365 + 8 = 12053 days.
    void datebettween_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("days");
        QTest::newRow("same day") << u"1403/05/10"_s << u"1403/05/10"_s << 0;
        QTest::newRow("next day") << u"1403/05/10"_s << u"1403/05/11"_s << 1;
        QTest::newRow("backwards") << u"1403/05/11"_s << u"1403/05/10"_s << -1;
        QTest::newRow("31-day month") << u"1403/06/31"_s << u"1403/07/01"_s << 1;
        QTest::newRow("leap year end") << u"1403/12/29"_s << u"1404/01/01"_s << 2;
        QTest::newRow("common year end") << u"1402/12/29"_s << u"1403/01/01"_s << 1;
        QTest::newRow("leap year") << u"1403/01/01"_s << u"1404/01/01"_s << 366;
        QTest::newRow("common year") << u"1404/01/01"_s << u"1405/01/01"_s << 365;
        // 33 years hold 8 leap years.
        QTest::newRow("one cycle") << u"1370/01/01"_s << u"1403/01/01"_s << 33 * 365 + 8;
    }
    void datebettween()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, days);
        QCOMPARE(s->value(u"select dbo.f_datebettween(?, ?) as adad"_s, {from, to}).toInt(), days);
    }

    // Each Gregorian day from 2019-01-01 through 2027-01-01 inclusive (2923 days) is converted
    // with its previous day. Each pair's day numbers must differ by exactly 1, so f_shamsi_daynum
    // has to agree with f_shamsi across the period; the count of mismatches must be zero.
    void timesAgreeWithTheCalendarOfTheProgram()
    {
        // The day numbers step one a day wherever the program's own calendar writes a day.
        QCOMPARE(s->count(u"select count(*) from generate_series(date '2019-01-01', date '2027-01-01', '1 day') d "
                          "where dbo.f_shamsi_daynum(dbo.f_shamsi(d::date)) - dbo.f_shamsi_daynum(dbo.f_shamsi(d::date - 1)) <> 1"_s),
                 0);
    }

    // Minutes come from the whole difference with seconds dropped. For 10:00:30 to 10:02:10 the
    // gap is 100 s, which gives 1, not 2. For 00:00 to 23:59:59 the gap is 86399 s, which gives
    // 1439. Seconds are optional, and the hour may have one digit.
    void timebettween_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("minutes");
        QTest::newRow("same") << u"10:00"_s << u"10:00:00"_s << 0;
        QTest::newRow("hour and a half") << u"10:00"_s << u"11:30"_s << 90;
        QTest::newRow("backwards") << u"11:30"_s << u"10:00"_s << -90;
        QTest::newRow("seconds cut") << u"10:00:30"_s << u"10:02:10"_s << 1;
        QTest::newRow("whole day") << u"00:00"_s << u"23:59:59"_s << 1439;
        QTest::newRow("short hours") << u"9:05"_s << u"09:15"_s << 10;
    }
    void timebettween()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, minutes);
        QCOMPARE(s->value(u"select dbo.f_timebettween(?, ?) as adad"_s, {from, to}).toInt(), minutes);
    }
};

QTEST_GUILESS_MAIN(TestReportFunctions)
#include "test_report_functions.moc"
