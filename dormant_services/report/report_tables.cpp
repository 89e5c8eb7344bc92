// The table exports written directly: Excel 2003 XML (SpreadsheetML) and a dBase III table,
// both of the sheet rows, a memo's text as text and a number only where a memo shows one.
#include "dormant_services/report/report_export.h"

#include "foundation/core/display_format.h"
#include "foundation/core/errors.h"

#include <QDate>
#include <QHash>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using namespace report;

namespace {

// Joins the sheet rows of every page, page after page, so that both table exports see one
// continuous table. Moving the rows avoids copying the object pointers.
std::vector<report_export::SheetRow> allRows(const PreparedPages& pages)
{
    std::vector<report_export::SheetRow> rows;
    for (const PreparedPage& pg : pages)
        for (report_export::SheetRow& row : report_export::sheetRows(pg))
            rows.push_back(std::move(row));
    return rows;
}

// A cell counts as numeric only when its number variant holds a finite value. A NaN or an infinity
// falls back to the memo's text.
bool isNumber(const ReportObject& o)
{
    return o.number.isValid() && std::isfinite(o.number.toDouble());
}

// XML 1.0 has no place for control characters other than tab and the line ends.
QString xmlText(QString t)
{
    t.removeIf([](QChar c) { return c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r'; });
    return t;
}

// Doubles and floats keep 15 significant digits, so 0.1 gives "0.1" and 1e20 gives "1e+20". Every
// other type is written as a whole number.
QString numberText(const QVariant& n)
{
    if (n.typeId() == QMetaType::Double || n.typeId() == QMetaType::Float)
        return QString::number(n.toDouble(), 'g', 15);
    return QString::number(n.toLongLong());
}

// Little-endian, as dBase headers store it: 300 becomes the bytes 0x2C then 0x01.
void putU16(QByteArray& b, int at, int v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}

// The longest start of `t` in UTF-8 that fits `bytes`, never cutting a letter.
QByteArray utf8Within(const QString& t, int bytes)
{
    QByteArray out = t.toUtf8();
    if (out.size() <= bytes)
        return out;
    // out[n] is the first byte that is dropped. If it is a continuation byte (10xxxxxx), the cut
    // falls inside a letter, so it moves back to that letter's first byte. For "ab" plus a
    // two-byte letter and bytes=3, n goes from 3 to 2 and the result is "ab".
    qsizetype n = bytes;
    while (n > 0 && (quint8(out[n]) & 0xC0) == 0x80)
        --n;
    return out.left(n);
}

} // namespace

namespace report_export {

QByteArray spreadsheetMl(const PreparedPages& pages)
{
    const std::vector<SheetRow> rows = allRows(pages);
    // The styles come before the sheet: one for each display format the numbers use.
    QHash<QString, QString> styles;
    QStringList order;
    // Only numeric cells with a non-empty sheet format get a style. Each distinct format gets the
    // next ID in order of first use, for example "n1" then "n2". `order` keeps that sequence
    // because QHash iteration has no fixed order.
    for (const SheetRow& row : rows)
        for (const ReportObject* o : row)
            if (const QString f = display_format::sheetFormat(o->displayFormat); isNumber(*o) && !f.isEmpty() && !styles.contains(f)) {
                styles.insert(f, u"n%1"_s.arg(styles.size() + 1));
                order << f;
            }
    const QString ss = u"urn:schemas-microsoft-com:office:spreadsheet"_s;
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeProcessingInstruction(u"mso-application"_s, u"progid=\"Excel.Sheet\""_s);
    w.writeDefaultNamespace(ss);
    w.writeNamespace(ss, u"ss"_s);
    w.writeNamespace(u"urn:schemas-microsoft-com:office:excel"_s, u"x"_s);
    w.writeStartElement(ss, u"Workbook"_s);
    w.writeStartElement(ss, u"Styles"_s);
    for (const QString& f : std::as_const(order)) {
        w.writeStartElement(ss, u"Style"_s);
        w.writeAttribute(ss, u"ID"_s, styles.value(f));
        w.writeEmptyElement(ss, u"NumberFormat"_s);
        w.writeAttribute(ss, u"Format"_s, f);
        w.writeEndElement();
    }
    w.writeEndElement();
    // The whole sheet takes its direction from the first page. An empty report gives a
    // left-to-right sheet.
    const bool rtl = !pages.empty() && pages.front().page.rightToLeft;
    w.writeStartElement(ss, u"Worksheet"_s);
    w.writeAttribute(ss, u"Name"_s, u"Sheet1"_s);
    if (rtl)
        w.writeAttribute(ss, u"RightToLeft"_s, u"1"_s);
    w.writeStartElement(ss, u"Table"_s);
    for (const SheetRow& row : rows) {
        w.writeStartElement(ss, u"Row"_s);
        for (const ReportObject* o : row) {
            w.writeStartElement(ss, u"Cell"_s);
            const bool number = isNumber(*o);
            // A cell gets a StyleID only under the same condition that created the style above, so
            // every ID written exists in Styles.
            if (const QString f = display_format::sheetFormat(o->displayFormat); number && !f.isEmpty())
                w.writeAttribute(ss, u"StyleID"_s, styles.value(f));
            w.writeStartElement(ss, u"Data"_s);
            w.writeAttribute(ss, u"Type"_s, number ? u"Number"_s : u"String"_s);
            // Numbers are written through numberText, not the shown text, so the sheet holds the
            // raw value and the style formats it. Texts lose the control characters that XML 1.0
            // cannot carry.
            w.writeCharacters(number ? numberText(o->number) : xmlText(o->text));
            w.writeEndElement();
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    // This closes Table. The options that follow, then Worksheet and Workbook, are closed in that
    // order.
    w.writeEndElement();
    w.writeStartElement(u"urn:schemas-microsoft-com:office:excel"_s, u"WorksheetOptions"_s);
    if (rtl)
        w.writeEmptyElement(u"urn:schemas-microsoft-com:office:excel"_s, u"DisplayRightToLeft"_s);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// A dBase III table with fields F1, F2 and so on. A row shorter than the widest one leaves its
// missing cells blank.
QByteArray dbaseTable(const PreparedPages& pages)
{
    const std::vector<SheetRow> rows = allRows(pages);
    std::size_t columns = 0;
    for (const SheetRow& row : rows)
        columns = std::max(columns, row.size());
    if (columns > 128)
        throw RuntimeError(u"A dBase table holds at most 128 fields; the report has %1 columns"_s.arg(columns));
    // A column is numeric when every cell it has shows a number and its widest fits a field.
    struct Field {
        bool numeric = true;
        int length = 1, decimals = 0;
    };
    // Each field starts out numeric with length 1. The length stays at least 1, so even an
    // all-empty column gets a valid width.
    std::vector<Field> fields(columns);
    std::vector<std::vector<QByteArray>> cells(rows.size(), std::vector<QByteArray>(columns));
    for (std::size_t c = 0; c < columns; ++c) {
        Field& f = fields[c];
        // Cells missing from short rows do not affect the numeric test. Only the cells that exist
        // must all be numbers.
        for (const SheetRow& row : rows)
            if (c < row.size() && !isNumber(*row[c]))
                f.numeric = false;
        if (f.numeric)
            for (const SheetRow& row : rows)
                if (c < row.size()) {
                    const QString t = numberText(row[c]->number);
                    const qsizetype dot = t.indexOf(u'.');
                    // The decimals are the most digits after the dot across the column, and
                    // exponent forms count as 0. For 1.25 and 3 this gives 2, so the cells become
                    // "1.25" and "3.00" with length 4.
                    f.decimals = std::max(f.decimals, dot < 0 || t.contains(u'e') ? 0 : int(t.size() - dot - 1));
                }
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (c >= rows[r].size())
                continue;
            const ReportObject& o = *rows[r][c];
            // Text is cut to 254 bytes, so every field length fits the single length byte of its
            // descriptor.
            cells[r][c] = f.numeric ? QString::number(o.number.toDouble(), 'f', f.decimals).toLatin1() : utf8Within(o.text, 254);
            f.length = std::max(f.length, int(cells[r][c].size()));
        }
        // A numeric field wider than 19 bytes turns into a character field. An exponent value such
        // as 1e20 written with 'f' has 21 digits and forces this. The cells are rebuilt from the
        // shown texts, and length and decimals are recomputed.
        if (f.numeric && f.length > 19) {
            // Too wide for a number field: the shown texts instead.
            f = Field{false, 1, 0};
            for (std::size_t r = 0; r < rows.size(); ++r)
                if (c < rows[r].size()) {
                    cells[r][c] = utf8Within(rows[r][c]->text, 254);
                    f.length = std::max(f.length, int(cells[r][c].size()));
                }
        }
    }
    // The 1 is the deletion flag that starts each record.
    int recordSize = 1;
    for (const Field& f : fields)
        recordSize += f.length;
    // 32 bytes of file header, 32 per field descriptor, and one terminator byte. Three columns
    // give 32+96+1 = 129.
    const int headerSize = 32 + 32 * int(columns) + 1;
    // The record size is stored in 16 bits at offset 10, so a larger one cannot be written.
    if (recordSize > 0xFFFF)
        throw RuntimeError(u"The report's rows are too wide for a dBase table"_s);

    QByteArray out(headerSize, '\0');
    const QDate today = QDate::currentDate();
    out[0] = 0x03; // dBase III without memo file
    // The date of the last update: year minus 1900, then month and day.
    out[1] = char(today.year() - 1900);
    out[2] = char(today.month());
    out[3] = char(today.day());
    // The record count is a 32-bit little-endian value, written as its low and high 16-bit halves.
    putU16(out, 4, int(rows.size() & 0xFFFF));
    putU16(out, 6, int((rows.size() >> 16) & 0xFFFF));
    putU16(out, 8, headerSize);
    putU16(out, 10, recordSize);
    for (std::size_t c = 0; c < columns; ++c) {
        const int at = 32 + 32 * int(c);
        // The header buffer starts zeroed, so the name stays NUL-padded within its 11 bytes.
        const QByteArray name = "F" + QByteArray::number(qulonglong(c + 1));
        std::copy(name.begin(), name.end(), out.begin() + at);
        out[at + 11] = fields[c].numeric ? 'N' : 'C';
        out[at + 16] = char(fields[c].length);
        out[at + 17] = char(fields[c].decimals);
    }
    // 0x0D ends the field descriptors. headerSize already reserves this byte.
    out[headerSize - 1] = 0x0D;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        out += ' '; // not deleted
        for (std::size_t c = 0; c < columns; ++c) {
            const QByteArray& v = cells[r][c];
            // The pad length is never negative because each field's length is the largest of its
            // cells. Numbers are right-aligned and texts left-aligned, and a missing cell becomes
            // all spaces.
            const QByteArray pad(fields[c].length - v.size(), ' ');
            out += fields[c].numeric ? pad + v : v + pad;
        }
    }
    // 0x1A marks the end of the file after the last record.
    out += char(0x1A);
    return out;
}

} // namespace report_export
