/*
 * Adds one column after the source's columns that repeats the value column: index and mapToSource
 * route that extra column to the source's value column, while data and flags read it through that
 * mapping and headerData names both copies. fullColumn is the source's column count, so the extra
 * column moves whenever the source gains or loses columns. setSourceModel relays the source's
 * changes of the value column to the extra column, so views repaint both copies.
 */
#include "tax_exchange/result_rows_model.h"

using namespace Qt::StringLiterals;

void ResultRowsModel::setSourceModel(QAbstractItemModel* model)
{
    // Every dataChanged link from the old source to this proxy is dropped before the switch, so a
    // replaced source no longer signals the extra column.
    if (sourceModel())
        disconnect(sourceModel(), &QAbstractItemModel::dataChanged, this, nullptr);
    QIdentityProxyModel::setSourceModel(model);
    if (!model)
        return;
    // A changed value changes its whole text too.
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                // Only a change whose column range covers the value column is relayed; e.g. with
                // valueColumn_ 2 and a change over columns 1 to 3, the same rows of the extra
                // column are reported with the same roles.
                if (valueColumn_ >= from.column() && valueColumn_ <= to.column())
                    emit dataChanged(index(from.row(), fullColumn()), index(to.row(), fullColumn()), roles);
            });
}

int ResultRowsModel::fullColumn() const
{
    return sourceModel() ? sourceModel()->columnCount() : 0;
}

int ResultRowsModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !sourceModel())
        return 0;
    // A negative valueColumn_ adds no column, leaving the source's columns as they are.
    return sourceModel()->columnCount() + (valueColumn_ >= 0 ? 1 : 0);
}

QModelIndex ResultRowsModel::index(int row, int column, const QModelIndex& parent) const
{
    // The identity mapping finds no source column for the extra column, so its indexes are made
    // here, within the proxy's row range.
    if (!parent.isValid() && column == fullColumn() && valueColumn_ >= 0 && row >= 0 && row < rowCount())
        return createIndex(row, column);
    return QIdentityProxyModel::index(row, column, parent);
}

// Routed through index, so a sibling in the extra column is one this model made.
QModelIndex ResultRowsModel::sibling(int row, int column, const QModelIndex& idx) const
{
    return index(row, column, idx.parent());
}

QModelIndex ResultRowsModel::mapToSource(const QModelIndex& proxyIndex) const
{
    // The model check keeps an index of another model with the same column number from being taken
    // for the extra column.
    if (proxyIndex.isValid() && proxyIndex.model() == this && proxyIndex.column() == fullColumn())
        return sourceModel()->index(proxyIndex.row(), valueColumn_);
    return QIdentityProxyModel::mapToSource(proxyIndex);
}

QVariant ResultRowsModel::data(const QModelIndex& index, int role) const
{
    if (index.isValid() && index.column() == fullColumn())
        return mapToSource(index).data(role);
    return QIdentityProxyModel::data(index, role);
}

QVariant ResultRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        if (section == valueColumn_)
            return u"مقدار خلاصه"_s;
        if (section == fullColumn())
            return u"مقدار کامل"_s;
    }
    // Every other role of the extra column's header comes from the value column's header.
    if (orientation == Qt::Horizontal && section == fullColumn())
        return QIdentityProxyModel::headerData(valueColumn_, orientation, role);
    return QIdentityProxyModel::headerData(section, orientation, role);
}

Qt::ItemFlags ResultRowsModel::flags(const QModelIndex& index) const
{
    // The extra column is only enabled and selectable, never editable, whatever the source allows
    // for the value column.
    if (index.isValid() && index.column() == fullColumn())
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return QIdentityProxyModel::flags(index);
}
