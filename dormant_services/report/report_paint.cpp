/*
 * Paints the prepared objects that need more than plain text: check boxes, gradients, rich text,
 * bar codes and charts. Each is drawn into a rectangle given in device pixels, with scale
 * converting report pixels to device pixels. The painters read what preparing stored: isChecked
 * decides the check box, the "points" property drives the chart, and the bar code is encoded again
 * from the prepared text. Transforms and clipping are wrapped in save and restore; the functions
 * share only the series colour table used by charts.
 */
#include "dormant_services/report/report_paint.h"

#include "dormant_services/report/report_barcode.h"
#include "dormant_services/report/report_objects.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace report;

namespace report_paint {

// Draws a square box whose side is the rectangle's shorter side, centred, with a pen at least 1
// pixel wide. If checked, a mark inset by 20% on each side is added: a cross for style "cross",
// otherwise a tick. A 40×20 rectangle gives a 20-pixel box with a 12-pixel inner area.
void checkBox(QPainter& p, const ReportObject& o, const QRectF& local, double scale)
{
    const double side = qMin(local.width(), local.height());
    const QRectF box(local.center() - QPointF(side, side) / 2, QSizeF(side, side));
    p.setPen(QPen(o.color, qMax(1.0, scale)));
    p.drawRect(box);
    if (!report_objects::isChecked(o))
        return;
    const QRectF in = box.adjusted(side * 0.2, side * 0.2, -side * 0.2, -side * 0.2);
    p.setPen(QPen(o.color, qMax(1.5, side / 8)));
    if (o.prop(u"style"_s) == u"cross"_s) {
        p.drawLine(in.topLeft(), in.bottomRight());
        p.drawLine(in.topRight(), in.bottomLeft());
    } else {
        // The tick runs from the middle of the left edge down to 40% along the bottom, then up to
        // the top-right corner.
        p.drawPolyline(QPolygonF({QPointF(in.left(), in.center().y()), QPointF(in.left() + in.width() * 0.4, in.bottom()), in.topRight()}));
    }
}

// Blends from the object's colour to "end", which is white when absent or when it does not parse.
// "radial" spreads from the centre over half the longer side, "vertical" runs top to bottom, and
// any other style runs left to right.
void gradient(QPainter& p, const ReportObject& o, const QRectF& local)
{
    QColor end(o.prop(u"end"_s, u"#ffffff"_s));
    if (!end.isValid())
        end = Qt::white;
    const QString style = o.prop(u"style"_s, u"horizontal"_s);
    QGradient g;
    if (style == u"radial"_s)
        g = QRadialGradient(local.center(), qMax(local.width(), local.height()) / 2);
    else if (style == u"vertical"_s)
        g = QLinearGradient(local.topLeft(), local.bottomLeft());
    else
        g = QLinearGradient(local.topLeft(), local.topRight());
    g.setColorAt(0, o.color);
    g.setColorAt(1, end);
    p.fillRect(local, g);
}

// Lays out the HTML in report pixels and scales the painter, so the layout width is the device
// width divided by scale and text wraps the same at every zoom. Point sizes become pixels at 96
// dpi, at least 1; 12 pt gives 16 px.
void richText(QPainter& p, const ReportObject& o, const QRectF& local, double scale)
{
    QTextDocument doc;
    QFont f(o.font.family);
    f.setPixelSize(qMax(1, qRound(o.font.size * 96.0 / 72.0)));
    f.setBold(o.font.bold);
    doc.setDefaultFont(f);
    QTextOption opt = doc.defaultTextOption();
    opt.setTextDirection(isRightToLeft(o) ? Qt::RightToLeft : Qt::LeftToRight);
    doc.setDefaultTextOption(opt);
    doc.setHtml(o.text);
    doc.setTextWidth(local.width() / scale);
    p.save();
    // The clip is set in device coordinates before translating, so nothing is drawn outside the
    // box.
    p.setClipRect(local);
    p.translate(local.topLeft());
    p.scale(scale, scale);
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.palette.setColor(QPalette::Text, o.color);
    // The palette's text colour gives text without a colour of its own the object's colour.
    doc.documentLayout()->draw(&p, ctx);
    p.restore();
    // The frame is drawn after restore, in device coordinates with the painter's current pen.
    if (o.frame)
        p.drawRect(local);
}

// Scales the encoded shape to fill the box; a square shape gets the smaller factor on both axes
// and is centred. An empty shape draws nothing.
void barcode(QPainter& p, const ReportObject& o, const QRectF& local)
{
    const report_barcode::Shape s = report_barcode::encode(o.prop(u"type"_s, u"Code128"_s), o.text);
    if (s.size.isEmpty())
        return;
    double sx = local.width() / s.size.width(), sy = local.height() / s.size.height();
    if (s.square)
        sx = sy = qMin(sx, sy);
    p.save();
    p.translate(local.topLeft() + QPointF((local.width() - s.size.width() * sx) / 2, (local.height() - s.size.height() * sy) / 2));
    p.scale(sx, sy);
    p.setPen(Qt::NoPen);
    p.setBrush(o.color);
    for (const QRectF& r : s.bars)
        p.drawRect(r);
    p.setPen(o.color);
    // Texts are placed in the shape's own units, so they scale with the bars. halign 1 anchors the
    // text's left at the point, 2 its right, and any other value its centre.
    for (const report_barcode::Shape::Text& t : s.texts) {
        QFont f(o.font.family);
        f.setPixelSize(qMax(1, qRound(t.size)));
        p.setFont(f);
        const double w = QFontMetricsF(f).horizontalAdvance(t.text);
        const double x = t.halign == 1 ? t.at.x() : t.halign == 2 ? t.at.x() - w
                                                                  : t.at.x() - w / 2;
        p.drawText(QPointF(x, t.at.y()), t.text);
    }
    p.restore();
}

namespace {

// Series colours: point i uses entry i modulo the table size, so the ninth slice reuses the first
// colour.
const QColor kSeries[] = {QColor(0x3b, 0x6e, 0xa8), QColor(0xe0, 0x7b, 0x39), QColor(0x5a, 0xa4, 0x5a), QColor(0xc4, 0x4e, 0x52),
                          QColor(0x84, 0x6b, 0xb2), QColor(0x93, 0x72, 0x5e), QColor(0xd6, 0x8c, 0xc0), QColor(0x7f, 0x7f, 0x7f)};

QColor seriesColor(std::size_t i) { return kSeries[i % std::size(kSeries)]; }

} // namespace

// Draws the title centred at the top of a box inset by 4 scaled pixels, then a pie, or a bar or
// line plot, from the stored points. Nothing more is drawn when there are no points or the
// remaining height is at most two text lines.
void chart(QPainter& p, const ReportObject& o, const QRectF& local, double scale)
{
    const auto points = report_objects::chartPoints(o);
    QFont f(o.font.family);
    // The painter is not scaled here, so the font is sized in device pixels directly.
    f.setPixelSize(qMax(1, qRound(o.font.size * 96.0 / 72.0 * scale)));
    p.setFont(f);
    const QFontMetricsF fm(f);
    QRectF area = local.adjusted(4 * scale, 4 * scale, -4 * scale, -4 * scale);
    p.setPen(o.color);
    if (!o.text.isEmpty()) {
        p.drawText(QRectF(area.left(), area.top(), area.width(), fm.height()), Qt::AlignCenter, o.text);
        area.setTop(area.top() + fm.height() + 2 * scale);
    }
    if (o.frame)
        p.drawRect(local);
    if (points.empty() || area.height() <= fm.height() * 2)
        return;
    // Any type other than "pie" or "line" is drawn as bars.
    const QString type = o.prop(u"type"_s, u"bar"_s);
    if (type == u"pie"_s) {
        double total = 0;
        for (const auto& pt : points)
            total += qMax(0.0, pt.second);
        // The pie takes at most 60% of the width, leaving the rest for the legend, and is centred
        // vertically.
        const double side = qMin(area.width() * 0.6, area.height());
        const QRectF pie(area.left(), area.top() + (area.height() - side) / 2, side, side);
        // Qt angles are in sixteenths of a degree. Starting at 90° with negative spans draws
        // clockwise from the top. Negative values count as 0, so values 3 and 1 give spans of
        // -270° and -90°.
        double angle = 90 * 16;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const double span = total > 0 ? -qMax(0.0, points[i].second) / total * 360 * 16 : 0;
            p.setBrush(seriesColor(i));
            p.setPen(QPen(Qt::white, scale));
            p.drawPie(pie, qRound(angle), qRound(span));
            angle += span;
            // the legend beside the pie
            const QRectF key(pie.right() + 8 * scale, area.top() + double(i) * fm.height() * 1.2, fm.height() * 0.8, fm.height() * 0.8);
            // Legend entries that would fall below the area are skipped, but their slices are
            // still drawn.
            if (key.bottom() > area.bottom())
                continue;
            p.fillRect(key, seriesColor(i));
            p.setPen(o.color);
            p.drawText(QPointF(key.right() + 4 * scale, key.bottom()), points[i].first);
        }
        p.setBrush(Qt::NoBrush);
        return;
    }
    // Both bounds start at 0, so the range always includes the zero line. All-zero points get the
    // range 0 to 1, which avoids dividing by zero in yOf.
    double top = 0, bottom = 0;
    for (const auto& pt : points) {
        top = qMax(top, pt.second);
        bottom = qMin(bottom, pt.second);
    }
    if (top == bottom)
        top = bottom + 1;
    // Axis labels under the plot, values at its side.
    const QRectF plot = area.adjusted(fm.horizontalAdvance(u"00000000"_s), 0, 0, -fm.height() * 1.4);
    // With the range -10..30 on a 200-pixel plot, 0 lies 50 pixels above the bottom.
    const auto yOf = [&](double v) { return plot.bottom() - (v - bottom) / (top - bottom) * plot.height(); };
    p.setPen(QPen(o.color, scale));
    p.drawLine(plot.bottomLeft(), plot.topLeft());
    p.drawLine(QPointF(plot.left(), yOf(0)), QPointF(plot.right(), yOf(0)));
    // Only the maximum is labelled, right-aligned in the left margin with 6 significant digits.
    p.drawText(QRectF(area.left(), plot.top(), plot.left() - area.left() - 2 * scale, fm.height()), Qt::AlignRight, QString::number(top, 'g', 6));
    // Each point gets an equal slot. A bar fills the middle 70% of its slot from the zero line, a
    // line point sits at the slot's centre, and the label is elided to the slot's width.
    const double step = plot.width() / double(points.size());
    QPolygonF line;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double x = plot.left() + step * double(i);
        const double y = yOf(points[i].second);
        if (type == u"line"_s)
            line << QPointF(x + step / 2, y);
        else
            p.fillRect(QRectF(QPointF(x + step * 0.15, qMin(y, yOf(0))), QPointF(x + step * 0.85, qMax(y, yOf(0)))), seriesColor(0));
        p.setPen(o.color);
        p.drawText(QRectF(x, plot.bottom() + 2 * scale, step, fm.height()), Qt::AlignHCenter | Qt::AlignTop, fm.elidedText(points[i].first, Qt::ElideRight, step));
    }
    // The line and its 2.5-pixel dots are drawn after all labels, in the first series colour.
    if (!line.isEmpty()) {
        p.setPen(QPen(seriesColor(0), 2 * scale));
        p.drawPolyline(line);
        p.setBrush(seriesColor(0));
        for (const QPointF& pt : line)
            p.drawEllipse(pt, 2.5 * scale, 2.5 * scale);
        p.setBrush(Qt::NoBrush);
    }
}

} // namespace report_paint
