/*
 * Lays out and paints the two strips that run along a grid's columns: a filter row of line editors
 * and a footer of per-column summary texts. Both bands place their content with columnRect, which
 * maps a header section into the band's own coordinates and clips it to the header's viewport. The
 * filter band keeps one editor per field, keyed by the lower-case field name, and reuses editors
 * across rebuilds. Typed text reaches the grid in one of three ways: at once, after a single-shot
 * timer that each keystroke restarts, or when editing finishes. The last two collect the text in a
 * pending map first.
 */
#include "foundation/grid_bands.h"

#include "foundation/data_grid.h"
#include "foundation/grid_cell_view.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>

#include <utility>

using namespace Qt::StringLiterals;

GridBand::GridBand(GridTableView* grid) : QWidget(grid), grid_(grid) {}

QRect GridBand::columnRect(int sourceColumn) const
{
    const QHeaderView* h = grid_->shownHeader();
    // A hidden or out-of-range column gets an empty rectangle, and callers treat that as nothing
    // to place.
    if (sourceColumn < 0 || sourceColumn >= h->count() || h->isSectionHidden(sourceColumn))
        return {};
    // The header's viewport is a descendant of the grid, so its origin maps without the screen.
    const QPoint origin = h->viewport()->mapTo(grid_, QPoint(0, 0)) - pos();
    // Example: with an origin x of 20, a section scrolled to viewport position -30 and a width of
    // 80, r spans -10 to 70. The clip trims it to 20 to 70, a width of 50.
    const QRect r(origin.x() + h->sectionViewportPosition(sourceColumn), 0, h->sectionSize(sourceColumn), height());
    const QRect visible(origin.x(), 0, h->viewport()->width(), height());
    return r.intersected(visible);
}

// ---------------------------------------------------------------- filter row

GridFilterBand::GridFilterBand(GridTableView* grid) : GridBand(grid)
{
    setObjectName(u"filter_row"_s);
    // A throwaway editor's preferred height makes the band exactly as tall as the editors it
    // holds.
    QLineEdit probe;
    setFixedHeight(probe.sizeHint().height());
}

void GridFilterBand::rebuild()
{
    QHash<QString, QLineEdit*> kept;
    for (const auto& c : grid_->columns()) {
        if (grid_->sourceColumn(c.field) < 0)
            continue;
        const QString key = c.field.toLower();
        // Taking each reused editor out of editors_ leaves only the editors of fields no longer
        // shown there, and qDeleteAll frees just those.
        QLineEdit* e = editors_.take(key);
        if (!e) {
            e = new QLineEdit(this);
            e->setObjectName(u"filter_"_s + c.field);
            e->setClearButtonEnabled(false);
            const QString field = c.field;
            // The field name is captured by value, so the handler keeps it across rebuilds.
            // textEdited fires only on user typing, so the setText below does not come back here.
            connect(e, &QLineEdit::textEdited, grid_, [this, field](const QString& t) { edited(field, t); });
            connect(e, &QLineEdit::editingFinished, this, &GridFilterBand::applyPending);
        }
        // Setting a text lays it out again, even the one it holds.
        if (const QString condition = grid_->filterCondition(c.field); e->text() != condition)
            e->setText(condition);
        kept.insert(key, e);
    }
    qDeleteAll(editors_);
    editors_ = kept;
    relayout();
}

void GridFilterBand::edited(const QString& field, const QString& text)
{
    if (apply_ == GridTableView::FilterApply::Immediately) {
        grid_->setFilterCondition(field, text);
        return;
    }
    // A later edit of the same field replaces the earlier pending text, so only the last text is
    // applied.
    pending_.insert(field, text);
    if (apply_ == GridTableView::FilterApply::Delayed) {
        if (!delay_) {
            delay_ = new QTimer(this);
            delay_->setSingleShot(true);
            // Each keystroke restarts the timer, so the filter applies 700 ms after the last
            // keystroke.
            delay_->setInterval(700);
            connect(delay_, &QTimer::timeout, this, &GridFilterBand::applyPending);
        }
        delay_->start();
    }
}

void GridFilterBand::applyPending()
{
    if (delay_)
        delay_->stop();
    // Emptying pending_ before applying means that entries added while the grid applies the
    // filters wait for the next call, rather than changing the map being walked.
    const QHash<QString, QString> pending = std::exchange(pending_, {});
    for (auto it = pending.begin(); it != pending.end(); ++it)
        grid_->setFilterCondition(it.key(), it.value());
}

void GridFilterBand::relayout()
{
    for (auto it = editors_.begin(); it != editors_.end(); ++it) {
        const QRect r = columnRect(grid_->sourceColumn(it.key()));
        // A width of 2 or less covers the empty rectangle of hidden columns as well as slivers
        // clipped at the viewport's edge.
        if (r.width() <= 2) {
            it.value()->hide();
            continue;
        }
        it.value()->setGeometry(r);
        it.value()->show();
    }
}

void GridFilterBand::setText(const QString& field, const QString& text)
{
    // Lookup is case-insensitive, and a field with no editor is ignored.
    if (QLineEdit* e = editors_.value(field.toLower()); e && e->text() != text)
        e->setText(text);
}

QLineEdit* GridFilterBand::editor(const QString& field) const
{
    return editors_.value(field.toLower());
}

QLineEdit* GridFilterBand::firstEditor() const
{
    const QStringList shown = grid_->visibleFields();
    return shown.isEmpty() ? nullptr : editor(shown.first());
}

// ---------------------------------------------------------------- footer

GridFooterBand::GridFooterBand(GridTableView* grid) : GridBand(grid)
{
    setObjectName(u"footer"_s);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize GridFooterBand::sizeHint() const
{
    return {100, fontMetrics().height() + 8};
}

void GridFooterBand::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().button());
    p.setPen(palette().mid().color());
    p.drawLine(rect().topLeft(), rect().topRight());
    p.setPen(palette().buttonText().color());
    for (const QString& field : grid_->visibleFields()) {
        const QRect r = columnRect(grid_->sourceColumn(field));
        // Columns scrolled fully out of view intersect to an invalid rectangle and are skipped.
        if (!r.isValid())
            continue;
        const QString t = grid_->footerText(field);
        if (t.isEmpty())
            continue;
        const GridTableView::Column* c = grid_->column(field);
        // A column with no declaration, or with no footer alignment set, is drawn from the leading
        // edge.
        const Qt::Alignment align = c && c->footerAlignment ? c->footerAlignment : Qt::AlignLeading;
        // The 3-pixel inset on each side matches the 6 pixels taken off the elision width.
        p.drawText(r.adjusted(3, 0, -3, 0), int(Qt::AlignVCenter | align | Qt::TextSingleLine),
                   fontMetrics().elidedText(t, Qt::ElideRight, r.width() - 6));
    }
}
