#pragma once
// The row indicator of a grid: a check box per row that shows and toggles whether the row is
// selected, so that rows can be ticked one by one without losing the others.
#include <QHeaderView>

class GridRowIndicator final : public QHeaderView {
    Q_OBJECT
public:
    explicit GridRowIndicator(QWidget* parent = nullptr);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    QSize sectionSizeFromContents(int logicalIndex) const override;
};
