/*
 * Converts between Gregorian QDate and Solar Hijri dates by counting days from 1 Farvardin of year
 * 1. That day's Julian day is derived once from a fixed anchor. Years follow a 33-year cycle
 * holding 8 leap years; months 1–6 have 31 days, 7–11 have 30, and month 12 has 29 or 30. format
 * and parse wrap the conversions in "yyyy/MM/dd" text.
 */
#include "foundation/core/solar_hijri.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace solar_hijri {
namespace {

constexpr int kCycleYears = 33;
// 12053 days in each 33-year cycle.
constexpr int kCycleDays = 33 * 365 + 8;
constexpr int kLeapRemainders[] = {1, 5, 9, 13, 17, 22, 26, 30};

// Leap years among the years 1..n.
qint64 leapsUpTo(qint64 n)
{
    // For n = 34: one full cycle gives 8, and the remainder 1 matches the leap remainder 1, giving
    // 9.
    qint64 count = (n / kCycleYears) * 8;
    const int rest = int(n % kCycleYears);
    for (int r : kLeapRemainders)
        if (r <= rest)
            ++count;
    return count;
}

// Days from 1 Farvardin of year 1 to 1 Farvardin of `year`.
qint64 daysBeforeYear(int year)
{
    // Year 1 gives 0; year 2 gives 366, because year 1 is a leap year.
    return 365LL * (year - 1) + leapsUpTo(year - 1);
}

int dayOfYearStart(int month)
{
    // Month 7 gives 186 (six months of 31 days); month 8 gives 216.
    return month <= 7 ? (month - 1) * 31 : 186 + (month - 7) * 30;
}

// Julian day of 1 Farvardin of year 1, anchored on 1 Farvardin 1403 = 20 March 2024.
qint64 epochJulianDay()
{
    // Computed on first use from the anchor, so toGregorian(1403,1,1) is 20 March 2024 by
    // construction.
    static const qint64 epoch = QDate(2024, 3, 20).toJulianDay() - daysBeforeYear(1403);
    return epoch;
}

} // namespace

bool isLeapYear(int year)
{
    if (year < 1)
        return false;
    const int r = year % kCycleYears;
    for (int l : kLeapRemainders)
        if (l == r)
            return true;
    return false;
}

int daysInMonth(int year, int month)
{
    if (month < 1 || month > 12)
        return 0;
    if (month <= 6)
        return 31;
    if (month <= 11)
        return 30;
    return isLeapYear(year) ? 30 : 29;
}

bool isValid(int year, int month, int day)
{
    return year >= 1 && year <= 9999 && day >= 1 && day <= daysInMonth(year, month);
}

Date fromGregorian(const QDate& date)
{
    if (!date.isValid())
        return {};
    const qint64 days = date.toJulianDay() - epochJulianDay();
    if (days < 0)
        return {};
    // The average cycle length gives an estimate that the two loops correct; days = 0 gives year
    // 1.
    int year = int(days * kCycleYears / kCycleDays) + 1;
    while (daysBeforeYear(year + 1) <= days)
        ++year;
    while (daysBeforeYear(year) > days)
        --year;
    const int doy = int(days - daysBeforeYear(year));
    Date d;
    d.year = year;
    // doy 185 is month 6, day 31; doy 186 is month 7, day 1.
    if (doy < 186) {
        d.month = doy / 31 + 1;
        d.day = doy % 31 + 1;
    } else {
        d.month = (doy - 186) / 30 + 7;
        d.day = (doy - 186) % 30 + 1;
    }
    return d;
}

QDate toGregorian(int year, int month, int day)
{
    if (!isValid(year, month, day))
        return {};
    return QDate::fromJulianDay(epochJulianDay() + daysBeforeYear(year) + dayOfYearStart(month) + day - 1);
}

QString format(const QDate& date)
{
    const Date d = fromGregorian(date);
    if (!d.isValid())
        return {};
    return u"%1/%2/%3"_s.arg(d.year, 4, 10, QChar(u'0')).arg(d.month, 2, 10, QChar(u'0')).arg(d.day, 2, 10, QChar(u'0'));
}

QDate parse(const QString& text)
{
    // Exactly four, two and two digits: "1403/1/5" is refused, and year 0000 then fails isValid.
    static const QRegularExpression re(u"^(\\d{4})/(\\d{2})/(\\d{2})$"_s);
    const auto m = re.match(text);
    if (!m.hasMatch())
        return {};
    return toGregorian(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

} // namespace solar_hijri
