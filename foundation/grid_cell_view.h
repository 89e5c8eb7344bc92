#pragma once
// The table of a grid view with the program's next-cell move: Tab, Enter and Shift+Tab walk
// the visible columns in visual order and go on to the next or previous record at the row's
// end. With the user's switch `rtl_reading` on, the column search runs the other way while
// the step to the next record keeps its direction.
#include <QTableView>

class GridCellView final : public QTableView {
    Q_OBJECT
public:
    explicit GridCellView(QWidget* parent = nullptr);

    // The cell the move reaches from `from`: forward for Tab and Enter, backward for Shift+Tab.
    // Returns `from` when there is nowhere to go.
    QModelIndex nextCell(const QModelIndex& from, bool forward) const;

    // Whether a move past the row's end goes on to the next record (on by default).
    void setCycleToNextRecord(bool on) { cycleToNextRecord_ = on; }
    bool cycleToNextRecord() const { return cycleToNextRecord_; }

    // Whether Enter (outside an editor) moves to the next cell as Tab does (on by default).
    void setGoToNextCellOnEnter(bool on) { nextCellOnEnter_ = on; }
    bool goToNextCellOnEnter() const { return nextCellOnEnter_; }

    // Visible columns (logical indexes) in visual order.
    QList<int> visibleColumnsInVisualOrder() const;

signals:
    // Down on the last row, and the Insert key: the view decides whether a row is added.
    void appendRequested();
    void insertRequested();

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    // Typing never jumps to another row: a key on a cell either edits it or does nothing.
    void keyboardSearch(const QString&) override {}

private:
    bool cycleToNextRecord_ = true;
    bool nextCellOnEnter_ = true;
};
