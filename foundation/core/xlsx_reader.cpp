/*
 * Opens the archive, reads the relationships and workbook parts whole to find each sheet's part
 * and the shared-strings and styles parts, then streams the shared strings and each sheet through
 * RunBound into an XML parser. readSheet turns each cell into its shown text from the shared
 * string list and the NumberFormats built from the styles part, and stores it in a Sheet; load
 * keeps the sheets in workbook order. The first failure, from the archive reader, the run limit or
 * the parser, stops the load, drops the sheets read so far and sets a user message naming the file
 * and, where known, the part. The shared strings are read before the sheets because cells of type
 * s index into them.
 */
#include "foundation/core/xlsx_reader.h"

#include "foundation/core/xlsx_number_format.h"
#include "foundation/core/zip_parts.h"

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

#include <cmath>

using namespace Qt::StringLiterals;

namespace xlsx {

namespace {

// User messages: %1 is the file; in the last two, %2 is the part, with a detail appended when
// there is one.
const QString kNotWorkbook = u"فایل انتخاب شده کتاب کار اکسل (xlsx) نیست:\r%1"_s;
const QString kTooLarge = u"فایل اکسل پس از باز شدن از اندازه مجاز بزرگتر است:\r%1"_s;
const QString kDamaged = u"فایل اکسل آسیب دیده است:\r%1\r%2"_s;
const QString kOutside = u"فایل اکسل به بخشی بیرون از خود اشاره می کند و پذیرفته نشد:\r%1\r%2"_s;
using zip_parts::PartError;

// Details appended to the damaged-part message; row numbers here are 1-based, as the user sees
// them.
const QString kRowPastLast = u"ردیف %1 از آخرین ردیف کاربرگ (%2) بیشتر است"_s;
const QString kRowNotAbove = u"ردیف %1 پس از ردیف %2 آمده است"_s;
const QString kColPastLast = u"خانه ای در ردیف %1 از آخرین ستون کاربرگ (XFD) بیشتر است"_s;
const QString kTextTooLong = u"متن یک خانه از %1 نویسه بیشتر است"_s;

// The longest run of bytes between two markup characters that the parser is handed: a cell
// text at the limit, written with character references throughout, fits in it.
constexpr qint64 kMaxRunBytes = qint64(kMaxCellChars) * 12;

// Hands a part's bytes on to the XML parser, but no run of text or markup longer than
// kMaxRunBytes: the parser gathers a text whole before it returns any of it, so a huge cell
// text is refused here, before it is in memory.
class RunBound final : public QIODevice {
public:
    // Opens itself at once, so the parser can read from it without further setup.
    explicit RunBound(QIODevice* in) : in_(in) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    // Reports the end as soon as a run has failed, so the parser stops asking for bytes; otherwise
    // only when both the source and this device's own buffer are drained.
    bool atEnd() const override { return failure_ != PartError::None || (in_->atEnd() && QIODevice::atEnd()); }
    // Broken for a long run of text or markup (a cell text past the limit), TooLarge for a
    // long run of blanks (padding that only swells the part).
    PartError failure() const { return failure_; }

protected:
    // Counts every byte since the last '<' or '>' in run_, which carries over between calls, so a
    // run split across reads is still counted whole. blank_ stays true only while every byte of
    // the current run is a space, tab, CR or LF.
    qint64 readData(char* data, qint64 maxSize) override
    {
        // Once failed, every later read returns -1 as well.
        if (failure_ != PartError::None)
            return -1;
        const qint64 n = in_->read(data, maxSize);
        for (qint64 i = 0; i < n; ++i) {
            const char ch = data[i];
            if (ch == '<' || ch == '>') {
                run_ = 0;
                blank_ = true;
                continue;
            }
            blank_ = blank_ && (ch == ' ' || ch == '\n' || ch == '\r' || ch == '\t');
            // Example: with kMaxCellChars at 32767 the limit is 393204 bytes, so the 393205th byte
            // of a run without markup fails the device, and none of this chunk is handed on.
            if (++run_ > kMaxRunBytes) {
                failure_ = blank_ ? PartError::TooLarge : PartError::Broken;
                return -1;
            }
        }
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QIODevice* in_;
    qint64 run_ = 0;
    bool blank_ = true;
    PartError failure_ = PartError::None;
};

// The text of a string item (<si> or <is>): its <t> and the <t> of its runs, without the
// phonetic runs (<rPh>).
QString readStringItem(QXmlStreamReader& x)
{
    QString text;
    // The name of the element that closes the item, "si" or "is", whichever the caller stood on.
    const QString end = x.name().toString();
    // Depth of nested <rPh> elements; any <t> inside them is skipped.
    int phonetic = 0;
    while (!x.atEnd()) {
        const auto tok = x.readNext();
        // Each <t> outside <rPh> is appended. Once the text is past kMaxCellChars no more is
        // added, so the caller can refuse it by size without gathering the rest.
        if (tok == QXmlStreamReader::StartElement) {
            if (x.name() == u"rPh"_s)
                ++phonetic;
            else if (x.name() == u"t"_s && phonetic == 0 && text.size() <= kMaxCellChars)
                text += x.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (tok == QXmlStreamReader::EndElement) {
            if (x.name() == u"rPh"_s)
                --phonetic;
            else if (x.name() == end)
                break;
        }
    }
    return text;
}

// A number cell's text under its number format; a value that is no number as it stands.
QString numberText(const QString& raw, const QString& format, bool date1904)
{
    bool ok = false;
    // Padding around the number is trimmed; a value that does not parse, or parses to infinity or
    // NaN, is returned as written.
    const double v = raw.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return raw;
    return formatNumber(v, format, date1904);
}

// How numbers show: the number format of each cell style (cellXfs, by index) and the
// workbook's date system.
struct NumberFormats {
    QStringList ofStyle;
    bool date1904 = false;

    // The cell's s attribute indexes ofStyle; a missing, non-numeric, negative or out-of-range
    // index gives an empty code, which formatNumber shows as General.
    QString of(const QXmlStreamAttributes& cell) const
    {
        bool ok = false;
        const int s = cell.value(u"s"_s).toInt(&ok);
        return ok && s >= 0 && s < ofStyle.size() ? ofStyle[s] : QString();
    }
};

// Custom numFmt codes are collected by id, and each <xf> inside cellXfs appends one code: a custom
// code read before it for its id, else the built-in code. The flag skips the xf elements of other
// lists, so ofStyle[i] belongs to the i-th cell style. An empty byte array reads as no styles and
// succeeds.
bool readStyles(const QByteArray& xml, NumberFormats* formats)
{
    QHash<int, QString> custom;
    QXmlStreamReader x(xml);
    int inCellXfs = 0;
    while (!xml.isEmpty() && !x.atEnd()) {
        const auto tok = x.readNext();
        if (tok == QXmlStreamReader::EndElement && x.name() == u"cellXfs"_s)
            inCellXfs = 0;
        if (tok != QXmlStreamReader::StartElement)
            continue;
        const auto a = x.attributes();
        if (x.name() == u"numFmt"_s)
            custom.insert(a.value(u"numFmtId"_s).toInt(), a.value(u"formatCode"_s).toString());
        else if (x.name() == u"cellXfs"_s)
            inCellXfs = 1;
        else if (x.name() == u"xf"_s && inCellXfs) {
            // A missing or non-numeric numFmtId reads as id 0.
            const int id = a.value(u"numFmtId"_s).toInt();
            formats->ofStyle << custom.value(id, builtinFormat(id));
        }
    }
    return !x.hasError();
}

// "worksheets/sheet1.xml" of the workbook part, or an absolute "/xl/..." target. A target that
// climbs out of the archive stays climbing ("../..."), and is refused when it is read.
QString partPath(const QString& target)
{
    // Examples: "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml", "/xl/styles.xml" gives
    // "xl/styles.xml", and "../../x" cleans to "../x".
    return QDir::cleanPath(target.startsWith(u'/') ? target.mid(1) : u"xl/"_s + target);
}

// A part read as it expands declares no document type: it comes before the first element.
bool refusedDocumentType(QXmlStreamReader::TokenType tok, QString* detail)
{
    if (tok != QXmlStreamReader::DTD)
        return false;
    *detail = u"document type"_s;
    return true;
}

// Streams one worksheet and stores each cell that has a value as its shown text. It returns false,
// with `detail` set, at the first document type, row or column past the limits, rows out of order,
// bad cell reference, over-long text, bad shared-string index or parser error.
bool readSheet(QXmlStreamReader& x, const QStringList& shared, const NumberFormats& formats, Sheet* sheet,
               QString* detail)
{
    // `row` and `col` are 0-based; `rowElement` is the row of the last <row>. Rows come in
    // rising order and within the sheet's limits, so the last row is never past them.
    int row = -1, col = -1, rowElement = -1;
    while (!x.atEnd()) {
        const auto token = x.readNext();
        if (refusedDocumentType(token, detail))
            return false;
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (x.name() == u"row"_s) {
            const auto attrs = x.attributes();
            qint64 r = qint64(row) + 2; // 1-based: the row after the last one
            if (attrs.hasAttribute(u"r"_s)) {
                bool ok = false;
                r = attrs.value(u"r"_s).trimmed().toLongLong(&ok);
                // Rows are 1-based, so zero or less is refused. A 64-bit parse lets a number too
                // large for int still be read and refused by the row limit with its own message.
                if (!ok || r < 1) {
                    *detail = u"row %1"_s.arg(attrs.value(u"r"_s).left(20).toString());
                    return false;
                }
            }
            if (r > kMaxRows) {
                *detail = kRowPastLast.arg(r).arg(kMaxRows);
                return false;
            }
            // Examples: r="5" after r="5", or r="4" after r="5", is refused; a <row> without r
            // that follows cells up to row index 7 becomes row 9.
            if (r - 1 <= rowElement) {
                *detail = kRowNotAbove.arg(r).arg(rowElement + 1);
                return false;
            }
            // The current row and the last <row> both move here; col is reset so that an
            // unreferenced first cell lands in column A.
            row = rowElement = int(r - 1);
            col = -1;
            continue;
        }
        if (x.name() != u"c"_s)
            continue;
        const auto attrs = x.attributes();
        // Without an r attribute the cell follows the previous one: column col + 1, in the row of
        // the last row or cell.
        int r = row, c = col + 1;
        if (attrs.hasAttribute(u"r"_s) && !cellRef(attrs.value(u"r"_s).toString(), &r, &c)) {
            *detail = u"cell %1"_s.arg(attrs.value(u"r"_s).toString());
            return false;
        }
        // A cell before any <row> and without a reference would have row -1; it is put in the
        // first row.
        if (r < 0)
            r = 0;
        // cellRef already refuses columns past XFD, so this catches unreferenced cells that step
        // past it: a cell with no r after XFD5 gets c = 16384.
        if (c >= kMaxCols) {
            *detail = kColPastLast.arg(r + 1);
            return false;
        }
        row = r;
        col = c;
        const QString type = attrs.value(u"t"_s).toString();
        QString value;
        bool haveValue = false;
        // Reads up to the cell's end tag, taking its <v> or inline <is>; a formula's <f> is not
        // taken, so only its cached value shows.
        while (!x.atEnd()) {
            const auto tok = x.readNext();
            if (tok == QXmlStreamReader::EndElement && x.name() == u"c"_s)
                break;
            if (tok != QXmlStreamReader::StartElement)
                continue;
            if (x.name() == u"v"_s) {
                value = x.readElementText();
                haveValue = true;
            } else if (x.name() == u"is"_s) {
                value = readStringItem(x);
                haveValue = true;
            }
        }
        // A cell with neither, such as one that only carries a style, stores nothing.
        if (!haveValue)
            continue;
        if (value.size() > kMaxCellChars) {
            *detail = kTextTooLong.arg(kMaxCellChars);
            return false;
        }
        QString text;
        // The t attribute chooses how the value reads: s is a shared-string index, b a Boolean,
        // the inline, string, error and date types are shown as written, and anything else,
        // including n or no t, is a number under the cell's format.
        if (type == u"s"_s) {
            bool ok = false;
            const int i = value.trimmed().toInt(&ok);
            if (!ok || i < 0 || i >= shared.size()) {
                *detail = u"shared string %1"_s.arg(value);
                return false;
            }
            text = shared[i];
        } else if (type == u"b"_s) {
            // Any value other than 1 shows as FALSE.
            text = value.trimmed() == u"1"_s ? u"TRUE"_s : u"FALSE"_s;
        } else if (type == u"inlineStr"_s || type == u"str"_s || type == u"e"_s || type == u"d"_s) {
            text = value;
        } else {
            text = numberText(value, formats.of(attrs), formats.date1904);
        }
        sheet->set(row, col, text);
    }
    // This includes the error raised when RunBound cuts the input; load checks the device failures
    // first, so those get their own message.
    if (x.hasError()) {
        *detail = x.errorString();
        return false;
    }
    return true;
}

} // namespace

// Letters are read as a base-26 number with A = 1, so "AA" is 27 and "B12" gives c = 2, r = 12,
// stored as row 11, column 1. Only ASCII letters count, in either case.
bool cellRef(const QString& ref, int* row, int* col)
{
    qsizetype i = 0;
    qint64 c = 0;
    while (i < ref.size() && ref[i].isLetter() && ref[i].unicode() < 128) {
        c = c * 26 + (ref[i].toUpper().unicode() - u'A' + 1);
        // Stops past XFD (16384), so a long run of letters cannot overflow c.
        if (c > kMaxCols)
            return false;
        ++i;
    }
    // No letters, or letters with no row after them, is no reference.
    if (i == 0 || i == ref.size())
        return false;
    bool ok = false;
    const qint64 r = ref.mid(i).toLongLong(&ok);
    // The row text must begin with a digit, which refuses a leading sign such as "+5" that
    // toLongLong accepts; trailing non-digits fail the parse.
    if (!ok || r < 1 || r > kMaxRows || !ref[i].isDigit())
        return false;
    *row = int(r - 1);
    *col = int(c - 1);
    return true;
}

// Keys hold the row above bit 20 and the column below it. lastRow_ and lastCol_ only grow:
// removing a cell does not shrink them.
void Sheet::set(int row, int col, const QString& text)
{
    if (text.isEmpty()) {
        cells_.remove(key(row, col));
        return;
    }
    cells_.insert(key(row, col), text);
    lastRow_ = qMax(lastRow_, row);
    lastCol_ = qMax(lastCol_, col);
}

bool Workbook::load(const QString& file, QString* error, qint64 maxPartBytes)
{
    // Cleared first, so a failed load, or a reload, keeps no sheets from before.
    sheets_.clear();
    int zerr = 0;
    zip_t* z = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &zerr);
    if (!z) {
        *error = kNotWorkbook.arg(file);
        return false;
    }
    // maxPartBytes bounds each expanded part, and kMaxWorkbookBytes bounds the sum of all parts
    // read in this load.
    zip_parts::PartReader zip(z, maxPartBytes, kMaxWorkbookBytes);
    // Maps the reader's error to a user message and drops any sheets already read. Missing means
    // the file lacks a workbook part, so it reads as no workbook.
    const auto fail = [&](PartError e, const QString& part) {
        switch (e) {
        case PartError::Missing: *error = kNotWorkbook.arg(file); break;
        case PartError::TooLarge: *error = kTooLarge.arg(file); break;
        case PartError::Outside: *error = kOutside.arg(file, part); break;
        default: *error = kDamaged.arg(file, part); break;
        }
        sheets_.clear();
        return false;
    };

    QByteArray book, rels;
    if (const PartError e = zip.read(u"xl/workbook.xml"_s, &book); e != PartError::None)
        return fail(e, u"xl/workbook.xml"_s);
    if (const PartError e = zip.read(u"xl/_rels/workbook.xml.rels"_s, &rels); e != PartError::None)
        return fail(e, u"xl/_rels/workbook.xml.rels"_s);

    QHash<QString, QString> targets; // relationship id -> part
    // Defaults, replaced by the targets the relationships give for the shared strings and styles
    // types.
    QString sharedPart = u"xl/sharedStrings.xml"_s, stylesPart = u"xl/styles.xml"_s;
    {
        QXmlStreamReader x(rels);
        while (!x.atEnd()) {
            if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"Relationship"_s) {
                const auto a = x.attributes();
                const QString target = partPath(a.value(u"Target"_s).toString());
                targets.insert(a.value(u"Id"_s).toString(), target);
                // The type is matched by its ending, so the namespace URI before it does not
                // matter.
                if (a.value(u"Type"_s).endsWith(u"/sharedStrings"_s))
                    sharedPart = target;
                else if (a.value(u"Type"_s).endsWith(u"/styles"_s))
                    stylesPart = target;
            }
        }
        if (x.hasError())
            return fail(PartError::Broken, u"xl/_rels/workbook.xml.rels"_s);
    }

    QList<QPair<QString, QString>> order; // sheet name, part
    NumberFormats formats;
    {
        QXmlStreamReader x(book);
        while (!x.atEnd()) {
            if (x.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (x.name() == u"workbookPr"_s) {
                const auto v = x.attributes().value(u"date1904"_s);
                // Only 1 or true, in any case, turns on the 1904 system.
                formats.date1904 = v == u"1"_s || v.compare(u"true"_s, Qt::CaseInsensitive) == 0;
            }
            if (x.name() == u"sheet"_s) {
                QString id;
                // The relationship id is matched by its local name, whatever prefix the document
                // binds to its namespace.
                for (const auto& a : x.attributes())
                    if (a.name() == u"id"_s)
                        id = a.value().toString();
                const QString part = targets.value(id);
                if (part.isEmpty())
                    return fail(PartError::Broken, u"xl/workbook.xml"_s);
                order.append({x.attributes().value(u"name"_s).toString(), part});
            }
        }
        // A workbook that names no sheet is refused as damaged.
        if (x.hasError() || order.isEmpty())
            return fail(PartError::Broken, u"xl/workbook.xml"_s);
    }

    // The shared strings and the sheets, the largest parts, are parsed as they expand.
    QStringList shared;
    {
        std::unique_ptr<zip_parts::PartStream> in;
        const PartError e = zip.open(sharedPart, &in);
        // The shared strings may be missing; any s cell then fails on its index.
        if (e != PartError::None && e != PartError::Missing)
            return fail(e, sharedPart);
        if (in) {
            RunBound bounded(in.get());
            QXmlStreamReader x(&bounded);
            QString detail;
            bool refused = false;
            while (!x.atEnd() && !refused) {
                const auto token = x.readNext();
                refused = refusedDocumentType(token, &detail);
                if (token == QXmlStreamReader::StartElement && x.name() == u"si"_s) {
                    shared.append(readStringItem(x));
                    if (shared.last().size() > kMaxCellChars)
                        return fail(PartError::Broken, sharedPart + u' ' + kTextTooLong.arg(kMaxCellChars));
                }
            }
            // The archive stream's failure is checked first, since it also surfaces as a parser
            // error and its own kind gives the matching message. RunBound's failure comes next:
            // TooLarge for a run of blanks, Broken for an over-long text.
            if (in->failure() != PartError::None)
                return fail(in->failure(), sharedPart);
            if (bounded.failure() != PartError::None)
                return fail(bounded.failure(), sharedPart + u' ' + kTextTooLong.arg(kMaxCellChars));
            // An empty part holds no strings.
            if (refused || (x.hasError() && in->bytesRead() > 0))
                return fail(PartError::Broken, sharedPart);
        }
    }

    {
        QByteArray xml;
        // Styles are read whole and may be missing, in which case every number shows as General.
        const PartError e = zip.read(stylesPart, &xml);
        if (e != PartError::None && e != PartError::Missing)
            return fail(e, stylesPart);
        if (!readStyles(xml, &formats))
            return fail(PartError::Broken, stylesPart);
    }

    for (const auto& [name, part] : order) {
        std::unique_ptr<zip_parts::PartStream> in;
        if (const PartError e = zip.open(part, &in); e != PartError::None)
            return fail(e == PartError::Missing ? PartError::Broken : e, part);
        RunBound bounded(in.get());
        QXmlStreamReader x(&bounded);
        Sheet sheet;
        sheet.name = name;
        QString detail;
        const bool read = readSheet(x, shared, formats, &sheet, &detail);
        if (in->failure() != PartError::None)
            return fail(in->failure(), part);
        if (bounded.failure() != PartError::None)
            return fail(bounded.failure(), part + u' ' + kTextTooLong.arg(kMaxCellChars));
        if (!read)
            return fail(PartError::Broken, part + u' ' + detail);
        sheets_.append(std::move(sheet));
    }
    error->clear();
    return true;
}

} // namespace xlsx
