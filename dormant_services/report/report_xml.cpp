/*
 * Reads and writes the report template XML and the prepared-report XML with Qt's stream reader and
 * writer. A reader checks the root with openRoot, then walks child elements with
 * readNextStartElement and skips any name it does not know. The attribute helpers return their
 * fallback when an attribute is absent and throw through fail, naming the line, when it is present
 * but malformed. finish then reports any parser error that ended the loop early. The writers share
 * writeObject and pageAttributes and use the same name tables as the readers, so what is written
 * reads back as the same values.
 */
#include "dormant_services/report/report_xml.h"

#include "foundation/core/errors.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

using namespace Qt::StringLiterals;
using namespace report;

namespace {

// Every parse fault ends here. The line is the reader's current position, so it points at the
// element being read.
[[noreturn]] void fail(const QXmlStreamReader& r, const QString& what)
{
    throw RuntimeError(u"The report template cannot be read (line %1): %2"_s.arg(r.lineNumber()).arg(what));
}

// An absent attribute gives the fallback. A present one that does not parse as a double throws
// rather than being quietly ignored.
double number(const QXmlStreamReader& r, const QString& name, double fallback)
{
    const QStringView v = r.attributes().value(name);
    if (v.isNull())
        return fallback;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok)
        fail(r, u"\"%1\" is no number: %2"_s.arg(name, v.toString()));
    return d;
}

// Only "true", "1", "false" and "0" are accepted, compared case-sensitively. Anything else throws,
// and fail being noreturn means no return is needed after it.
bool flag(const QXmlStreamReader& r, const QString& name, bool fallback)
{
    const QStringView v = r.attributes().value(name);
    if (v.isNull())
        return fallback;
    if (v == u"true"_s || v == u"1"_s)
        return true;
    if (v == u"false"_s || v == u"0"_s)
        return false;
    fail(r, u"\"%1\" is neither true nor false: %2"_s.arg(name, v.toString()));
}

// The value is matched case-insensitively against the table and the first match wins, so
// halign="Right" gives HAlign::Right.
template <typename E>
E choice(const QXmlStreamReader& r, const QString& name, std::initializer_list<std::pair<const char16_t*, E>> options, E fallback)
{
    const QStringView v = r.attributes().value(name);
    if (v.isNull())
        return fallback;
    for (const auto& [text, e] : options)
        if (v.compare(QStringView(text), Qt::CaseInsensitive) == 0)
            return e;
    fail(r, u"\"%1\" has no such value: %2"_s.arg(name, v.toString()));
}

// Reading and writing share these tables, so each name writeObject emits is one that choice
// accepts.
const std::initializer_list<std::pair<const char16_t*, HAlign>> kHAligns{
    {u"left", HAlign::Left}, {u"center", HAlign::Center}, {u"right", HAlign::Right}};
const std::initializer_list<std::pair<const char16_t*, VAlign>> kVAligns{
    {u"top", VAlign::Top}, {u"center", VAlign::Center}, {u"bottom", VAlign::Bottom}};
const std::initializer_list<std::pair<const char16_t*, TextDir>> kDirs{
    {u"auto", TextDir::Auto}, {u"ltr", TextDir::LeftToRight}, {u"rtl", TextDir::RightToLeft}};

// Returns an empty string for a value the table does not list.
template <typename E>
QString choiceName(std::initializer_list<std::pair<const char16_t*, E>> options, E e)
{
    for (const auto& [text, v] : options)
        if (v == e)
            return QString::fromUtf16(text);
    return {};
}

// The reader must be on an <object> start element. Attributes are read first and then the
// children. When the loop's readNextStartElement returns false, the reader is on the object's end
// element, ready for the caller's next sibling. Missing attributes default to a 100×20 rectangle
// at the origin with wrapping on.
ReportObject readObject(QXmlStreamReader& r)
{
    ReportObject o;
    // The kind is required: an absent or unknown kind throws.
    if (!objectKindFromName(r.attributes().value(u"kind"_s).toString(), &o.kind))
        fail(r, u"unknown object kind: "_s + r.attributes().value(u"kind"_s).toString());
    o.name = r.attributes().value(u"name"_s).toString();
    o.rect = QRectF(number(r, u"left"_s, 0), number(r, u"top"_s, 0), number(r, u"width"_s, 100), number(r, u"height"_s, 20));
    o.halign = choice(r, u"halign"_s, kHAligns, HAlign::Left);
    o.valign = choice(r, u"valign"_s, kVAligns, VAlign::Top);
    o.dir = choice(r, u"dir"_s, kDirs, TextDir::Auto);
    o.wordWrap = flag(r, u"wrap"_s, true);
    // The rotation is truncated toward zero: "45.7" becomes 45.
    o.rotation = int(number(r, u"rotation"_s, 0));
    o.frame = flag(r, u"frame"_s, false);
    o.displayFormat = r.attributes().value(u"format"_s).toString();
    const QStringView color = r.attributes().value(u"color"_s);
    // The colour is changed only when the attribute is present. A name QColor cannot parse throws
    // instead of leaving an invalid colour.
    if (!color.isNull()) {
        o.color = QColor(color.toString());
        if (!o.color.isValid())
            fail(r, u"no colour: "_s + color.toString());
    }
    while (r.readNextStartElement()) {
        if (r.name() == u"font"_s) {
            // Family and size keep their current values when absent. Bold and italic instead reset
            // to false, not to the earlier state.
            o.font.family = r.attributes().hasAttribute(u"family"_s) ? r.attributes().value(u"family"_s).toString() : o.font.family;
            o.font.size = number(r, u"size"_s, o.font.size);
            o.font.bold = flag(r, u"bold"_s, false);
            o.font.italic = flag(r, u"italic"_s, false);
            // The font element is read only for its attributes. Skipping to its end lets the loop
            // continue with the next sibling.
            r.skipCurrentElement();
        } else if (r.name() == u"text"_s) {
            o.text = r.readElementText();
        } else if (r.name() == u"picture"_s) {
            // The picture is base64 text. It is taken as Latin-1 before decoding, which matches
            // how writeObject produces it.
            o.picture = QByteArray::fromBase64(r.readElementText().toLatin1());
        } else if (r.name() == u"prop"_s) {
            const QString key = r.attributes().value(u"name"_s).toString();
            o.props.insert(key, r.readElementText());
        } else {
            r.skipCurrentElement();
        }
    }
    return o;
}

// Starts from PageSetup's own defaults and reads attributes only. The caller decides how the page
// element's contents are consumed.
PageSetup readPage(const QXmlStreamReader& r)
{
    PageSetup p;
    p.widthMm = number(r, u"width"_s, p.widthMm);
    p.heightMm = number(r, u"height"_s, p.heightMm);
    p.leftMm = number(r, u"left"_s, p.leftMm);
    p.topMm = number(r, u"top"_s, p.topMm);
    p.rightMm = number(r, u"right"_s, p.rightMm);
    p.bottomMm = number(r, u"bottom"_s, p.bottomMm);
    // Only the exact value "landscape" sets landscape. Any other value, or none, means portrait.
    p.landscape = r.attributes().value(u"orientation"_s) == u"landscape"_s;
    // "auto" and "ltr" both give a left-to-right page. Only "rtl" sets rightToLeft.
    p.rightToLeft = choice(r, u"dir"_s, kDirs, TextDir::LeftToRight) == TextDir::RightToLeft;
    // Rejects pages with no size and margins that leave no positive content area.
    if (p.widthMm <= 0 || p.heightMm <= 0 || p.contentWidthPx() <= 0 || p.contentHeightPx() <= 0)
        fail(r, u"the page leaves no room inside its margins"_s);
    return p;
}

void openRoot(QXmlStreamReader& r, const QString& name)
{
    // A reader error takes precedence in the message, so a file that is not XML reports the
    // parser's text rather than a wrong root.
    if (!r.readNextStartElement() || r.name() != name)
        fail(r, r.hasError() ? r.errorString() : u"the file is no report (<%1> expected)"_s.arg(name));
}

// readNextStartElement also returns false on a parse error, so a broken or truncated file would
// otherwise look like a normal end.
void finish(QXmlStreamReader& r)
{
    if (r.hasError())
        fail(r, r.errorString());
}

// Every attribute is written even at its default, except format, which is written only when set.
// Text is always written for memos, even when empty, and for other kinds only when non-empty.
// Props come before the picture, and the reader accepts any order.
void writeObject(QXmlStreamWriter& w, const ReportObject& o)
{
    w.writeStartElement(u"object"_s);
    w.writeAttribute(u"kind"_s, objectKindName(o.kind));
    w.writeAttribute(u"name"_s, o.name);
    w.writeAttribute(u"left"_s, QString::number(o.rect.left()));
    w.writeAttribute(u"top"_s, QString::number(o.rect.top()));
    w.writeAttribute(u"width"_s, QString::number(o.rect.width()));
    w.writeAttribute(u"height"_s, QString::number(o.rect.height()));
    w.writeAttribute(u"halign"_s, choiceName(kHAligns, o.halign));
    w.writeAttribute(u"valign"_s, choiceName(kVAligns, o.valign));
    w.writeAttribute(u"dir"_s, choiceName(kDirs, o.dir));
    w.writeAttribute(u"wrap"_s, o.wordWrap ? u"true"_s : u"false"_s);
    w.writeAttribute(u"rotation"_s, QString::number(o.rotation));
    w.writeAttribute(u"frame"_s, o.frame ? u"true"_s : u"false"_s);
    if (!o.displayFormat.isEmpty())
        w.writeAttribute(u"format"_s, o.displayFormat);
    // QColor::name gives the "#rrggbb" form, which QColor parses back in readObject.
    w.writeAttribute(u"color"_s, o.color.name());
    w.writeStartElement(u"font"_s);
    w.writeAttribute(u"family"_s, o.font.family);
    w.writeAttribute(u"size"_s, QString::number(o.font.size));
    w.writeAttribute(u"bold"_s, o.font.bold ? u"true"_s : u"false"_s);
    w.writeAttribute(u"italic"_s, o.font.italic ? u"true"_s : u"false"_s);
    w.writeEndElement();
    if (o.kind == ObjectKind::Memo || !o.text.isEmpty())
        w.writeTextElement(u"text"_s, o.text);
    for (auto it = o.props.cbegin(); it != o.props.cend(); ++it) {
        w.writeStartElement(u"prop"_s);
        w.writeAttribute(u"name"_s, it.key());
        w.writeCharacters(it.value());
        w.writeEndElement();
    }
    if (o.kind == ObjectKind::Picture)
        w.writeTextElement(u"picture"_s, QString::fromLatin1(o.picture.toBase64()));
    w.writeEndElement();
}

void pageAttributes(QXmlStreamWriter& w, const PageSetup& p)
{
    w.writeAttribute(u"width"_s, QString::number(p.widthMm));
    w.writeAttribute(u"height"_s, QString::number(p.heightMm));
    w.writeAttribute(u"left"_s, QString::number(p.leftMm));
    w.writeAttribute(u"top"_s, QString::number(p.topMm));
    w.writeAttribute(u"right"_s, QString::number(p.rightMm));
    w.writeAttribute(u"bottom"_s, QString::number(p.bottomMm));
    w.writeAttribute(u"orientation"_s, p.landscape ? u"landscape"_s : u"portrait"_s);
    // Direction is written only for right-to-left pages. readPage treats a missing dir as
    // left-to-right, so both cases round-trip.
    if (p.rightToLeft)
        w.writeAttribute(u"dir"_s, u"rtl"_s);
}

} // namespace

namespace report_xml {

// The page element is optional. Without it, t.page keeps its default.
ReportTemplate read(const QByteArray& xml)
{
    QXmlStreamReader r(xml);
    openRoot(r, u"report"_s);
    ReportTemplate t;
    if (r.attributes().hasAttribute(u"script-language"_s))
        t.scriptLanguage = r.attributes().value(u"script-language"_s).toString();
    while (r.readNextStartElement()) {
        if (r.name() == u"page"_s) {
            t.page = readPage(r);
            r.skipCurrentElement();
        } else if (r.name() == u"script"_s) {
            while (r.readNextStartElement()) {
                if (r.name() != u"function"_s) {
                    r.skipCurrentElement();
                    continue;
                }
                ScriptFunction f;
                f.name = r.attributes().value(u"name"_s).toString();
                // Parameters are split on commas, empty pieces are dropped and each is trimmed:
                // "a, b,," becomes a and b.
                for (const QString& p : r.attributes().value(u"params"_s).toString().split(u',', Qt::SkipEmptyParts))
                    f.params << p.trimmed();
                // readElementText consumes the function's end element. The name check that follows
                // therefore reports the line after the body.
                f.body = r.readElementText();
                if (f.name.isEmpty())
                    fail(r, u"a script function without a name"_s);
                t.script.push_back(f);
            }
        } else if (r.name() == u"query"_s) {
            TemplateQuery q{r.attributes().value(u"name"_s).toString(), {}};
            q.sql = r.readElementText();
            if (q.name.isEmpty())
                fail(r, u"a query without a name"_s);
            t.queries.push_back(q);
        } else if (r.name() == u"band"_s) {
            ReportBand b;
            if (!bandKindFromName(r.attributes().value(u"kind"_s).toString(), &b.kind))
                fail(r, u"unknown band kind: "_s + r.attributes().value(u"kind"_s).toString());
            b.name = r.attributes().value(u"name"_s).toString();
            b.height = number(r, u"height"_s, b.height);
            b.dataset = r.attributes().value(u"dataset"_s).toString();
            b.rowCount = int(number(r, u"rows"_s, 1));
            b.condition = r.attributes().value(u"condition"_s).toString();
            b.filter = r.attributes().value(u"filter"_s).toString();
            // Bands are checked against the page read so far. A band placed before the <page>
            // element is measured against the default page.
            if (b.height <= 0 || b.height > t.page.contentHeightPx())
                fail(r, u"band %1 is higher than the page or not high at all"_s.arg(b.name));
            while (r.readNextStartElement()) {
                if (r.name() == u"object"_s)
                    b.objects.push_back(readObject(r));
                else
                    r.skipCurrentElement();
            }
            // readNextStartElement has already consumed the band's end element, so the outer loop
            // goes on with the next sibling.
            t.bands.push_back(std::move(b));
        } else {
            r.skipCurrentElement();
        }
    }
    finish(r);
    return t;
}

// The page is always written. The script element is left out when there are no functions. Band
// attributes at their defaults are left out too, and read restores the same values, for example
// rows defaulting to 1.
QByteArray write(const ReportTemplate& t)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(u"report"_s);
    w.writeAttribute(u"script-language"_s, t.scriptLanguage);
    w.writeStartElement(u"page"_s);
    pageAttributes(w, t.page);
    w.writeEndElement();
    if (!t.script.empty()) {
        w.writeStartElement(u"script"_s);
        for (const ScriptFunction& f : t.script) {
            w.writeStartElement(u"function"_s);
            w.writeAttribute(u"name"_s, f.name);
            w.writeAttribute(u"params"_s, f.params.join(u','));
            w.writeCharacters(f.body);
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    for (const TemplateQuery& q : t.queries) {
        w.writeStartElement(u"query"_s);
        w.writeAttribute(u"name"_s, q.name);
        w.writeCharacters(q.sql);
        w.writeEndElement();
    }
    for (const ReportBand& b : t.bands) {
        w.writeStartElement(u"band"_s);
        w.writeAttribute(u"kind"_s, bandKindName(b.kind));
        w.writeAttribute(u"name"_s, b.name);
        w.writeAttribute(u"height"_s, QString::number(b.height));
        if (!b.dataset.isEmpty())
            w.writeAttribute(u"dataset"_s, b.dataset);
        if (b.rowCount != 1)
            w.writeAttribute(u"rows"_s, QString::number(b.rowCount));
        if (!b.condition.isEmpty())
            w.writeAttribute(u"condition"_s, b.condition);
        if (!b.filter.isEmpty())
            w.writeAttribute(u"filter"_s, b.filter);
        for (const ReportObject& o : b.objects)
            writeObject(w, o);
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// The same page and object readers as the template, but here the objects sit inside each page
// element. Top-level elements other than page are skipped.
PreparedPages readPrepared(const QByteArray& xml)
{
    QXmlStreamReader r(xml);
    openRoot(r, u"prepared-report"_s);
    PreparedPages pages;
    while (r.readNextStartElement()) {
        if (r.name() != u"page"_s) {
            r.skipCurrentElement();
            continue;
        }
        PreparedPage pg;
        pg.page = readPage(r);
        while (r.readNextStartElement()) {
            if (r.name() == u"object"_s)
                pg.objects.push_back(readObject(r));
            else
                r.skipCurrentElement();
        }
        pages.push_back(std::move(pg));
    }
    finish(r);
    return pages;
}

QByteArray writePrepared(const PreparedPages& pages)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    // Unlike write, no auto-formatting is set, so no indentation whitespace is added between
    // elements.
    w.writeStartDocument();
    w.writeStartElement(u"prepared-report"_s);
    for (const PreparedPage& pg : pages) {
        // The page element carries the setup; its objects follow inside it.
        w.writeStartElement(u"page"_s);
        pageAttributes(w, pg.page);
        for (const ReportObject& o : pg.objects)
            writeObject(w, o);
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

} // namespace report_xml
