#pragma once
// Time stamps of the exchange: request time stamps, the invoice time of the document and the
// Solar Hijri to Gregorian conversion that the invoice time uses. The conversion keeps its own
// 4-year leap rule, which the authority's tax ids of past invoices were computed with; it is
// deliberately not the program's calendar module.
//
// Window methods backed here: Tfm_sys::UNIXTimeInMilliseconds,
// Tfm_sys::UNIXTimeInMillisecondsFDate and the PDate unit's PersiantoGer.
#include "tax_exchange/core/result.h"

#include <QDateTime>
#include <QString>
#include <functional>

namespace exchange {

// The current moment. Its time() is the local time of day; tests inject a fixed one.
using Clock = std::function<QDateTime()>;
Clock systemClock();

// Milliseconds from 1970-01-01 00:00 UTC to now.
qint64 UNIXTimeInMilliseconds(const Clock& clock = systemClock());

// The invoice time of the Solar Hijri date FDate ("yyyy/MM/dd"): the converted date plus the
// clock's local time of day, minus 3 h 30 min always, as milliseconds since 1970-01-01 00:00.
// A text shorter than 9 characters counts as 1970/01/01.
Result<qint64> UNIXTimeInMillisecondsFDate(const QString& FDate, const Clock& clock = systemClock());

// The Gregorian date of the Solar Hijri text PersianD, read at fixed positions (year 1-4,
// month 6-7, day 9-10). ResultKind 0 gives "yyyy/mm/dd", 1 gives "yyyy Mon dd". A text shorter
// than 9 characters gives "1970/01/01". Fails for non-digits at those positions, a month outside
// 1-12, a day outside 1-31, or a result that is not a real date.
Result<QString> PersiantoGer(const QString& PersianD, int ResultKind = 0);

} // namespace exchange
