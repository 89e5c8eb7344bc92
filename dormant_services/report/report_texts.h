/*
 * Holds the fixed Persian texts the report services show and the ten script functions every report
 * is given, each with its name, its Pascal-style declaration and a description. The strings are
 * kept as they stand, including their inner and trailing spaces.
 */
#pragma once
// The report services' texts and the script functions they give every report.
#include <QString>

#include <array>

namespace report_texts {

inline const QString kCategory = QStringLiteral("سفارشي");
inline const QString kEmptyStored = QStringLiteral("گزارش  پرنشده است");
inline const QString kNothingStored = QStringLiteral("گزارشی در مخزن نیست ");
inline const QString kSaved = QStringLiteral("ذخیره انجام شد");
inline const QString kDefaultPrinter = QStringLiteral("پيش فرض");

// The fields point at UTF-16 literals, so the entries can live in a constexpr array and be turned
// into QString only where they are used.
struct ScriptFunctionEntry {
    const char16_t* name;
    const char16_t* declaration;
    const char16_t* description;
};

// The array size must match the number of initializers. Adding a function means adding one entry
// here and raising the count.
inline constexpr std::array<ScriptFunctionEntry, 10> kFunctions{{
    {u"NUMSTR", u"function NUMSTR(a: int64):string;", u"معادل رشته اي يک عدد را بر ميگرداند"},
    {u"TARIKHSTR", u"function TARIKHSTR(a: string):string;", u"تاريخ را به صورت رشته اي مينويسد "},
    {u"SRVTARIKH", u"function SRVTARIKH():string;", u"تاريخ سرور مرکزي"},
    {u"SRVZAMAN", u"function SRVZAMAN():string;", u"زمان سرور مرکزي"},
    {u"TARIKHADD", u"function TARIKHADD(tar:string,add:integer ):string;", u"به تاريخ يک عدد اضافه يا کم ميکند"},
    {u"TARIKHBETWEEN", u"function TARIKHBETWEEN(tar1:string,tar2:string ):integer;", u"فاصله روز دو تاريخ را برميگرداند"},
    {u"TIMEBETWEEN", u"function TIMEBETWEEN(tim1:string,tim2:string ):integer;", u"فاصله دقيقه دو زمان را بر ميگرداند"},
    {u"LANGSTR", u"function LANGSTR(v:widestring ):widestring;", u"معادل زبان يک رشته را برميگرداند"},
    {u"ARZPAYE", u"function ARZPAYE():widestring;", u"نمایه ارز پایه سیستم را نشان میدهد"},
    {u"ARZREP", u"function ARZREP():widestring;", u"نمایه ارز گزارشات سیستم را نشان میدهد"},
}};

} // namespace report_texts
