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

Result<QString> PersiantoGer(const QString& PersianD, int ResultKind)
{
    if (PersianD.size() < 9)
        return Result<QString>::success(u"1970/01/01"_s);

    const auto bad = [&PersianD] {
        return Result<QString>::failure(u"'%1' is not a valid Solar Hijri date"_s.arg(PersianD));
    };
    const int year = fixedDigits(PersianD, 0, 4);
    const int month = fixedDigits(PersianD, 5, 2);
    const int day = fixedDigits(PersianD, 8, 2);
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31)
        return bad();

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
        return bad();

    const QString y = QString::number(gYear).rightJustified(4, u'0');
    const QString d = QString::number(remaining).rightJustified(2, u'0');
    if (ResultKind == 1) {
        const QString mon = QLocale::c().monthName(gMonth, QLocale::ShortFormat);
        return Result<QString>::success(y % u' ' % mon % u' ' % d);
    }
    return Result<QString>::success(y % u'/' % QString::number(gMonth).rightJustified(2, u'0') % u'/' % d);
}

Result<qint64> UNIXTimeInMillisecondsFDate(const QString& FDate, const Clock& clock)
{
    Result<QString> gregorian = PersiantoGer(FDate, 0);
    if (!gregorian)
        return Result<qint64>::failure(gregorian.error());
    const QDate date = QDate::fromString(gregorian.value(), u"yyyy/MM/dd");
    if (!date.isValid())
        return Result<qint64>::failure(u"'%1' is not a valid Solar Hijri date"_s.arg(FDate));
    // The local time of day is read as if the invoice's date were in UTC, then shifted by Iran's
    // standard offset: the authority expects the time so computed, daylight saving or not.
    const QTime timeOfDay = clock().time();
    const qint64 midnight = QDateTime(date, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    return Result<qint64>::success(midnight + timeOfDay.msecsSinceStartOfDay() - kIranOffsetMs);
}

} // namespace exchange
