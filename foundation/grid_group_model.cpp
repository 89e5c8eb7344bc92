/*
 * Builds a two-level tree over the grid's filter proxy: the top rows are groups keyed by the cell
 * text of one proxy column, and their children are proxy rows, followed by an optional footer row.
 * An index's internal id gives its level: 0 marks a group row, and g + 1 marks a child of group g.
 * regroup fills groups_ and the reverse map where_, and it always runs inside a reset: one of this
 * model's own (rebuild, setGroupColumn) or one that mirrors the proxy's reset. Child rows forward
 * their data to the proxy, while group and footer text come from the grid's summary methods.
 */
#include "foundation/grid_group_model.h"

#include "foundation/data_grid.h"
#include "foundation/grid_cell_view.h"
#include "foundation/grid_filter_proxy.h"

#include <algorithm>

using namespace Qt::StringLiterals;

GridGroupModel::GridGroupModel(GridTableView* grid) : QAbstractItemModel(grid), grid_(grid)
{
    // The groups hold the proxy's rows and show its columns: they go with the proxy's reset.
    const GridFilterProxy* proxy = grid->proxy();
    // Groups are cleared at the proxy's about-to-reset, so no group holds proxy row numbers while
    // the proxy drops its rows; regrouping waits for modelReset, when the proxy's rows are
    // filtered and sorted again.
    connect(proxy, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        beginResetModel();
        groups_.clear();
        where_.clear();
    });
    connect(proxy, &QAbstractItemModel::modelReset, this, [this] {
        regroup();
        endResetModel();
    });
}

void GridGroupModel::setGroupColumn(int sourceColumn)
{
    column_ = sourceColumn;
    rebuild();
}

void GridGroupModel::rebuild()
{
    beginResetModel();
    regroup();
    endResetModel();
}

void GridGroupModel::regroup()
{
    groups_.clear();
    where_.clear();
    footers_ = grid_->hasGroupFooters();
    const GridFilterProxy* proxy = grid_->proxy();
    // A column outside the proxy's range, -1 included, leaves no groups and an empty top level.
    if (column_ >= 0 && column_ < proxy->columnCount()) {
        QHash<QString, int> byValue;
        // Groups first take the order in which their values appear, and each group's rows stay in
        // proxy order: values B, A, B on rows 0 to 2 give B:[0, 2] and A:[1].
        for (int r = 0; r < proxy->rowCount(); ++r) {
            const QString v = GridFilterProxy::cellText(proxy->index(r, column_));
            auto it = byValue.find(v);
            if (it == byValue.end()) {
                it = byValue.insert(v, int(groups_.size()));
                groups_.append(Group{v, {}});
            }
            groups_[it.value()].rows.append(r);
        }
        // Groups in the order of their values, numbers as numbers, empty first.
        std::stable_sort(groups_.begin(), groups_.end(), [](const Group& a, const Group& b) {
            // Two numeric texts compare as numbers, so "9" comes before "10"; any other pair
            // compares as text with letter case ignored.
            bool na = false, nb = false;
            const double x = a.value.toDouble(&na), y = b.value.toDouble(&nb);
            if (na && nb)
                return x < y;
            return a.value.compare(b.value, Qt::CaseInsensitive) < 0;
        });
        // where_ is filled only after the sort, because it stores group positions and the sort
        // moves them.
        for (int g = 0; g < groups_.size(); ++g)
            for (int i = 0; i < groups_[g].rows.size(); ++i)
                where_.insert(groups_[g].rows[i], {g, i});
    }
}

int GridGroupModel::shownRowOf(const QModelIndex& index) const
{
    if (!index.isValid() || index.internalId() == 0)
        return -1;
    // A footer row's position equals the size of rows, so value() returns its default of -1, just
    // as for a group row.
    return groups_.value(int(index.internalId()) - 1).rows.value(index.row(), -1);
}

QModelIndex GridGroupModel::indexOfShownRow(int shownRow, int column) const
{
    const auto it = where_.find(shownRow);
    // The stored pair (group, position) becomes row = position and id = group + 1, the same
    // encoding index() uses.
    return it == where_.end() ? QModelIndex() : createIndex(it->second, column, quintptr(it->first + 1));
}

QModelIndex GridGroupModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column < 0 || column >= columnCount() || row < 0)
        return {};
    if (!parent.isValid())
        return row < groups_.size() ? createIndex(row, column, quintptr(0)) : QModelIndex();
    // Only a group row has children; rowCount allows the extra footer row.
    if (parent.internalId() != 0 || parent.row() >= groups_.size() || row >= rowCount(parent))
        return {};
    return createIndex(row, column, quintptr(parent.row() + 1));
}

QModelIndex GridGroupModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() == 0)
        return {};
    // The parent is always built in column 0, whatever the child's column.
    return createIndex(int(child.internalId()) - 1, 0, quintptr(0));
}

int GridGroupModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(groups_.size());
    if (parent.internalId() != 0 || parent.column() != 0)
        return 0;
    // footers_ is read only in regroup, so a change to the grid's footer setting shows only after
    // a rebuild.
    return int(groups_.value(parent.row()).rows.size()) + (footers_ ? 1 : 0);
}

bool GridGroupModel::isGroupFooter(const QModelIndex& index) const
{
    return index.isValid() && index.internalId() != 0 && shownRowOf(index) < 0;
}

int GridGroupModel::columnCount(const QModelIndex&) const
{
    return grid_->proxy()->columnCount();
}

QVariant GridGroupModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (index.internalId() != 0) {
        const int shown = shownRowOf(index);
        if (shown >= 0)
            return grid_->proxy()->index(shown, index.column()).data(role);
        const Group& g = groups_[int(index.internalId()) - 1];
        // A footer cell shows the grid's summary over the group's rows, asked with the flag true,
        // which group rows do not pass.
        return role == Qt::DisplayRole ? QVariant(grid_->groupSummaryText(index.column(), g.rows, true)) : QVariant();
    }
    if (role != Qt::DisplayRole)
        return {};
    const Group& g = groups_[index.row()];
    const QList<int> shown = grid_->cells()->visibleColumnsInVisualOrder();
    if (!shown.isEmpty() && index.column() == shown.first()) {
        // The caption comes from the proxy, so a caption set there replaces the source's; a group
        // row reads, for example, "Country : France (3)".
        const QString caption = grid_->proxy()->headerData(column_, Qt::Horizontal).toString();
        return QString(caption + u" : "_s + g.value + u" ("_s + QString::number(g.rows.size()) + u')');
    }
    return grid_->groupSummaryText(index.column(), g.rows);
}

QVariant GridGroupModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return grid_->proxy()->headerData(section, orientation, role);
}

Qt::ItemFlags GridGroupModel::flags(const QModelIndex& index) const
{
    // The grouped rows are read here; edits are made in the ungrouped table.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
