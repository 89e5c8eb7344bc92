#include "foundation/grid_filter_proxy.h"

#include "foundation/dataset.h"
#include "foundation/dataset_model.h"

using namespace Qt::StringLiterals;

GridFilterProxy::GridFilterProxy(QObject* parent) : QSortFilterProxyModel(parent)
{
    setSortRole(Qt::EditRole);
    setDynamicSortFilter(false);
}

void GridFilterProxy::setSourceModel(QAbstractItemModel* model)
{
    datasetModel_ = qobject_cast<DatasetModel*>(model);
    QSortFilterProxyModel::setSourceModel(model);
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
        const QString& c = it.value();
        if (c.startsWith(u'=') ? cell.compare(QStringView(c).mid(1), Qt::CaseInsensitive) != 0
                               : !cell.contains(c, Qt::CaseInsensitive))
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

void GridFilterProxy::sort(int column, Qt::SortOrder order)
{
    userColumn_ = column;
    // With no sorted column the rows still take the default order, so that a reopened
    // dataset, whose rows the server hands over in any order, keeps its place on screen.
    if (column < 0 && !order_.isEmpty())
        QSortFilterProxyModel::sort(order_.first(), Qt::AscendingOrder);
    else
        QSortFilterProxyModel::sort(column, order);
}

Qt::ItemFlags GridFilterProxy::flags(const QModelIndex& index) const
{
    Qt::ItemFlags fl = QSortFilterProxyModel::flags(index);
    if (!index.isValid())
        return fl;
    const int column = mapToSource(index).column();
    if (readOnly_.contains(column))
        fl &= ~(Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
    else if (lookups_.contains(column))
        // The choice edits the row's key field: only where the dataset takes edits.
        if (const auto* m = qobject_cast<const DatasetModel*>(sourceModel()); m && m->dataset() && !m->dataset()->readOnly())
            fl |= Qt::ItemIsEditable;
    return fl;
}

QVariant GridFilterProxy::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::ToolTipRole && hints_.contains(section))
        return hints_.value(section);
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && captions_.contains(section))
        return captions_.value(section);
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole && captionAlign_.contains(section))
        return QVariant::fromValue(captionAlign_.value(section) | Qt::AlignVCenter);
    return QSortFilterProxyModel::headerData(section, orientation, role);
}

void GridFilterProxy::setHeaderCaptions(const QHash<int, QString>& captions)
{
    if (captions == captions_)
        return;
    captions_ = captions;
    if (columnCount() > 0)
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void GridFilterProxy::setHeaderAlignments(const QHash<int, Qt::Alignment>& alignments)
{
    if (alignments == captionAlign_)
        return;
    captionAlign_ = alignments;
    if (columnCount() > 0)
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

int GridFilterProxy::compareCells(int column, int leftRow, int rightRow, const QModelIndex& parent) const
{
    // A dataset compares its own stored values, without a variant per cell; a secret compares
    // as the text the cell shows.
    if (const DatasetModel* dm = datasetModel_.data(); dm && dm->dataset() && !parent.isValid()) {
        const int f = dm->fieldOfColumn(column);
        int order = 0;
        if (f >= 0 && !dm->dataset()->fieldDef(f).secret &&
            dm->dataset()->compareRows(f, leftRow, rightRow, numeric_.contains(column), &order))
            return order;
    }
    const QAbstractItemModel* m = sourceModel();
    const QVariant a = m->index(leftRow, column, parent).data(Qt::EditRole);
    const QVariant b = m->index(rightRow, column, parent).data(Qt::EditRole);
    const auto empty = [](const QVariant& v) {
        return !v.isValid() || v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
    };
    const bool aEmpty = empty(a), bEmpty = empty(b);
    if (aEmpty || bEmpty)
        return aEmpty == bEmpty ? 0 : (aEmpty ? -1 : 1);
    if (numeric_.contains(column)) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    const QModelIndex l = m->index(leftRow, column, parent), r = m->index(rightRow, column, parent);
    if (QSortFilterProxyModel::lessThan(l, r))
        return -1;
    return QSortFilterProxyModel::lessThan(r, l) ? 1 : 0;
}

bool GridFilterProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const QModelIndex parent = left.parent();
    if (userColumn_ >= 0)
        if (const int c = compareCells(userColumn_, left.row(), right.row(), parent); c != 0)
            return c < 0;
    for (int column : order_)
        if (const int c = compareCells(column, left.row(), right.row(), parent); c != 0)
            return c < 0;
    return false;
}
