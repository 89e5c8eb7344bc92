#pragma once
// The program's one Solar Hijri calendar. Leap years are those whose number leaves 1, 5, 9,
// 13, 17, 22, 26 or 30 on division by 33; dates are written "yyyy/MM/dd".
#include <QDate>
#include <QString>

namespace solar_hijri {

struct Date {
    int year = 0, month = 0, day = 0;
    bool isValid() const { return year > 0; }
};

bool isLeapYear(int year);
int daysInMonth(int year, int month);
bool isValid(int year, int month, int day);

// Invalid Date for an invalid or pre-epoch QDate.
Date fromGregorian(const QDate& date);
// Invalid QDate for a date that does not exist.
QDate toGregorian(int year, int month, int day);

// "yyyy/MM/dd" of a Gregorian date; empty text for an invalid date.
QString format(const QDate& date);
// The Gregorian date of a "yyyy/MM/dd" text; invalid for anything else.
QDate parse(const QString& text);

} // namespace solar_hijri
