/*
 * Turns prepared report pages into export files: PDF through the renderer, HTML with every object
 * absolutely positioned, CSV and plain text from rows of text, XLSX cells, and BMP or JPEG as one
 * picture of all pages. The text and sheet formats share layoutRows, which gathers unrotated memos
 * and rich texts into rows by their tops and orders each row by left edge. sheetRows and textRows
 * then decide, per page or per row, whether to reverse a row for right-to-left reading. write
 * picks the exporter from the filter's kind and returns false for kinds it has no writer for.
 */
#include "dormant_services/report/report_export.h"

#include "dormant_services/report/report_render.h"
#include "foundation/core/display_format.h"
#include "foundation/core/errors.h"
#include "foundation/core/xlsx_writer.h"

#include <QBuffer>
#include <QDir>
#include <QHash>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <QTextDocumentFragment>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using namespace report;

namespace {

// Objects drawn rather than written: exported as their pictures.
bool isGraphic(const ReportObject& o)
{
    // In HTML these four kinds are rasterised through objectPng and exported as pictures.
    return o.kind == ObjectKind::CheckBox || o.kind == ObjectKind::Gradient || o.kind == ObjectKind::Barcode || o.kind == ObjectKind::Chart;
}

// Rich text as Qt's own subset of HTML, so a template's markup brings nothing else along.
QString htmlOf(const ReportObject& o)
{
    // Plain memos are only escaped; rich text is parsed by Qt and written out again, keeping just
    // the part between the fragment markers.
    if (o.kind != ObjectKind::RichText)
        return o.text.toHtmlEscaped();
    const QString doc = QTextDocumentFragment::fromHtml(o.text).toHtml();
    const qsizetype from = doc.indexOf(u"<!--StartFragment-->"_s), to = doc.indexOf(u"<!--EndFragment-->"_s);
    // 20 is the length of the start marker; unless both markers are found in order, the whole
    // document is kept.
    return from >= 0 && to > from ? doc.mid(from + 20, to - from - 20) : doc;
}

// Memos whose tops lie within this many report pixels share a row.
constexpr double kRowSlack = 2;

QString csvCell(const QString& t, const QString& sep)
{
    // A cell is quoted only when it holds the separator, a quote or a line break, and inner quotes
    // are doubled: a"b becomes "a""b".
    if (!t.contains(sep) && !t.contains(u'"') && !t.contains(u'\n') && !t.contains(u'\r'))
        return t;
    return u'"' + QString(t).replace(u"\""_s, u"\"\""_s) + u'"';
}

QByteArray csv(const PreparedPages& pages, const QString& sep)
{
    QString out;
    for (const PreparedPage& pg : pages)
        for (const QStringList& row : report_export::textRows(pg)) {
            QStringList cells;
            for (const QString& c : row)
                cells << csvCell(c, sep);
            // Rows end in CRLF, and every page's rows run on without a page break.
            out += cells.join(sep) + u"\r\n"_s;
        }
    return out.toUtf8();
}

QByteArray plainText(const PreparedPages& pages)
{
    QString out;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // A form feed separates pages, and cells are joined by single spaces.
        if (i > 0)
            out += u'\f';
        for (const QStringList& row : report_export::textRows(pages[i]))
            out += row.join(u' ') + u'\n';
    }
    return out.toUtf8();
}

QString css(const ReportObject& o)
{
    // Any alignment other than left or right is centred.
    const char16_t* align = o.halign == HAlign::Left ? u"left" : o.halign == HAlign::Right ? u"right"
                                                                                           : u"center";
    // Single quotes are removed from the font family because it sits inside single quotes in the
    // CSS.
    QString s = u"left:%1px;top:%2px;width:%3px;height:%4px;font-family:'%5';font-size:%6pt;color:%7;text-align:%8;"_s
                    .arg(o.rect.left())
                    .arg(o.rect.top())
                    .arg(o.rect.width())
                    .arg(o.rect.height())
                    .arg(QString(o.font.family).remove(u'\''))
                    .arg(o.font.size)
                    .arg(o.color.name())
                    .arg(QString::fromUtf16(align));
    if (o.font.bold)
        s += u"font-weight:bold;"_s;
    if (o.font.italic)
        s += u"font-style:italic;"_s;
    if (o.frame || o.kind == ObjectKind::Rect)
        s += u"border:1px solid %1;"_s.arg(o.color.name());
    // CSS rotates positive angles clockwise, so the object's angle is written negated.
    if (o.rotation != 0)
        s += u"transform:rotate(-%1deg);"_s.arg(o.rotation);
    if (o.kind == ObjectKind::Line)
        s += u"border-top:1px solid %1;"_s.arg(o.color.name());
    return s;
}

QByteArray html(const PreparedPages& pages, const ReportExportFilter& f, const QString& file)
{
    QString out = u"<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title></title>\n"
                  "<style>.page{position:relative;background:#fff;margin:8px auto;box-shadow:0 0 4px #888;overflow:hidden}"
                  ".page div{position:absolute;overflow:hidden;white-space:pre-wrap;box-sizing:border-box;padding:1px 2px}"
                  ".page img{position:absolute}</style></head><body style=\"background:#ddd\">\n"_s;
    int picture = 0;
    for (const PreparedPage& pg : pages) {
        // Pages are sized to the whole paper, rounded to whole pixels.
        out += u"<div class=\"page\" style=\"width:%1px;height:%2px\">\n"_s.arg(qRound(pg.page.paperWidthPx())).arg(qRound(pg.page.paperHeightPx()));
        // Prepared objects are positioned relative to the margins, so each is shifted by the left
        // and top margins onto the paper.
        const QPointF origin(mmToPx(pg.page.leftMm), mmToPx(pg.page.topMm));
        // Each object is a copy, so turning graphics into pictures leaves the prepared pages
        // untouched.
        for (ReportObject o : pg.objects) {
            o.rect.translate(origin);
            if (isGraphic(o)) {
                o.picture = report_render::objectPng(o);
                o.kind = ObjectKind::Picture;
            }
            if (o.kind == ObjectKind::Picture) {
                QString src;
                if (f.embedPictures) {
                    src = u"data:image/png;base64,"_s + QString::fromLatin1(o.picture.toBase64());
                } else {
                    const QFileInfo fi(file);
                    // Pictures that are not embedded are written beside the HTML file and numbered
                    // across the whole export: report.html gets report_1.png, report_2.png and so
                    // on.
                    const QString name = u"%1_%2.png"_s.arg(fi.completeBaseName()).arg(++picture);
                    report_export::writeFile(fi.dir().filePath(name), o.picture);
                    src = name.toHtmlEscaped();
                }
                out += u"<img style=\"%1\" src=\"%2\">\n"_s.arg(css(o), src);
                continue;
            }
            // Only memos are checked for right-to-left text; every other kind is written left to
            // right.
            const bool rtl = o.kind == ObjectKind::Memo && isRightToLeft(o);
            out += u"<div dir=\"%1\" style=\"%2\">%3</div>\n"_s.arg(rtl ? u"rtl"_s : u"ltr"_s, css(o), htmlOf(o));
        }
        out += u"</div>\n"_s;
    }
    out += u"</body></html>\n"_s;
    return out.toUtf8();
}

void xlsx(const PreparedPages& pages, const QString& file)
{
    XlsxWriter out(file, QFileInfo(file).absolutePath());
    lxw_worksheet* ws = out.addSheet();
    QHash<QString, lxw_format*> formats;
    // One number format is made per distinct sheet format string and then reused; a display format
    // with no sheet equivalent gets no format.
    const auto formatFor = [&](const QString& shown) -> lxw_format* {
        const QString f = display_format::sheetFormat(shown);
        if (f.isEmpty())
            return nullptr;
        lxw_format*& made = formats[f];
        if (!made) {
            made = workbook_add_format(out.book());
            format_set_num_format(made, f.toUtf8().constData());
        }
        return made;
    };
    // The row count runs on across pages, so all pages land on one sheet without gaps.
    int rows = 0;
    for (const PreparedPage& pg : pages)
        for (const auto& row : report_export::sheetRows(pg)) {
            for (std::size_t c = 0; c < row.size(); ++c) {
                const ReportObject& o = *row[c];
                // A memo's text stays text ("0012", a telephone number); a number is written as
                // one only where the memo shows one.
                if (o.number.isValid() && std::isfinite(o.number.toDouble()))
                    XlsxWriter::writeNumber(ws, rows, int(c), o.number.toDouble(), formatFor(o.displayFormat));
                else
                    XlsxWriter::writeText(ws, rows, int(c), o.text);
            }
            ++rows;
        }
    // Sheet direction follows the first page only.
    if (!pages.empty() && pages.front().page.rightToLeft)
        worksheet_right_to_left(ws);
    out.commit();
}

void image(const PreparedPages& pages, const ReportExportFilter& f, const QString& file)
{
    // The pages one under another in one picture, at the screen's resolution.
    int width = 0, height = 0;
    std::vector<QImage> shots;
    for (const PreparedPage& pg : pages) {
        shots.push_back(report_render::pageImage(pg));
        width = qMax(width, shots.back().width());
        height += shots.back().height();
    }
    // At least 1 by 1, so an export of no pages still encodes a blank image.
    QImage all(qMax(1, width), qMax(1, height), QImage::Format_RGB32);
    all.fill(Qt::white);
    {
        // The painter is scoped so it has finished before the image is encoded.
        QPainter p(&all);
        int y = 0;
        for (const QImage& s : shots) {
            p.drawImage(0, y, s);
            y += s.height();
        }
    }
    // Every kind but Bmp encodes as JPEG; write calls this only for Bmp and Jpeg.
    const QByteArray format = f.kind == ReportExportKind::Bmp ? "bmp" : "jpeg";
    QByteArray data;
    QBuffer buf(&data);
    buf.open(QIODevice::WriteOnly);
    QImageWriter w(&buf, format);
    w.setQuality(f.quality);
    // Encoding into memory first means a failed encode throws before the file is touched.
    if (!w.write(all))
        throw RuntimeError(u"Cannot create file \"%1\". %2"_s.arg(file, w.errorString()));
    report_export::writeFile(file, data);
}

} // namespace

ReportExportFilter::ReportExportFilter(ReportExportKind k, const QString& name, QObject* parent)
    : QObject(parent), kind(k)
{
    setObjectName(name);
}

QString ReportExportFilter::extension() const
{
    switch (kind) {
    case ReportExportKind::Pdf: return u"pdf"_s;
    case ReportExportKind::Html:
    case ReportExportKind::Html5Div:
    case ReportExportKind::Html4Div: return u"html"_s;
    case ReportExportKind::Xls:
    case ReportExportKind::Biff: return u"xls"_s;
    case ReportExportKind::Xlsx: return u"xlsx"_s;
    case ReportExportKind::Xml: return u"xml"_s;
    case ReportExportKind::Rtf: return u"rtf"_s;
    case ReportExportKind::Docx: return u"docx"_s;
    case ReportExportKind::Ods: return u"ods"_s;
    case ReportExportKind::Odt: return u"odt"_s;
    case ReportExportKind::Pptx: return u"pptx"_s;
    case ReportExportKind::Csv: return u"csv"_s;
    case ReportExportKind::Text:
    case ReportExportKind::DotMatrix: return u"txt"_s;
    case ReportExportKind::Dbf: return u"dbf"_s;
    case ReportExportKind::Bmp: return u"bmp"_s;
    case ReportExportKind::Jpeg: return u"jpg"_s;
    case ReportExportKind::Tiff: return u"tif"_s;
    case ReportExportKind::Gif: return u"gif"_s;
    case ReportExportKind::Mail: return u"eml"_s;
    }
    // Reached only for a kind outside the listed values.
    return {};
}

QString ReportExportFilter::caption() const
{
    // For example PDF, or HTML for all three HTML kinds.
    return extension().toUpper();
}

namespace report_export {

void writeFile(const QString& file, const QByteArray& data)
{
    QSaveFile out(file);
    // QSaveFile writes aside and replaces the file only on commit, so any failed step leaves the
    // old file in place and throws with the file name and Qt's error.
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit())
        throw RuntimeError(u"Cannot create file \"%1\". %2"_s.arg(file, out.errorString()));
}

std::vector<SheetRow> layoutRows(const PreparedPage& page)
{
    // Rich text is written as its plain text.
    std::vector<ReportObject> plain;
    // Rotated objects are left out; rich texts join as copies carrying their plain text.
    for (const ReportObject& o : page.objects)
        if (o.kind == ObjectKind::RichText && o.rotation == 0) {
            plain.push_back(o);
            plain.back().text = QTextDocumentFragment::fromHtml(o.text).toPlainText();
        }
    std::vector<const ReportObject*> memos;
    for (const ReportObject& o : page.objects)
        if (o.kind == ObjectKind::Memo && o.rotation == 0)
            memos.push_back(&o);
    for (const ReportObject& o : plain)
        memos.push_back(&o);
    // Stable sorting keeps page order among objects with equal tops, and again among equal lefts
    // within a row.
    std::stable_sort(memos.begin(), memos.end(), [](const ReportObject* a, const ReportObject* b) {
        return a->rect.top() < b->rect.top();
    });
    std::vector<SheetRow> rows;
    for (std::size_t i = 0; i < memos.size();) {
        std::size_t j = i;
        // A row takes each following object whose top is within kRowSlack of the row's first top:
        // tops of 100, 101.5 and 102 share a row, while 102.5 starts the next.
        while (j < memos.size() && memos[j]->rect.top() - memos[i]->rect.top() <= kRowSlack)
            ++j;
        SheetRow row(memos.begin() + qsizetype(i), memos.begin() + qsizetype(j));
        std::stable_sort(row.begin(), row.end(), [](const ReportObject* a, const ReportObject* b) {
            return a->rect.left() < b->rect.left();
        });
        rows.push_back(std::move(row));
        i = j;
    }
    return rows;
}

std::vector<SheetRow> sheetRows(const PreparedPage& page)
{
    std::vector<SheetRow> rows = layoutRows(page);
    // When the page is right to left, every sheet row is reversed.
    if (page.page.rightToLeft)
        for (SheetRow& row : rows)
            std::reverse(row.begin(), row.end());
    return rows;
}

std::vector<QStringList> textRows(const PreparedPage& page)
{
    std::vector<QStringList> rows;
    // Each row decides its own direction by majority. With two right-to-left cells, one 123 and
    // one Total, rtl is 2 and ltr is 1, so the row is reversed.
    for (SheetRow& row : layoutRows(page)) {
        // Cells of digits alone lean neither way.
        const auto rtl = std::count_if(row.begin(), row.end(), [](const ReportObject* o) { return isRightToLeft(*o); });
        const auto ltr = std::count_if(row.begin(), row.end(), [](const ReportObject* o) {
            return !isRightToLeft(*o) && std::any_of(o->text.begin(), o->text.end(), [](QChar c) { return c.direction() == QChar::DirL; });
        });
        // A tie keeps left-to-right order.
        if (rtl > ltr)
            std::reverse(row.begin(), row.end());
        QStringList cells;
        for (const ReportObject* o : row)
            cells << o->text;
        rows.push_back(cells);
    }
    return rows;
}

bool write(const PreparedPages& pages, const ReportExportFilter& f, const QString& file)
{
    switch (f.kind) {
    case ReportExportKind::Pdf:
        report_render::writePdf(pages, file);
        return true;
    case ReportExportKind::Html:
    case ReportExportKind::Html5Div:
    case ReportExportKind::Html4Div:
        report_export::writeFile(file, html(pages, f, file));
        return true;
    case ReportExportKind::Csv:
        report_export::writeFile(file, csv(pages, f.separator));
        return true;
    case ReportExportKind::Text:
        report_export::writeFile(file, plainText(pages));
        return true;
    case ReportExportKind::Xlsx:
        xlsx(pages, file);
        return true;
    case ReportExportKind::Xml:
        report_export::writeFile(file, spreadsheetMl(pages));
        return true;
    case ReportExportKind::Dbf:
        report_export::writeFile(file, dbaseTable(pages));
        return true;
    case ReportExportKind::Bmp:
    case ReportExportKind::Jpeg:
        image(pages, f, file);
        return true;
    // Kinds without a writer here return false and write nothing.
    default:
        return false;
    }
}

} // namespace report_export
