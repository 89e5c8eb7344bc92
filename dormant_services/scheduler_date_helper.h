#pragma once
// The date texts of a scheduler's day captions: a date's long text in the current
// language's calendar. No window of the program holds a scheduler yet.
#include <QDate>
#include <QString>

class TMycxSchedulerDateTimeHelper {
public:
    // "dddd،yy/mm/dd ": the long weekday name, an Arabic comma, the two-digit year, month
    // and day, and a blank; Solar Hijri when the current language row shows dates so
    // (`dateshamsi`), otherwise Gregorian in the process's locale.
    static QString DateToLongDateStr(const QDate& adate);
    // The long text whatever the format index and compression.
    static QString DayToStr(const QDate& adate, int AFormat, bool ACompressed);
};
