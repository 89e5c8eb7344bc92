#pragma once
// The bands of a grid view that line up with its columns: the filter row above the table
// (one editor per shown column) and the footer below it (one summary per shown column).
#include "foundation/data_grid.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QLineEdit;
class QTimer;

// Geometry shared by both bands: where a column lies in a band's own coordinates.
class GridBand : public QWidget {
    Q_OBJECT
public:
    explicit GridBand(GridTableView* grid);
    // Lays the band out again after the columns moved, resized or scrolled.
    virtual void relayout() = 0;

protected:
    // The rectangle of a source column in this band, invalid when the column is not shown.
    QRect columnRect(int sourceColumn) const;
    GridTableView* grid_;
};

class GridFilterBand final : public GridBand {
    Q_OBJECT
public:
    explicit GridFilterBand(GridTableView* grid);
    void relayout() override;
    // Rebuilds the editors after the dataset's fields changed.
    void rebuild();
    void setText(const QString& field, const QString& text);
    QLineEdit* editor(const QString& field) const;
    // The editor of the first shown column.
    QLineEdit* firstEditor() const;
    void setApply(GridTableView::FilterApply when) { apply_ = when; }
    GridTableView::FilterApply apply() const { return apply_; }

private:
    void edited(const QString& field, const QString& text);
    void applyPending();

    QHash<QString, QLineEdit*> editors_; // lower-case field -> editor
    GridTableView::FilterApply apply_ = GridTableView::FilterApply::Immediately;
    QTimer* delay_ = nullptr;
    QHash<QString, QString> pending_; // field -> text typed and not yet applied
};

class GridFooterBand final : public GridBand {
    Q_OBJECT
public:
    explicit GridFooterBand(GridTableView* grid);
    void relayout() override { update(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
