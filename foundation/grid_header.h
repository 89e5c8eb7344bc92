#pragma once
// The column header of a grid view: each column whose filter list is on carries a drop-down
// button at its trailing edge that opens the list of the column's values; a filtered column's
// button is drawn raised.
#include <QHash>
#include <QHeaderView>

class GridTableView;

// Widens every shown section of a header that is narrower than its caption needs (up to a
// sane bound), now and whenever the header's model is reset; narrower sections a user or a
// stored layout sets later stay as set.
void fitSectionsToCaptions(QHeaderView* header);

class GridHeader final : public QHeaderView {
    Q_OBJECT
public:
    explicit GridHeader(GridTableView* grid);

    // The drop-down button of a column in the header's viewport; empty when it has none.
    QRect filterButtonRect(int logicalIndex) const;

signals:
    void filterButtonClicked(int logicalIndex);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    QSize sectionSizeFromContents(int logicalIndex) const override;
    void changeEvent(QEvent* event) override;

private:
    QRect buttonIn(const QRect& section, int logicalIndex) const;

    GridTableView* grid_;
    // Measuring a caption lays its text out: a grid filled again and again (a hidden window's,
    // through a batch) measures each caption once. By what the measure depends on.
    mutable QHash<QString, QSize> measured_;
};
