#include "foundation/grid_filter_proxy.h"

using namespace Qt::StringLiterals;

GridFilterProxy::GridFilterProxy(QObject* parent) : QSortFilterProxyModel(parent)
{
    setSortRole(Qt::EditRole);
    setDynamicSortFilter(false);
}

void GridFilterProxy::setColumnConditions(const QHash<int, QString>& conditions)
{
    QHash<int, QString> kept;
    for (auto it = conditions.begin(); it != conditions.end(); ++it)
        if (!it.value().isEmpty())
            kept.insert(it.key(), it.value());
    if (kept == conditions_)
        return;
    conditions_ = kept;
    invalidateRowsFilter();
}

void GridFilterProxy::setFind(const QString& text, const QList<int>& columns)
{
    const QString t = text.trimmed();
    if (t == find_ && columns == findColumns_)
        return;
    find_ = t;
    findColumns_ = columns;
    invalidateRowsFilter();
}

QString GridFilterProxy::cellText(const QModelIndex& index)
{
    const QVariant check = index.data(Qt::CheckStateRole);
    if (check.isValid())
        return check.toInt() == Qt::Checked ? u"True"_s : u"False"_s;
    return index.data(Qt::DisplayRole).toString();
}

bool GridFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const QAbstractItemModel* m = sourceModel();
    if (!m)
        return true;
    for (auto it = conditions_.begin(); it != conditions_.end(); ++it) {
        if (it.key() < 0 || it.key() >= m->columnCount(sourceParent))
            continue;
        const QString cell = cellText(m->index(sourceRow, it.key(), sourceParent));
        if (!cell.contains(it.value(), Qt::CaseInsensitive))
            return false;
    }
    if (find_.isEmpty())
        return true;
    for (int c : findColumns_) {
        if (c < 0 || c >= m->columnCount(sourceParent))
            continue;
        if (cellText(m->index(sourceRow, c, sourceParent)).contains(find_, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool GridFilterProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    if (!numeric_.contains(left.column()))
        return QSortFilterProxyModel::lessThan(left, right);
    const QVariant a = left.data(Qt::EditRole), b = right.data(Qt::EditRole);
    const bool aNull = !a.isValid() || a.isNull(), bNull = !b.isValid() || b.isNull();
    if (aNull || bNull)
        return aNull && !bNull; // empty cells come first
    return a.toDouble() < b.toDouble();
}
