/*
 * Turns a number into the text a grid display format asks for, and the same format into a workbook
 * number format. Both first find, with numberRun, the format's last run of placeholder characters
 * that holds a digit place. formatNumber rounds the absolute value to that run's decimal places,
 * trims the optional ones, groups the whole part when a comma stands before the point, and puts
 * the minus back only when a nonzero digit is shown. It then splices the result between the
 * format's untouched prefix and suffix.
 */
#include "foundation/core/display_format.h"

#include <QRegularExpression>

#include <cmath>

using namespace Qt::StringLiterals;

namespace display_format {
namespace {

bool isPlace(QChar c)
{
    return c == u'0' || c == u'#' || c == u',' || c == u'.';
}

// Puts a comma before each digit that has a multiple of three digits after it: "1234567" gives
// "1,234,567". The input is bare digits, with no sign or point.
QString grouped(const QString& digits)
{
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += u',';
        out += digits.at(i);
    }
    return out;
}

// The last run of placeholder characters that has a digit place: [*start, *end).
bool numberRun(const QString& format, qsizetype* start, qsizetype* end)
{
    // Scans from the end of the format. A run of only "," and "." (a full stop in the text, say)
    // holds no digit place, so the search jumps to its start and goes on before it.
    for (qsizetype i = format.size() - 1; i >= 0; --i) {
        if (!isPlace(format.at(i)))
            continue;
        qsizetype b = i;
        while (b > 0 && isPlace(format.at(b - 1)))
            --b;
        const QString run = format.mid(b, i - b + 1);
        if (run.contains(u'0') || run.contains(u'#')) {
            *start = b;
            *end = i + 1;
            return true;
        }
        i = b;
    }
    return false;
}

} // namespace

QString formatNumber(const QString& format, double value)
{
    // An empty format shows the value with up to 15 significant digits.
    if (format.isEmpty())
        return QString::number(value, 'g', 15);
    qsizetype start = -1, end = -1;
    // A format without digit places comes back as it stands, and the value is not shown.
    if (!numberRun(format, &start, &end))
        return format;
    const QString run = format.mid(start, end - start);
    const qsizetype dot = run.indexOf(u'.');
    const QString fraction = dot < 0 ? QString() : run.mid(dot + 1);
    const int fixed = int(fraction.count(u'0'));
    const int optional = int(fraction.count(u'#'));
    // Rounds the absolute value to all fraction places, fixed and optional. With "#,##0.0#" and
    // 1234.5 this gives "1234.50", which the trim below makes "1234.5" and grouping makes
    // "1,234.5".
    QString number = QString::number(std::fabs(value), 'f', fixed + optional);
    if (optional > 0) {
        // Optional places drop their trailing zeros, down to the fixed ones.
        const qsizetype point = number.indexOf(u'.');
        qsizetype keep = number.size();
        while (keep > point + 1 + fixed && number.at(keep - 1) == u'0')
            --keep;
        // When no fraction digit is left, the point goes too: "0.##" with 3 gives "3.00", then
        // "3.", then "3".
        if (keep == point + 1)
            --keep;
        number.truncate(keep);
    }
    const qsizetype point = number.indexOf(u'.');
    QString whole = point < 0 ? number : number.left(point);
    const QString decimals = point < 0 ? QString() : number.mid(point);
    // Only a comma before the point asks for grouping.
    if (run.left(dot < 0 ? run.size() : dot).contains(u','))
        whole = grouped(whole);
    QString shown = whole + decimals;
    // A negative value that rounds to zero gets no minus: -0.004 with "0.00" shows "0.00".
    if (value < 0 && shown.contains(QRegularExpression(u"[1-9]"_s)))
        shown.prepend(u'-');
    return format.left(start) + shown + format.mid(end);
}

// The whole part always becomes "#,##0" or "0", whatever its placeholders. The fraction keeps its
// 0 and # places with the commas dropped. The text around the run is quoted after its own double
// quotes are removed, so "Total #,###.00" gives "\"Total \"#,##0.00".
QString sheetFormat(const QString& format)
{
    qsizetype start = -1, end = -1;
    if (!numberRun(format, &start, &end))
        return {};
    const QString run = format.mid(start, end - start);
    const qsizetype dot = run.indexOf(u'.');
    QString number = run.left(dot < 0 ? run.size() : dot).contains(u',') ? u"#,##0"_s : u"0"_s;
    if (dot >= 0 && dot + 1 < run.size())
        number += u'.' + QString(run.mid(dot + 1)).remove(u',');
    const auto quoted = [](const QString& t) { return t.isEmpty() ? t : u'"' + QString(t).remove(u'"') + u'"'; };
    return quoted(format.left(start)) + number + quoted(format.mid(end));
}

} // namespace display_format
