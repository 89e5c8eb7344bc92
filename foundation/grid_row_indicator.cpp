#include "foundation/grid_row_indicator.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

GridRowIndicator::GridRowIndicator(QWidget* parent) : QHeaderView(Qt::Vertical, parent)
{
    setSectionsClickable(false);
    setHighlightSections(false);
}

// Every row shows the same box and no text: the size is the box's, without measuring the row's
// caption, which the view asks for of a hundred rows at each change of the rows.
QSize GridRowIndicator::sectionSizeFromContents(int) const
{
    const int box = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) + 8;
    return {box, defaultSectionSize()};
}

void GridRowIndicator::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    painter->save();
    painter->fillRect(rect, palette().button());
    painter->setPen(palette().mid().color());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    QStyleOptionButton opt;
    opt.initFrom(this);
    const int w = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this);
    const int h = style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this);
    opt.rect = QRect(rect.center().x() - w / 2, rect.center().y() - h / 2, w, h);
    const auto* sm = selectionModel();
    const bool ticked = sm && model() && sm->isRowSelected(logicalIndex, rootIndex());
    opt.state = QStyle::State_Enabled | (ticked ? QStyle::State_On : QStyle::State_Off);
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, painter, this);
    painter->restore();
}

void GridRowIndicator::mousePressEvent(QMouseEvent* event)
{
    const int row = logicalIndexAt(event->position().toPoint());
    auto* sm = selectionModel();
    if (row < 0 || !sm || !model()) {
        event->ignore();
        return;
    }
    const QModelIndex idx = model()->index(row, 0, rootIndex());
    sm->select(idx, QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
    // The ticked row becomes the focused one, without touching the other ticks.
    const QModelIndex cur = sm->currentIndex();
    sm->setCurrentIndex(model()->index(row, cur.isValid() ? cur.column() : 0, rootIndex()),
                        QItemSelectionModel::NoUpdate);
    viewport()->update();
    event->accept();
}

void GridRowIndicator::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void GridRowIndicator::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
}

void GridRowIndicator::mouseDoubleClickEvent(QMouseEvent* event)
{
    mousePressEvent(event);
}
