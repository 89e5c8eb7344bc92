/*
 * Draws a drop-down button at the trailing edge of each section the grid marks for a filter list,
 * and reports a left press on it through filterButtonClicked instead of the header's own press
 * handling. buttonIn is the single geometry rule for both painting and hit testing, so the area
 * that responds to a press is the drawn one. sectionSizeFromContents adds the button's width to
 * the base measure and caches the result by everything the measure depends on. changeEvent empties
 * that cache on font or style changes. Each question about a column's button or filter state goes
 * to the grid at the time it is asked.
 */
#include "foundation/grid_header.h"

#include "foundation/data_grid.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

#include <algorithm>

namespace {
constexpr int kButtonWidth = 14;
// The widest a section grows for its caption.
constexpr int kMaxCaptionWidth = 400;

void widenToCaptions(QHeaderView* h)
{
    // Sections are only widened, never narrowed, and hidden ones are skipped: a hint of 520 is
    // capped at 400, and a section already 450 wide stays at 450.
    for (int logical = 0; logical < h->count(); ++logical) {
        if (h->isSectionHidden(logical))
            continue;
        const int hint = std::min(h->sectionSizeHint(logical), kMaxCaptionWidth);
        if (h->sectionSize(logical) < hint)
            h->resizeSection(logical, hint);
    }
}
} // namespace

void fitSectionsToCaptions(QHeaderView* header)
{
    widenToCaptions(header);
    // Later models and resets bring their captions anew.
    QObject::connect(header, &QHeaderView::sectionCountChanged, header, [header] { widenToCaptions(header); });
    // The reset link goes to the model the header has at the time of this call.
    if (QAbstractItemModel* m = header->model())
        QObject::connect(m, &QAbstractItemModel::modelReset, header, [header] { widenToCaptions(header); });
}

GridHeader::GridHeader(GridTableView* grid) : QHeaderView(Qt::Horizontal), grid_(grid)
{
    setSectionsClickable(true);
    setHighlightSections(true);
}

QRect GridHeader::buttonIn(const QRect& section, int logicalIndex) const
{
    // Sections narrower than 42 pixels (three button widths) get no button, so nothing is drawn
    // and no press is caught there.
    if (!grid_->columnFilterButtonShown(logicalIndex) || section.width() < 3 * kButtonWidth)
        return {};
    // The trailing edge: the right in a left-to-right grid, the left in a right-to-left one.
    const int x = isRightToLeft() ? section.left() + 1 : section.right() - kButtonWidth;
    return QRect(x, section.top() + 1, kButtonWidth, section.height() - 2);
}

QRect GridHeader::filterButtonRect(int logicalIndex) const
{
    if (logicalIndex < 0 || logicalIndex >= count() || isSectionHidden(logicalIndex))
        return {};
    // The section rectangle is rebuilt in viewport coordinates, the same ones paintSection
    // receives.
    return buttonIn(QRect(sectionViewportPosition(logicalIndex), 0, sectionSize(logicalIndex), height()), logicalIndex);
}

void GridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    QHeaderView::paintSection(painter, rect, logicalIndex);
    const QRect b = buttonIn(rect, logicalIndex);
    if (b.isEmpty())
        return;
    painter->save();
    QStyleOption opt;
    opt.initFrom(this);
    // The arrow keeps a band about 10 pixels tall centred in the button: for a button 20 pixels
    // high, 5 pixels come off the top and 5 off the bottom, with 2 off each side.
    opt.rect = b.adjusted(2, b.height() / 2 - 5, -2, -(b.height() / 2 - 5));
    if (grid_->columnFiltered(logicalIndex)) {
        QStyleOptionButton frame;
        frame.initFrom(this);
        frame.rect = b;
        frame.state |= QStyle::State_Raised;
        style()->drawPrimitive(QStyle::PE_PanelButtonTool, &frame, painter, this);
    }
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &opt, painter, this);
    painter->restore();
}

void GridHeader::mousePressEvent(QMouseEvent* event)
{
    const int logical = logicalIndexAt(event->position().toPoint());
    // The press is consumed here, so QHeaderView never starts a section click, selection or move
    // for it.
    if (event->button() == Qt::LeftButton && filterButtonRect(logical).contains(event->position().toPoint())) {
        event->accept();
        emit filterButtonClicked(logical);
        return;
    }
    QHeaderView::mousePressEvent(event);
}

QSize GridHeader::sectionSizeFromContents(int logicalIndex) const
{
    const QAbstractItemModel* m = model();
    if (!m)
        return QHeaderView::sectionSizeFromContents(logicalIndex);
    const auto role = [&](int r) { return m->headerData(logicalIndex, orientation(), r); };
    const bool button = grid_->columnFilterButtonShown(logicalIndex);
    const int sorted = isSortIndicatorShown() && sortIndicatorSection() == logicalIndex ? int(sortIndicatorOrder()) : -1;
    // Caption, font, alignment, icon presence, sort state (-1 when unsorted) and button presence
    // form the key; a control-character separator keeps neighbouring fields from running together.
    const QString key = role(Qt::DisplayRole).toString() + u'\x1f' + role(Qt::FontRole).toString() + u'\x1f' +
                        QString::number(role(Qt::TextAlignmentRole).toInt()) + u'\x1f' +
                        QString::number(role(Qt::DecorationRole).isValid()) + QString::number(sorted) +
                        QString::number(button);
    if (const auto it = measured_.constFind(key); it != measured_.constEnd())
        return it.value();
    // Room for the whole caption beside the drop-down button and the sort arrow.
    QSize s = QHeaderView::sectionSizeFromContents(logicalIndex);
    if (button)
        s.rwidth() += kButtonWidth;
    // The cache is capped at 1000 entries and is emptied whole when it reaches that size.
    if (measured_.size() >= 1000)
        measured_.clear();
    measured_.insert(key, s);
    return s;
}

void GridHeader::changeEvent(QEvent* event)
{
    // A caption measures otherwise in another font or style.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        measured_.clear();
    QHeaderView::changeEvent(event);
}
