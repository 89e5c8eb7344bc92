#pragma once
// The drop-down list of a lookup (a lookup column of a grid, a lookup combo of a form). It
// follows the grid mode as the grids do: with the grid mode off, typing in the open list
// narrows it to the entries that contain the typed text (Backspace takes a letter back), as
// the grids' find and filters narrow their rows; in grid mode the list stays whole and
// typing only jumps to an entry that begins with the text.
#include <QComboBox>

class GridLookupBox : public QComboBox {
    Q_OBJECT
public:
    explicit GridLookupBox(QWidget* parent = nullptr);

    void setGridMode(bool on);
    bool gridMode() const { return gridMode_; }
    // What has been typed into the open list; empty in grid mode and while the list is closed.
    QString listFilter() const { return filter_; }

    void showPopup() override;
    void hidePopup() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyListFilter();

    bool gridMode_ = false;
    QString filter_;
};
