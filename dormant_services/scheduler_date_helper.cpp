/*
 * Builds a scheduler day's long date caption, using the Solar Hijri calendar with a fixed table of
 * weekday names when the language row asks for it, and the Gregorian date with the locale's
 * weekday names otherwise.
 */
#include "dormant_services/scheduler_date_helper.h"

#include "dormant_services/lang_row.h"
#include "foundation/core/solar_hijri.h"
#include "foundation/upatern.h"

#include <QLocale>

using namespace Qt::StringLiterals;

namespace {

// False while no patern exists, so the caption falls back to Gregorian.
bool solarDates()
{
    return patern && lang_row::dateshamsi(*patern);
}

// Last two digits, zero-padded: 2024 gives "24" and 5 gives "05".
QString twoDigits(int n)
{
    return QString::number(n % 100).rightJustified(2, u'0');
}

} // namespace

QString TMycxSchedulerDateTimeHelper::DateToLongDateStr(const QDate& adate)
{
    if (!adate.isValid())
        return {};
    if (solarDates()) {
        // Saturday is the first day of the Solar Hijri week.
        static const QString days[] = {u"دوشنبه"_s, u"سه شنبه"_s, u"چهارشنبه"_s, u"پنجشنبه"_s,
                                       u"جمعه"_s, u"شنبه"_s, u"يکشنبه"_s};
        const solar_hijri::Date d = solar_hijri::fromGregorian(adate);
        // QDate numbers Monday as 1, so index 0 of the table is Monday's name.
        return days[adate.dayOfWeek() - 1] + u'،' + twoDigits(d.year) + u'/' + twoDigits(d.month) + u'/' +
               twoDigits(d.day) + u' ';
    }
    return QLocale().dayName(adate.dayOfWeek(), QLocale::LongFormat) + u'،' + twoDigits(adate.year()) + u'/' +
           twoDigits(adate.month()) + u'/' + twoDigits(adate.day()) + u' ';
}

QString TMycxSchedulerDateTimeHelper::DayToStr(const QDate& adate, int /*AFormat*/, bool /*ACompressed*/)
{
    return DateToLongDateStr(adate);
}
