/*
 * Tests the date and time helpers of Tpatern against a database of its own: Solar Hijri to
 * Gregorian conversion, day and month arithmetic, the date checker, the language-dependent
 * display, the date separator, the date picker, the server clock, minute shifts and date-time
 * range checks. Most tests are data-driven, with each _data row fed to its slot. failureOf turns a
 * thrown failure into text, so a result and a failure can be compared in one column. initTestCase
 * must start the database and take the services before any slot runs, and init clears the notices
 * before each row.
 */
#include "dormant_services/scheduler_date_helper.h"
#include "foundation/core/errors.h"
#include "foundation/sh_date_edit.h"
#include "foundation/upatern.h"
#include "tests/support/db_fixture.h"
#include "tests/support/test_env.h"

#include <QRegularExpression>
#include <QTime>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The text a failure of `fn` carries; "no failure" when it returns.
QString failureOf(const std::function<void()>& fn)
{
    // Any exception type is caught here, and the current exception is passed to failureText, whose
    // text is returned.
    try {
        fn();
    } catch (...) {
        return failureText(std::current_exception());
    }
    // This sentinel is also the expected value of check rows that must pass, so a helper that
    // returns normally matches them.
    return u"no failure"_s;
}

} // namespace

class TestDates : public QObject {
    Q_OBJECT
    DbFixture db;
    // The fixture's services, set in initTestCase; db.services keeps ownership.
    Tpatern* p = nullptr;

private slots:
    void initTestCase()
    {
        // The database name comes from uniqueDatabaseName built on "dates"; a non-empty error
        // stops the test case before p is set.
        const QString err = db.start(test_env::uniqueDatabaseName(u"dates"_s));
        QVERIFY2(err.isEmpty(), qPrintable(err));
        p = db.services.get();
    }
    void cleanupTestCase() { db.stop(); }
    // Clears notices between rows, so lastNotice and notices.isEmpty see only the current row's
    // notices.
    void init() { db.ui->clear(); }

    // Every date helper over the one Solar Hijri calendar (leap years by the 33-year rule:
    // 1399 and 1403 are leap, 1402 and 1404 are not).
    void dateCases_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("arg");
        QTest::addColumn<QString>("expected"); // the result, or the failure's text
        // Filled with the input; dateader and mahader fail with this text.
        const QString bad = u"'%1' is not a valid date"_s;
        // The check refusal is this text followed directly by the input, with "\r" between them.
        const QString refused = u"تاريخ نامعتبر\r"_s;
        QTest::newRow("miladi new year") << u"miladi"_s << u"1402/01/01"_s << 0 << u"2023/03/21"_s;
        QTest::newRow("miladi leap year end") << u"miladi"_s << u"1403/12/30"_s << 0 << u"2025/03/20"_s;
        // An empty expected value with no failure means datemiladi returns an empty string for a
        // date that does not exist, or for text without slashes.
        QTest::newRow("miladi 30 Esfand of a common year") << u"miladi"_s << u"1402/12/30"_s << 0 << QString();
        QTest::newRow("miladi no date") << u"miladi"_s << u"1402-01-01"_s << 0 << QString();
        // 1402 is common, so 12/29 is its last day and one day on is 1403/01/01.
        QTest::newRow("days into the new year") << u"dateader"_s << u"1402/12/29"_s << 1 << u"1403/01/01"_s;
        QTest::newRow("days into a leap day") << u"dateader"_s << u"1403/12/29"_s << 1 << u"1403/12/30"_s;
        QTest::newRow("days after a leap day") << u"dateader"_s << u"1399/12/30"_s << 1 << u"1400/01/01"_s;
        // Going back from 1403/01/01 lands on 1402/12/29, because the common year 1402 has no 30
        // Esfand.
        QTest::newRow("days back over a year end") << u"dateader"_s << u"1403/01/01"_s << -1 << u"1402/12/29"_s;
        QTest::newRow("days across the half year") << u"dateader"_s << u"1402/06/31"_s << 1 << u"1402/07/01"_s;
        QTest::newRow("days from no date") << u"dateader"_s << u"1402/13/01"_s << 1 << bad.arg(u"1402/13/01"_s);
        QTest::newRow("months forward") << u"mahader"_s << u"1402/01/15"_s << 2 << u"1402/03/15"_s;
        QTest::newRow("months back over a year") << u"mahader"_s << u"1402/01/15"_s << -1 << u"1401/12/15"_s;
        // Month 7 has 30 days, so day 31 is clamped to 30.
        QTest::newRow("months to a shorter month") << u"mahader"_s << u"1402/06/31"_s << 1 << u"1402/07/30"_s;
        // 1403/12 plus 12 months is 1404/12; 1404 is common, so day 30 is clamped to 29.
        QTest::newRow("months to a common Esfand") << u"mahader"_s << u"1403/12/30"_s << 12 << u"1404/12/29"_s;
        // 1402/11 plus 13 months is 1403/12; 1403 is leap, so day 30 stays.
        QTest::newRow("months to a leap Esfand") << u"mahader"_s << u"1402/11/30"_s << 13 << u"1403/12/30"_s;
        QTest::newRow("months back a whole year") << u"mahader"_s << u"1402/01/01"_s << -12 << u"1401/01/01"_s;
        QTest::newRow("months before year 1") << u"mahader"_s << u"0001/01/01"_s << -1 << bad.arg(u"0001/01/01"_s);
        QTest::newRow("months from no date") << u"mahader"_s << u"abc"_s << 1 << bad.arg(u"abc"_s);
        QTest::newRow("compact date") << u"correct"_s << u"14020115"_s << 0 << u"1402/01/15"_s;
        // Traced from the compact row: four year digits, then two month digits, then the rest as
        // the day. "14021" has only "1" left for the month and nothing for the day, giving
        // "1402/1/".
        QTest::newRow("short compact text") << u"correct"_s << u"14021"_s << 0 << u"1402/1/"_s;
        QTest::newRow("check empty") << u"check"_s << QString() << 0 << u"no failure"_s;
        QTest::newRow("check leap day") << u"check"_s << u"1403/12/30"_s << 0 << u"no failure"_s;
        QTest::newRow("check month 13") << u"check"_s << u"1402/13/01"_s << 0 << refused + u"1402/13/01"_s;
        QTest::newRow("check common 30 Esfand") << u"check"_s << u"1402/12/30"_s << 0 << refused + u"1402/12/30"_s;
        QTest::newRow("check 31 Mehr") << u"check"_s << u"1402/07/31"_s << 0 << refused + u"1402/07/31"_s;
        // correctdate accepts the compact form, but the checker refuses it.
        QTest::newRow("check no separators") << u"check"_s << u"14020115"_s << 0 << refused + u"14020115"_s;
    }
    void dateCases()
    {
        QFETCH(QString, op);
        QFETCH(QString, input);
        QFETCH(int, arg);
        QFETCH(QString, expected);
        QString got;
        const QString failure = failureOf([&] {
            // Only datemiladi goes through the instance; any other op not listed, here "check",
            // calls tarikhchecker.
            if (op == u"miladi"_s)
                got = p->datemiladi(input);
            else if (op == u"dateader"_s)
                got = Tpatern::dateader(input, arg);
            else if (op == u"mahader"_s)
                got = Tpatern::mahader(input, arg);
            else if (op == u"correct"_s)
                got = Tpatern::correctdate(input);
            else
                p->tarikhchecker(input);
        });
        // For check rows the thrown text and the last notice must both equal the expected refusal,
        // and a passing check must leave no notice.
        if (op == u"check"_s) {
            QCOMPARE(failure, expected);
            if (expected != u"no failure"_s)
                QCOMPARE(db.ui->lastNotice(), expected);
            else
                QVERIFY(db.ui->notices.isEmpty());
            return;
        }
        // The returned value is compared when nothing was thrown; otherwise the failure text is.
        QCOMPARE(failure == u"no failure"_s ? got : failure, expected);
    }

    // A date in the language's calendar, as the scheduler's day texts show it too: Solar Hijri
    // only when the current language row says so; no query, no row or no value is Gregorian.
    void languageRow_data()
    {
        // "closed" leaves the language dataset closed; any other value is appended to the query as
        // its where clause.
        QTest::addColumn<QString>("rows"); // how the language query stands
        QTest::addColumn<bool>("solar");
        QTest::newRow("query not open") << u"closed"_s << false;
        QTest::newRow("no row") << u"where false"_s << false;
        QTest::newRow("solar row") << u"where id = 1"_s << true;
        QTest::newRow("gregorian row") << u"where id = 2"_s << false;
        QTest::newRow("row without a value") << u"where id = 3"_s << false;
    }
    void languageRow()
    {
        QFETCH(QString, rows);
        QFETCH(bool, solar);
        // The table is refilled on each row: id 1 is Solar, id 2 is Gregorian, and id 3 has a null
        // dateshamsi.
        db.exec(u"truncate tbl_lng_lang"_s);
        db.exec(u"insert into tbl_lng_lang (id, lang_name, dateshamsi) values (1, 'fa', true), (2, 'en', false), "
                "(3, 'xx', null)"_s);
        // This is the dataset lang_date reads. It is closed first so the previous row's query does
        // not carry over.
        Dataset& lang = p->tbl_lang();
        lang.close();
        if (rows != u"closed"_s)
            p->activedataset(&lang, u"select * from tbl_lng_lang "_s + rows);
        // 1403/01/01 Solar Hijri is 2024/03/20 Gregorian.
        QCOMPARE(p->lang_date(u"1403/01/01"_s), solar ? u"1403/01/01"_s : u"2024/03/20"_s);
        const QString day = TMycxSchedulerDateTimeHelper::DateToLongDateStr(QDate(2024, 3, 20));
        // The part after the first '،' shows a two-digit year with a trailing space, in the same
        // calendar lang_date chose.
        QCOMPARE(day.section(u'،', 1), solar ? u"03/01/01 "_s : u"24/03/20 "_s);
        // Closed again so later tests do not inherit this row's query.
        lang.close();
    }

    void dateSeparator()
    {
        // With formats.set on, '-' replaces '/' in datemiladi's result.
        p->formats.set = true;
        p->formats.dateSeparator = u'-';
        QCOMPARE(p->datemiladi(u"1402/01/01"_s), u"2023-03-21"_s);
        // Resets to the defaults so later tests see '/' again.
        p->formats = {};
    }

    void datePicker()
    {
        ShDateEdit picker;
        Tpatern::datepicker_val(&picker, u"1403/12/30"_s);
        QCOMPARE(picker.date(), QDate(2025, 3, 20));
        // A common-year 30 Esfand throws, and the picker keeps the text of its last good value.
        QVERIFY_THROWS_EXCEPTION(RuntimeError, Tpatern::datepicker_val(&picker, u"1402/12/30"_s));
        QCOMPARE(picker.text(), u"1403/12/30"_s);
        QCOMPARE(Tpatern::strdate(u"1402/01/01"_s), QDate(2023, 3, 21));
    }

    void serverClock()
    {
        static const QRegularExpression clock(u"^\\d\\d:\\d\\d:\\d\\d$"_s);
        // The calls before and after bracket timeader. A result one minute after the server's time
        // must fall between before+60s and after+60s.
        const QString before = p->servertime();
        QVERIFY2(clock.match(before).hasMatch(), qPrintable(before));
        // Both empty: one minute after the server's time now.
        const QString later = p->timeader(QString(), QString());
        const QString after = p->servertime();
        const QTime t = QTime::fromString(later, u"HH:mm:ss"_s);
        const QTime lo = QTime::fromString(before, u"HH:mm:ss"_s).addSecs(60);
        // Worked wrap: before 23:58:59 gives lo 23:59:59, and after 23:59:01 gives hi 00:00:01.
        // Since lo > hi, any t at or after lo, or at or before hi, passes.
        const QTime hi = QTime::fromString(after, u"HH:mm:ss"_s).addSecs(60);
        QVERIFY2(t.isValid(), qPrintable(later));
        // Across midnight the window wraps.
        QVERIFY2(lo <= hi ? (lo <= t && t <= hi) : (t >= lo || t <= hi), qPrintable(before + u' ' + later));
    }

    void timeShifts_data()
    {
        QTest::addColumn<QString>("sign");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("minutes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("later") << u"+"_s << u"10:20:30"_s << u"15"_s << u"10:35:30"_s;
        QTest::newRow("later past midnight") << u"+"_s << u"23:30:00"_s << u"45"_s << u"00:15:00"_s;
        QTest::newRow("later by minus minutes") << u"+"_s << u"10:00:00"_s << u"-30"_s << u"09:30:00"_s;
        // 4321 minutes is three whole days (4320) plus one, so the clock moves one minute.
        QTest::newRow("later by days and a minute") << u"+"_s << u"10:00:00"_s << u"4321"_s << u"10:01:00"_s;
        // Without seconds the time is still accepted, and empty minutes default to 1 here.
        QTest::newRow("later, minutes default 1") << u"+"_s << u"08:00"_s << QString() << u"08:01:00"_s;
        QTest::newRow("earlier past midnight") << u"-"_s << u"00:10:00"_s << u"20"_s << u"23:50:00"_s;
        // 2000000000 mod 1440 is 1280 minutes, or 21:20; 12:00 minus 21:20 wraps to 14:40.
        QTest::newRow("earlier by a huge count") << u"-"_s << u"12:00:00"_s << u"2000000000"_s << u"14:40:00"_s;
    }
    void timeShifts()
    {
        QFETCH(QString, sign);
        QFETCH(QString, time);
        QFETCH(QString, minutes);
        QFETCH(QString, expected);
        // "+" rows go to timeader and "-" rows go to timeincer.
        QCOMPARE(sign == u"+"_s ? p->timeader(time, minutes) : p->timeincer(time, minutes), expected);
    }

    // Minutes that are no whole number never reach the database; a time that is no time is
    // refused there with the server's message.
    void timeShiftsRefused_data()
    {
        QTest::addColumn<QString>("sign");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("minutes");
        QTest::addColumn<bool>("sent");
        QTest::newRow("fraction") << u"-"_s << u"10:00:00"_s << u"1.5"_s << false;
        QTest::newRow("letters") << u"-"_s << u"10:00:00"_s << u"abc"_s << false;
        // Unlike timeader, timeincer gives empty minutes no default.
        QTest::newRow("empty, no default") << u"-"_s << u"10:00:00"_s << QString() << false;
        QTest::newRow("a statement") << u"+"_s << u"10:00:00"_s << u"1); drop table tbl_sherkat; --"_s << false;
        // Refused before sending, unlike 2000000000, which is accepted above.
        QTest::newRow("too large") << u"+"_s << u"10:00:00"_s << u"99999999999"_s << false;
        QTest::newRow("no time") << u"+"_s << u"25:00:00"_s << u"1"_s << true;
        QTest::newRow("empty time, no default") << u"-"_s << QString() << u"1"_s << true;
    }
    void timeShiftsRefused()
    {
        QFETCH(QString, sign);
        QFETCH(QString, time);
        QFETCH(QString, minutes);
        QFETCH(bool, sent);
        // A marker value: if last_cmd_sql is unchanged afterwards, no statement was built.
        p->last_cmd_sql = u"before"_s;
        // Both kinds of refusal throw SilentAbort after exactly one notice.
        QVERIFY_THROWS_EXCEPTION(SilentAbort, sign == u"+"_s ? p->timeader(time, minutes)
                                                             : p->timeincer(time, minutes));
        QCOMPARE(db.ui->notices.size(), 1);
        if (sent) {
            QVERIFY2(db.ui->lastNotice().contains(u"زمان معتبر نیست"_s), qPrintable(db.ui->lastNotice()));
        } else {
            QCOMPARE(p->last_cmd_sql, u"before"_s);
            // The refusal text is followed by the minutes exactly as given.
            QCOMPARE(db.ui->lastNotice(), u"تعداد دقيقه نامعتبر است\r"_s + minutes);
        }
    }

    void rangeCheck_data()
    {
        QTest::addColumn<QStringList>("range"); // date from, date to, time from, time to
        QTest::addColumn<QString>("refusal");   // part of the server's message; empty: accepted
        // Empty times mean whole days.
        QTest::newRow("whole days") << QStringList{u"1402/01/01"_s, u"1402/12/29"_s, u""_s, u""_s} << QString();
        QTest::newRow("one day, times in order")
            << QStringList{u"1403/12/30"_s, u"1403/12/30"_s, u"08:00"_s, u"17:30:00"_s} << QString();
        // Times matter only within one day; a later end date with an earlier end time is accepted.
        QTest::newRow("later days, earlier time")
            << QStringList{u"1402/01/01"_s, u"1402/01/02"_s, u"23:00:00"_s, u"01:00:00"_s} << QString();
        QTest::newRow("dates reversed")
            << QStringList{u"1402/02/01"_s, u"1402/01/31"_s, u""_s, u""_s} << u"بعد از پایان"_s;
        QTest::newRow("one day, times reversed")
            << QStringList{u"1402/05/05"_s, u"1402/05/05"_s, u"12:00:01"_s, u"12:00:00"_s} << u"بعد از پایان"_s;
        // 1402 is common, so its 30 Esfand is an invalid start date.
        QTest::newRow("common 30 Esfand")
            << QStringList{u"1402/12/30"_s, u"1403/01/01"_s, u""_s, u""_s} << u"تاریخ شروع معتبر نیست"_s;
        QTest::newRow("empty end date")
            << QStringList{u"1402/01/01"_s, u""_s, u""_s, u""_s} << u"تاریخ پایان معتبر نیست"_s;
        QTest::newRow("no time") << QStringList{u"1402/01/01"_s, u"1402/01/01"_s, u"24:00"_s, u""_s}
                                 << u"زمان معتبر نیست"_s;
        // The quote stays part of the date text, which is refused as an invalid start date; the
        // end of rangeCheck checks the table still exists.
        QTest::newRow("quotes stay text")
            << QStringList{u"1402/01/01'); drop table tbl_sherkat; --"_s, u"1402/01/01"_s, u""_s, u""_s}
            << u"تاریخ شروع معتبر نیست"_s;
    }
    void rangeCheck()
    {
        QFETCH(QStringList, range);
        QFETCH(QString, refusal);
        // The columns go in order: date from, date to, time from, time to.
        const QString failure = failureOf([&] { p->scope_checker(range[0], range[1], range[2], range[3]); });
        if (refusal.isEmpty()) {
            QCOMPARE(failure, u"no failure"_s);
            return;
        }
        // Both the thrown text and the notice must contain the expected part of the server's
        // message.
        QVERIFY2(failure.contains(refusal), qPrintable(failure));
        QVERIFY2(db.ui->lastNotice().contains(refusal), qPrintable(db.ui->lastNotice()));
        QVERIFY(p->datasetretunadad(u"select count(*) as adad from tbl_sherkat"_s) >= 0); // the table is still there
    }
};

TAVRIX_TEST_MAIN(TestDates)
#include "test_dates.moc"
