#pragma once
// Summary values in the grids' display formats: the format's last run of "0", "#", "," and
// "." that holds a digit place stands for the number ("," asks for thousands separators,
// the places after "." for decimals); every other character is shown as it stands, so a
// format without digit places (" ") shows only itself.
#include <QString>

namespace display_format {
QString formatNumber(const QString& format, double value);
// The format as a workbook's number format ("#,##0.00", literals quoted); empty when it
// shows no number.
QString sheetFormat(const QString& format);
} // namespace display_format
