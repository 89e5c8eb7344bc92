/*
 * Draws prepared report objects with QPainter for the screen, for PNG and page images, and for PDF
 * files. paintPage offsets every object by the page's left and top margins and calls paintObject,
 * which moves the painter to the object's corner (and rotates it for 90, 180 and 270), then draws
 * by kind, passing memos to paintText and the other kinds to report_paint. Coordinates are report
 * pixels times a scale, which each caller takes as the device resolution divided by 96. Each
 * object is drawn between save and restore, so its transform and clip do not carry over to the
 * next.
 */
#include "dormant_services/report/report_render.h"

#include "dormant_services/report/report_paint.h"
#include "foundation/core/errors.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextLayout>

using namespace Qt::StringLiterals;
using namespace report;

namespace {

// A memo's inner gaps, as the designer draws them.
constexpr double kGapX = 2, kGapY = 1;

// The point size is chosen so the text's height in device pixels is rf.size times the scale. For
// example, size 10 on a 1200 dpi PDF at scale 12.5 gives 10*96*12.5/1200 = 10 pt, the same as 10
// pt at 96 dpi with scale 1. The size never falls below 0.5.
QFont fontFor(const QPainter& p, const ReportFont& rf, double scale)
{
    QFont f(rf.family);
    // Points are resolved against the device's resolution; the size wanted is in report
    // pixels times the scale.
    const int dpi = p.device() ? p.device()->logicalDpiY() : 96;
    f.setPointSizeF(qMax(0.5, rf.size * 96.0 * scale / dpi));
    f.setBold(rf.bold);
    f.setItalic(rf.italic);
    return f;
}

void paintText(QPainter& p, const ReportObject& o, const QSizeF& box, double scale)
{
    const bool rtl = isRightToLeft(o);
    QString text = o.text;
    // CRLF is replaced first so it becomes one break, not two. Every break then becomes a Unicode
    // line separator, which QTextLayout breaks on inside one paragraph.
    text.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n').replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(text, fontFor(p, o.font, scale), p.device());
    QTextOption opt;
    opt.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    const Qt::Alignment h = o.halign == HAlign::Left ? Qt::AlignLeft : o.halign == HAlign::Right ? Qt::AlignRight
                                                                                                 : Qt::AlignHCenter;
    // AlignAbsolute keeps left and right as the box's own sides even for right-to-left text.
    opt.setAlignment(h | Qt::AlignAbsolute);
    // Wraps at word boundaries, or anywhere when one word is wider than the line.
    opt.setWrapMode(o.wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(opt);
    // The inner gaps are removed on both sides, and at least 1 px is kept.
    const double width = qMax(1.0, (box.width() - 2 * kGapX) * scale);
    double height = 0;
    layout.beginLayout();
    // Lines are stacked downward, and their heights add up to the text's total height.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    // For example, a 30 px box at scale 1 gives room 28. A 14 px text then starts at 1 + 7 = 8
    // when centred and at 1 + 14 = 15 at the bottom. Text taller than the room gets a negative
    // shift and is cut by the clip.
    const double room = box.height() * scale - 2 * kGapY * scale;
    double top = kGapY * scale;
    if (o.valign == VAlign::Center)
        top += (room - height) / 2;
    else if (o.valign == VAlign::Bottom)
        top += room - height;
    p.save();
    // The clip is the box, so text that overflows is cut at the object's edges.
    p.setClipRect(QRectF(QPointF(0, 0), box * scale));
    p.setPen(o.color);
    layout.draw(&p, QPointF(kGapX * scale, top));
    p.restore();
}

void paintObject(QPainter& p, const ReportObject& o, const QPointF& origin, double scale)
{
    const QRectF r = o.rect.translated(origin);
    p.save();
    // A rotated object turns about its own corner, so the text runs along the longer side.
    QSizeF box = r.size();
    // Brings any angle into 0 to 359; for example, -90 becomes 270. Angles other than 90, 180 and
    // 270 are drawn unrotated.
    switch (((o.rotation % 360) + 360) % 360) {
    case 90:
        // The painter moves to the bottom-left corner and turns -90 degrees, so local x runs up
        // the left edge; the box is transposed because width and height swap.
        p.translate(r.left() * scale, r.bottom() * scale);
        p.rotate(-90);
        box.transpose();
        break;
    case 180:
        p.translate(r.right() * scale, r.bottom() * scale);
        p.rotate(180);
        break;
    case 270:
        p.translate(r.right() * scale, r.top() * scale);
        p.rotate(90);
        box.transpose();
        break;
    default:
        p.translate(r.left() * scale, r.top() * scale);
    }
    const QRectF local(QPointF(0, 0), box * scale);
    // The pen grows with the scale and is never thinner than 1 device pixel.
    p.setPen(QPen(o.color, qMax(1.0, scale)));
    switch (o.kind) {
    case ObjectKind::Memo:
        if (o.frame)
            p.drawRect(local);
        paintText(p, o, box, scale);
        break;
    case ObjectKind::Line:
        // A line object is the box's diagonal, from top-left to bottom-right.
        p.drawLine(local.topLeft(), local.bottomRight());
        break;
    case ObjectKind::Rect:
        p.drawRect(local);
        break;
    case ObjectKind::Picture: {
        // Data that does not decode draws no picture, only the frame if one is set.
        const QImage img = QImage::fromData(o.picture);
        if (!img.isNull()) {
            // The picture is scaled to fit while keeping its aspect ratio, and anchored at the
            // top-left.
            const QSizeF fit = QSizeF(img.size()).scaled(local.size(), Qt::KeepAspectRatio);
            p.drawImage(QRectF(local.topLeft(), fit), img);
        }
        if (o.frame)
            p.drawRect(local);
        break;
    }
    case ObjectKind::CheckBox:
        report_paint::checkBox(p, o, local, scale);
        break;
    case ObjectKind::Gradient:
        report_paint::gradient(p, o, local);
        break;
    case ObjectKind::RichText:
        report_paint::richText(p, o, local, scale);
        break;
    case ObjectKind::Barcode:
        report_paint::barcode(p, o, local);
        break;
    case ObjectKind::Chart:
        report_paint::chart(p, o, local, scale);
        break;
    case ObjectKind::CrossTab: // prepared into memos
        break;
    }
    p.restore();
}

QPageSize pageSize(const PageSetup& s)
{
    // The same conversion from report pixels back to mm that the printer uses.
    return QPageSize(QSizeF(s.paperWidthPx() / kPixelsPerMm, s.paperHeightPx() / kPixelsPerMm), QPageSize::Millimeter);
}

} // namespace

namespace report_render {

void paintPage(QPainter& p, const PreparedPage& page, double scale)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Object rects are measured from the margins, so the margins in report pixels become the
    // origin.
    const QPointF origin(mmToPx(page.page.leftMm), mmToPx(page.page.topMm));
    for (const ReportObject& o : page.objects)
        paintObject(p, o, origin, scale);
}

QByteArray objectPng(const ReportObject& o, double dpi)
{
    const double scale = dpi / 96.0;
    // At least 1x1; for example, a 100x20 object at 192 dpi gives a 200x40 image.
    QImage img(QSize(qMax(1, qRound(o.rect.width() * scale)), qMax(1, qRound(o.rect.height() * scale))), QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        // Shifting by -topLeft draws the object at the image's own origin.
        paintObject(p, o, -o.rect.topLeft(), scale);
    }
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return png;
}

QImage pageImage(const PreparedPage& page, double dpi)
{
    const double scale = dpi / 96.0;
    QImage img(QSize(qRound(page.page.paperWidthPx() * scale), qRound(page.page.paperHeightPx() * scale)), QImage::Format_RGB32);
    // Stores the resolution in the image as dots per metre; 96 dpi gives 3780.
    img.setDotsPerMeterX(qRound(dpi / 0.0254));
    img.setDotsPerMeterY(qRound(dpi / 0.0254));
    img.fill(Qt::white);
    QPainter p(&img);
    paintPage(p, page, scale);
    return img;
}

void writePdf(const PreparedPages& pages, const QString& file, const QString& title)
{
    // QSaveFile writes aside and replaces the target only on commit, so a throw before the commit
    // leaves the old file as it was.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        throw RuntimeError(u"Cannot create file \"%1\". %2"_s.arg(file, out.errorString()));
    {
        QPdfWriter w(&out);
        w.setPdfVersion(QPagedPaintDevice::PdfVersion_1_6);
        // At 1200 units per inch the scale below comes to 12.5.
        w.setResolution(1200);
        w.setCreator(u"Tavrix"_s);
        w.setTitle(title);
        w.setPageMargins(QMarginsF());
        // The first page's size must be set before begin; later pages change it before newPage.
        if (!pages.empty())
            w.setPageSize(pageSize(pages.front().page));
        QPainter p;
        if (!p.begin(&w))
            throw RuntimeError(u"Cannot create file \"%1\"."_s.arg(file));
        const double scale = w.resolution() / 96.0;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if (i > 0) {
                w.setPageSize(pageSize(pages[i].page));
                w.newPage();
            }
            paintPage(p, pages[i], scale);
        }
        p.end();
    }
    if (!out.commit())
        throw RuntimeError(u"Cannot create file \"%1\". %2"_s.arg(file, out.errorString()));
}

} // namespace report_render
