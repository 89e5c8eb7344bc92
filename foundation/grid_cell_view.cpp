/*
 * Gives the grid's table its own cell-to-cell move. nextCell computes the target cell from the
 * visible columns in visual order. Tab and Shift+Tab reach nextCell through moveCursor, and Enter
 * outside an editor reaches it through keyPressEvent. closeEditor also calls it after Enter
 * commits an editor. keyPressEvent turns Insert, and Down at the end of the rows, into signals for
 * the owner to handle.
 */
#include "foundation/grid_cell_view.h"

#include "foundation/rtl_reding.h"

#include <QHeaderView>
#include <QKeyEvent>

GridCellView::GridCellView(QWidget* parent) : QTableView(parent)
{
    // With Tab key navigation on, Tab and Shift+Tab arrive at moveCursor as MoveNext and
    // MovePrevious instead of moving focus out of the table.
    setTabKeyNavigation(true);
}

QList<int> GridCellView::visibleColumnsInVisualOrder() const
{
    QList<int> cols;
    const QHeaderView* h = horizontalHeader();
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        if (logical >= 0 && !h->isSectionHidden(logical))
            cols << logical;
    }
    return cols;
}

QModelIndex GridCellView::nextCell(const QModelIndex& from, bool forward) const
{
    const QAbstractItemModel* m = model();
    if (!m || m->rowCount() == 0)
        return from;
    const QList<int> cols = visibleColumnsInVisualOrder();
    if (cols.isEmpty())
        return from;
    // The registry is read on every move, so a changed switch takes effect at once.
    const bool columnsForward = forward != rtl_reding();
    const int row = from.isValid() ? from.row() : 0;
    const qsizetype pos = from.isValid() ? cols.indexOf(from.column()) : -1;
    // When there is no current cell, or its column is hidden, the move lands on the row's first or
    // last visible column.
    if (pos < 0)
        return m->index(row, columnsForward ? cols.first() : cols.last());
    const qsizetype next = pos + (columnsForward ? 1 : -1);
    if (next >= 0 && next < cols.size())
        return m->index(row, cols[next]);
    if (!cycleToNextRecord_)
        return from;
    // Example: with 3 visible columns and the cursor at position 2 going forward, next is 3, which
    // is out of range, so the move goes to row + 1 at cols.first().
    const int nextRow = row + (forward ? 1 : -1);
    // There is no wrap-around past the first or last record.
    if (nextRow < 0 || nextRow >= m->rowCount())
        return from;
    return m->index(nextRow, columnsForward ? cols.first() : cols.last());
}

QModelIndex GridCellView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    if (cursorAction == MoveNext || cursorAction == MovePrevious)
        return nextCell(currentIndex(), cursorAction == MoveNext);
    return QTableView::moveCursor(cursorAction, modifiers);
}

void GridCellView::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (nextCellOnEnter_ && (key == Qt::Key_Return || key == Qt::Key_Enter) && state() != EditingState &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        const QModelIndex next = nextCell(currentIndex(), !(event->modifiers() & Qt::ShiftModifier));
        if (next.isValid() && next != currentIndex())
            setCurrentIndex(next);
        // The event is accepted even when nothing moves, so the base table does not act on Enter
        // as well.
        event->accept();
        return;
    }
    // Only unmodified keys are caught here, so Shift+Down and similar keys keep the table's own
    // behaviour.
    if (state() != EditingState && event->modifiers() == Qt::NoModifier) {
        if (key == Qt::Key_Insert) {
            event->accept();
            emit insertRequested();
            return;
        }
        // Down on the last row appends; so does Down in a grid without rows, which has no last row.
        if (key == Qt::Key_Down && model() &&
            (model()->rowCount() == 0 ||
             (currentIndex().isValid() && currentIndex().row() == model()->rowCount() - 1))) {
            event->accept();
            emit appendRequested();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void GridCellView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTableView::closeEditor(editor, hint);
    // Enter in an editor saves the cell and moves on, as it does outside the editor.
    if (hint == QAbstractItemDelegate::SubmitModelCache) {
        const QModelIndex next = nextCell(currentIndex(), true);
        if (next.isValid() && next != currentIndex())
            setCurrentIndex(next);
    }
}
