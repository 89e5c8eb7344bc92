#pragma once
// The text a number shows in a spreadsheet cell under the cell's number format: decimals,
// thousands groups, percent, exponent, quoted literals and dates and times, as Excel shows
// them in its own (English) locale.
#include <QString>

namespace xlsx {

// The code of a built-in number format id ("0.00" for 2); empty for General and unknown ids.
QString builtinFormat(int id);

// `v` shown under `code`; General (an empty code or "General") shows whole numbers without a
// fraction and other numbers in plain decimals, never in exponent form. `date1904`: the
// workbook counts its dates from 1904.
QString formatNumber(double v, const QString& code, bool date1904 = false);

} // namespace xlsx
