#pragma once
// Document and workbook conversions through LibreOffice headless (soffice --convert-to), each
// with a profile of its own in a temporary folder (so a running office suite is neither used
// nor disturbed) and within a bound; an overrun stops every process the conversion started.
#include <QString>

namespace office_convert {

inline const QString kProgram = QStringLiteral("soffice");

// True when soffice is on PATH.
bool available();

// Converts `source` to `target` with the export filter `filter` (what --convert-to takes:
// "rtf", "xlsx:Calc MS Excel 2007 XML"). Empty on success, else the text for the user; the
// target is written only when the conversion succeeded, and then in one step.
QString convert(const QString& source, const QString& filter, const QString& target, int timeoutMs);

} // namespace office_convert
