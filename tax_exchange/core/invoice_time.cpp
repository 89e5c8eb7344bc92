#include "tax_exchange/core/invoice_time.h"

#include <QDate>
#include <QLocale>
#include <QTime>

using namespace Qt::StringLiterals;

namespace exchange {

namespace {

constexpr qint64 kIranOffsetMs = (3 * 60 + 30) * 60 * 1000;

// The decimal value of s[from, from+len) when every character there is an ASCII digit (a text
// that ends early gives fewer digits, as a substring would); -1 otherwise.
int fixedDigits(const QString& s, qsizetype from, qsizetype len)
{
    const QStringView part = QStringView(s).mid(from, len);
    if (part.isEmpty())
        return -1;
    int v = 0;
    for (QChar c : part) {
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c.unicode() - u'0');
    }
    return v;
}

bool solarMarked(int year)
{
    return year >= 1275 && (year - 1275) % 4 == 0;
}

bool gregorianLeap(int year)
{
    return year >= 1896 && (year - 1896) % 4 == 0;
}

} // namespace

Clock systemClock()
{
    return [] { return QDateTime::currentDateTime(); };
}

qint64 UNIXTimeInMilliseconds(const Clock& clock)
{
    return clock().toMSecsSinceEpoch();
}

namespace {

// The Gregorian date of PersianD by PersiantoGer's rules: 1970-01-01 for a short text, an
// invalid date for one that is not a Solar Hijri date.
QDate gregorianOf(const QString& PersianD)
{
    if (PersianD.size() < 9)
        return QDate(1970, 1, 1);
    const int year = fixedDigits(PersianD, 0, 4);
    const int month = fixedDigits(PersianD, 5, 2);
    const int day = fixedDigits(PersianD, 8, 2);
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31)
        return {};

    const bool marked = solarMarked(year);
    const bool afterNewYear =
        month > 10 || (month == 10 && day >= 12) || (month == 10 && day == 11 && !marked);
    const int gYear = year + 621 + (afterNewYear ? 1 : 0);

    const int solarDay = month <= 7 ? (month - 1) * 31 + day : (month - 7) * 30 + 186 + day;
    int remaining = afterNewYear ? solarDay - 286 - (marked ? 1 : 0) : solarDay + 79;

    const int lengths[12] = {31, gregorianLeap(gYear) ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int gMonth = 1;
    while (gMonth <= 12 && lengths[gMonth - 1] < remaining) {
        remaining -= lengths[gMonth - 1];
        ++gMonth;
    }
    if (gMonth > 12 || remaining < 1 || !QDate::isValid(gYear, gMonth, remaining))
        return {};
    return QDate(gYear, gMonth, remaining);
}

QString notSolarHijri(const QString& text)
{
    return u"'%1' is not a valid Solar Hijri date"_s.arg(text);
}

} // namespace

Result<QString> PersiantoGer(const QString& PersianD, int ResultKind)
{
    if (PersianD.size() < 9)
        return Result<QString>::success(u"1970/01/01"_s);
    const QDate date = gregorianOf(PersianD);
    if (!date.isValid())
        return Result<QString>::failure(notSolarHijri(PersianD));
    const QString y = QString::number(date.year()).rightJustified(4, u'0');
    const QString d = QString::number(date.day()).rightJustified(2, u'0');
    if (ResultKind == 1) {
        const QString mon = QLocale::c().monthName(date.month(), QLocale::ShortFormat);
        return Result<QString>::success(y % u' ' % mon % u' ' % d);
    }
    return Result<QString>::success(y % u'/' % QString::number(date.month()).rightJustified(2, u'0') % u'/' % d);
}

Result<qint64> UNIXTimeInMillisecondsFDate(const QString& FDate, const Clock& clock)
{
    // The date itself, not its text read back: a year past 9999 has no four-digit text and so
    // is refused as the text would be.
    const QDate date = gregorianOf(FDate);
    if (!date.isValid() || date.year() > 9999)
        return Result<qint64>::failure(notSolarHijri(FDate));
    // The local time of day is read as if the invoice's date were in UTC, then shifted by Iran's
    // standard offset: the authority expects the time so computed, daylight saving or not.
    const QTime timeOfDay = clock().time();
    const qint64 midnight = QDateTime(date, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    return Result<qint64>::success(midnight + timeOfDay.msecsSinceStartOfDay() - kIranOffsetMs);
}

} // namespace exchange
