#pragma once
// The rows of a grid view grouped by one column: a group row per distinct value, in the
// order the view shows the rows, holding the rows of that value. A group row shows the
// column's caption, the value and the number of rows in the first shown column, and in every
// column with a group summary that summary over the group's rows. When a column has a group
// footer summary, each group ends in a footer row with those summaries.
#include <QAbstractItemModel>

class GridTableView;

class GridGroupModel final : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit GridGroupModel(GridTableView* grid);

    // -1: no grouping.
    void setGroupColumn(int sourceColumn);
    int groupColumn() const { return column_; }
    // Regroups the view's rows (after they or their values changed).
    void rebuild();

    int groupCount() const { return int(groups_.size()); }
    QString groupValue(int group) const { return groups_.value(group).value; }
    // The view's shown rows (of its filter proxy) in a group.
    QList<int> groupRows(int group) const { return groups_.value(group).rows; }
    bool isGroupRow(const QModelIndex& index) const { return index.isValid() && index.internalId() == 0; }
    bool isGroupFooter(const QModelIndex& index) const;
    // The view's shown row of a data row; -1 for a group row.
    int shownRowOf(const QModelIndex& index) const;
    QModelIndex indexOfShownRow(int shownRow, int column) const;
    QModelIndex groupIndex(int group) const { return index(group, 0); }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void regroup();
    struct Group {
        QString value;
        QList<int> rows;
    };
    GridTableView* grid_;
    int column_ = -1;
    bool footers_ = false;
    QList<Group> groups_;
    QHash<int, QPair<int, int>> where_; // shown row -> (group, position in it)
};
