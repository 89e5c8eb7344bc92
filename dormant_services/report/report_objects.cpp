/*
 * Turns a band's report objects into their prepared, placed form by evaluating their expressions
 * against a Source, and lets painting read back what preparing stored. prepare picks the work by
 * object kind. Memos, check boxes and bar codes get their text expanded, and rich text gets
 * escaped values spliced into its markup. A chart walks its dataset once and stores summed points
 * in a "points" property. A cross-tab walks its dataset and emits one memo per table cell instead
 * of itself. isChecked and chartPoints read the prepared text and the "points" property, so the
 * line format written in prepareChart must match what chartPoints parses.
 */
#include "dormant_services/report/report_objects.h"

#include "dormant_services/report/report_barcode.h"
#include "foundation/core/errors.h"

#include <QCollator>
#include <QHash>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace report;

namespace report_objects {

namespace {

// Reads a required setting, trimmed. A missing or blank setting raises an error naming the object
// kind, its name and the key, so callers can rely on a non-empty result.
QString need(const ReportObject& o, const QString& key)
{
    const QString v = o.prop(key).trimmed();
    if (v.isEmpty())
        throw RuntimeError(u"%1 %2 has no \"%3\""_s.arg(objectKindName(o.kind), o.name, key));
    return v;
}

// Converts an expression result to a number for chart and cross-tab sums. An invalid or null value
// counts as 0, so empty rows add nothing. Text that does not parse raises an error quoting the
// value, and so do booleans, which would otherwise convert to 0 or 1.
double numberOf(const QVariant& v, const ReportObject& o, const QString& what)
{
    if (!v.isValid() || v.isNull())
        return 0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok || v.typeId() == QMetaType::Bool)
        throw RuntimeError(u"%1 %2: the %3 is no number: \"%4\""_s.arg(objectKindName(o.kind), o.name, what, report_expr::toText(v)));
    return d;
}

// Rich text with each value written as text, so no value adds markup.
QString expandRich(const QString& html, report_expr::Context& c)
{
    QString out;
    qsizetype from = 0;
    // Each [ starts an expression whose end expressionEnd finds. Text before it is copied
    // unchanged and the value is HTML-escaped, so "<b>[x]</b>" with x = "a<b" gives
    // "<b>a&lt;b</b>". If no end is found, the loop stops and the rest, bracket included, is
    // copied as it stands.
    for (qsizetype open = html.indexOf(u'['); open >= 0; open = html.indexOf(u'[', from)) {
        const qsizetype close = report_expr::expressionEnd(html, open);
        if (close < 0)
            break;
        out += QStringView(html).mid(from, open - from);
        out += report_expr::toText(report_expr::evaluate(html.mid(open + 1, close - open - 1), c)).toHtmlEscaped();
        from = close + 1;
    }
    out += QStringView(html).mid(from);
    return out;
}

// Evaluates label and value for each row of the dataset and merges rows with the same label into
// one point, keeping first-seen order through the index map `at`; rows (A,2), (B,1), (A,3) give
// A=5 and B=1. Points are stored as "label TAB value" lines with tabs and newlines in labels
// turned into spaces, because chartPoints splits on newlines and the last tab; 17 significant
// digits let each double read back exactly.
void prepareChart(const ReportObject& o, ReportObject& p, Source& s)
{
    const QString label = need(o, u"label"_s), value = need(o, u"value"_s);
    std::vector<std::pair<QString, double>> points;
    QHash<QString, std::size_t> at;
    s.eachRow(need(o, u"dataset"_s), [&] {
        const QString l = report_expr::toText(report_expr::evaluate(label, s));
        const double v = numberOf(report_expr::evaluate(value, s), o, u"value"_s);
        const auto it = at.constFind(l);
        if (it == at.cend()) {
            at.insert(l, points.size());
            points.emplace_back(l, v);
        } else {
            points[*it].second += v;
        }
    });
    QString text;
    for (const auto& [l, v] : points)
        text += QString(l).replace(u'\t', u' ').replace(u'\n', u' ') + u'\t' + QString::number(v, 'g', 17) + u'\n';
    p.props.insert(u"points"_s, text);
    p.text = report_expr::expandText(o.text, s);
}

// The table of a cross-tab as memos; answers its height.
double prepareCrossTab(const ReportObject& o, const ReportObject& placed, Source& s, std::vector<ReportObject>& out)
{
    // All four expressions are required; the missing-setting checks run before the dataset is
    // walked, so a missing one fails before any row is read.
    const QString rowExpr = need(o, u"row"_s), colExpr = need(o, u"column"_s), cellExpr = need(o, u"cell"_s);
    QStringList rows, cols;
    QHash<QString, double> cells, rowTotals, colTotals;
    double total = 0;
    s.eachRow(need(o, u"dataset"_s), [&] {
        const QString r = report_expr::toText(report_expr::evaluate(rowExpr, s));
        const QString c = report_expr::toText(report_expr::evaluate(colExpr, s));
        const double v = numberOf(report_expr::evaluate(cellExpr, s), o, u"cell"_s);
        // Distinct row and column keys are collected in first-seen order here and sorted after the
        // pass.
        if (!rows.contains(r))
            rows << r;
        if (!cols.contains(c))
            cols << c;
        // Cells are keyed by row and column joined with U+001F, so "a"+"bc" and "ab"+"c" stay
        // distinct; repeated pairs add up, as do the row, column and grand totals.
        cells[r + u'\x1f' + c] += v;
        rowTotals[r] += v;
        colTotals[c] += v;
        total += v;
    });
    // Numeric collation puts "2" before "10" rather than ordering by code points.
    QCollator order;
    order.setNumericMode(true);
    std::sort(rows.begin(), rows.end(), order);
    std::sort(cols.begin(), cols.end(), order);
    bool ok = false;
    // Width and height default to 80 and 20. Height is parsed only if width parsed, so `ok` covers
    // both, and a non-number or a value of 0 or less is refused.
    const double w = o.prop(u"cellwidth"_s, u"80"_s).toDouble(&ok);
    const double h = ok ? o.prop(u"cellheight"_s, u"20"_s).toDouble(&ok) : 0;
    if (!ok || w <= 0 || h <= 0)
        throw RuntimeError(u"CrossTab %1: the cell width and height are numbers above 0"_s.arg(o.name));
    // When "total" is absent, a built-in caption heads the totals row and column.
    const QString totalCaption = o.prop(u"total"_s, u"جمع"_s);
    const bool rtl = o.dir == TextDir::RightToLeft;
    // One column for the row keys, one per distinct column key and one for the row totals; column
    // keys X and Y give 4 columns.
    const int columns = int(cols.size()) + 2;
    // Emits one framed memo at grid row r, column c, named object_r_c, offset from the placed
    // object's top-left in steps of w and h. Right-to-left mirrors the column, so with 4 columns c
    // = 0 lands at x = 3. Header cells are bold and centred, while value cells keep the object's
    // alignment.
    const auto cell = [&](int r, int c, const QString& text, bool head) {
        ReportObject m;
        m.kind = ObjectKind::Memo;
        m.name = u"%1_%2_%3"_s.arg(o.name).arg(r).arg(c);
        const int x = rtl ? columns - 1 - c : c;
        m.rect = QRectF(placed.rect.left() + x * w, placed.rect.top() + r * h, w, h);
        m.text = text;
        m.font = o.font;
        m.font.bold = head || o.font.bold;
        m.halign = head ? HAlign::Center : o.halign;
        m.valign = VAlign::Center;
        m.dir = o.dir;
        m.frame = true;
        m.color = o.color;
        out.push_back(std::move(m));
    };
    const auto num = [](double v) { return report_expr::toText(v); };
    // Row 0 holds the heading text, the column keys and the totals caption. Each data row holds
    // its key, its cells (blank where no row had that pair) and its total.
    cell(0, 0, report_expr::expandText(o.text, s), true);
    for (int c = 0; c < cols.size(); ++c)
        cell(0, c + 1, cols[c], true);
    cell(0, columns - 1, totalCaption, true);
    for (int r = 0; r < rows.size(); ++r) {
        cell(r + 1, 0, rows[r], true);
        for (int c = 0; c < cols.size(); ++c) {
            const auto it = cells.constFind(rows[r] + u'\x1f' + cols[c]);
            cell(r + 1, c + 1, it == cells.cend() ? QString() : num(*it), false);
        }
        cell(r + 1, columns - 1, num(rowTotals.value(rows[r])), false);
    }
    // The last row holds the column totals and the grand total; with 2 row keys it is row 3.
    const int last = int(rows.size()) + 1;
    cell(last, 0, totalCaption, true);
    for (int c = 0; c < cols.size(); ++c)
        cell(last, c + 1, num(colTotals.value(cols[c])), false);
    cell(last, columns - 1, num(total), false);
    // Measured from the object's top: the data rows plus the header and totals rows, times h. Two
    // row keys at h = 20 and top 10 give 10 + 4 × 20 = 90.
    return o.rect.top() + (last + 1) * h;
}

} // namespace

// Stores the kind's prepared text on `placed` and appends it to `out`, returning 0. A cross-tab
// instead returns early after emitting its cell memos, so the cross-tab object itself is never
// added.
double prepare(const ReportObject& o, ReportObject placed, Source& s, std::vector<ReportObject>& out)
{
    switch (o.kind) {
    case ObjectKind::Memo: {
        // expandMemo applies the display format and yields both the shown text and a number; both
        // are kept on the placed object.
        report_expr::Shown shown = report_expr::expandMemo(o.text, s, o.displayFormat);
        placed.text = std::move(shown.text);
        placed.number = std::move(shown.number);
        break;
    }
    case ObjectKind::CheckBox:
        placed.text = report_expr::expandText(o.text, s);
        break;
    case ObjectKind::RichText:
        placed.text = expandRich(o.text, s);
        break;
    // The encoded shape is dropped here. Painting encodes the same type and text again.
    case ObjectKind::Barcode:
        placed.text = report_expr::expandText(o.text, s);
        report_barcode::encode(placed.prop(u"type"_s, u"Code128"_s), placed.text); // refuses bad data here, not when painted
        break;
    case ObjectKind::Chart:
        prepareChart(o, placed, s);
        break;
    case ObjectKind::CrossTab:
        return prepareCrossTab(o, placed, s, out);
    // These kinds have nothing to evaluate and are placed as they are.
    case ObjectKind::Line:
    case ObjectKind::Rect:
    case ObjectKind::Picture:
    case ObjectKind::Gradient:
        break;
    }
    out.push_back(std::move(placed));
    return 0;
}

// Only blank text, "0" or any casing of "false" (after trimming) is unchecked, so "no" and "1"
// both count as checked.
bool isChecked(const ReportObject& o)
{
    const QString t = o.text.trimmed();
    return !(t.isEmpty() || t == u"0"_s || t.compare(u"false"_s, Qt::CaseInsensitive) == 0);
}

// Reads back the "points" lines written by prepareChart. Each non-empty line splits at its last
// tab into label and value. A line without a tab is skipped, and a value that does not parse
// becomes 0.
std::vector<std::pair<QString, double>> chartPoints(const ReportObject& o)
{
    std::vector<std::pair<QString, double>> out;
    for (const QString& line : o.prop(u"points"_s).split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype tab = line.lastIndexOf(u'\t');
        if (tab >= 0)
            out.emplace_back(line.left(tab), line.mid(tab + 1).toDouble());
    }
    return out;
}

} // namespace report_objects
