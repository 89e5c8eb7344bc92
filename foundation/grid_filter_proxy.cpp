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
    for (const QMetaObject::Connection& c : std::as_const(sourceLinks_))
        disconnect(c);
    sourceLinks_.clear();
    datasetModel_ = qobject_cast<DatasetModel*>(model);
    // Qt's model announces the new source with a reset of its own; what its observers set
    // while they hear it reaches the rows after it.
    resetting_ = true;
    QSortFilterProxyModel::setSourceModel(model);
    resetting_ = false;
    if (model) {
        // The source's resets are announced by this proxy itself, once its rows are filtered
        // and sorted for the new columns: an observer must not see the rows change inside a
        // reset it has not heard yet.
        disconnect(model, &QAbstractItemModel::modelAboutToBeReset, this, nullptr);
        disconnect(model, &QAbstractItemModel::modelReset, this, nullptr);
        sourceLinks_ << connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &GridFilterProxy::beginResetModel)
                     << connect(model, &QAbstractItemModel::modelReset, this, &GridFilterProxy::finishReset);
        const auto stale = [this] { freshlySorted_ = false; };
        sourceLinks_ << connect(model, &QAbstractItemModel::rowsInserted, this, stale)
                     << connect(model, &QAbstractItemModel::rowsRemoved, this, stale)
                     << connect(model, &QAbstractItemModel::rowsMoved, this, stale)
                     << connect(model, &QAbstractItemModel::layoutChanged, this, stale)
                     << connect(model, &QAbstractItemModel::dataChanged, this, stale);
    }
    if (std::exchange(filterPending_, false))
        invalidateRowsFilter();
    if (sortColumnWanted() >= 0 || sortColumn() >= 0)
        sortNow();
    freshlySorted_ = true;
}

void GridFilterProxy::finishReset()
{
    resetting_ = true;
    emit sourceResetting();
    resetting_ = false;
    filterPending_ = false; // the rows are filtered anew as they are made
    const int column = sortColumnWanted();
    // The reset's end drops the rows, and they are then made anew in the order Qt's model
    // keeps. It needs setting only when it changed or its column was missing at the last sort.
    if (column != sortColumn() || sortOrderWanted() != sortOrder() || !sortedInRange_ ||
        column >= sourceModel()->columnCount()) {
        // Nobody reads the rows inside the reset: they are dropped and sorted in silence.
        const QSignalBlocker quiet(this);
        const QModelIndexList kept = persistentIndexList();
        changePersistentIndexList(kept, QModelIndexList(kept.size()));
        invalidate();
        sortNow();
    }
    freshlySorted_ = true;
    endResetModel();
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
    if (resetting_)
        filterPending_ = true;
    else
        invalidateRowsFilter();
}

void GridFilterProxy::setFind(const QString& text, const QList<int>& columns)
{
    const QString t = text.trimmed();
    if (t == find_ && columns == findColumns_)
        return;
    find_ = t;
    findColumns_ = columns;
    if (resetting_)
        filterPending_ = true;
    else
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

void GridFilterProxy::setOrderColumns(const QList<int>& columns)
{
    if (columns != order_)
        freshlySorted_ = false;
    order_ = columns;
}

void GridFilterProxy::sort(int column, Qt::SortOrder order)
{
    if (freshlySorted_ && column == userColumn_ && order == userOrder_)
        return;
    userColumn_ = column;
    userOrder_ = order;
    if (resetting_)
        return;
    sortNow();
    freshlySorted_ = true;
}

int GridFilterProxy::sortColumnWanted() const
{
    // With no sorted column the rows still take the default order, so that a reopened
    // dataset, whose rows the server hands over in any order, keeps its place on screen.
    return userColumn_ < 0 && !order_.isEmpty() ? order_.first() : userColumn_;
}

Qt::SortOrder GridFilterProxy::sortOrderWanted() const
{
    return userColumn_ < 0 && !order_.isEmpty() ? Qt::AscendingOrder : userOrder_;
}

void GridFilterProxy::sortNow()
{
    const int column = sortColumnWanted();
    sortedInRange_ = sourceModel() && column < sourceModel()->columnCount();
    // Rows that already stand in the wanted order (a dataset usually asks the server for the
    // list's own order) are shown as they come: a sort of them would leave them as they are.
    const Qt::SortOrder order = sortOrderWanted();
    const bool asTheyCome = column >= 0 && sortedInRange_ && sourceInOrder(order);
    QSortFilterProxyModel::sort(asTheyCome ? -1 : column, order);
}

bool GridFilterProxy::sourceInOrder(Qt::SortOrder order) const
{
    // Qt's sort is stable, so rows with no pair out of order keep their places.
    const QAbstractItemModel* m = sourceModel();
    const int rows = m->rowCount();
    for (int r = 1; r < rows; ++r)
        if (order == Qt::AscendingOrder ? rowLess(r, r - 1, {}) : rowLess(r - 1, r, {}))
            return false;
    return true;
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
    if (!resetting_ && columnCount() > 0)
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
    return rowLess(left.row(), right.row(), left.parent());
}

bool GridFilterProxy::rowLess(int leftRow, int rightRow, const QModelIndex& parent) const
{
    if (userColumn_ >= 0)
        if (const int c = compareCells(userColumn_, leftRow, rightRow, parent); c != 0)
            return c < 0;
    for (int column : order_)
        if (const int c = compareCells(column, leftRow, rightRow, parent); c != 0)
            return c < 0;
    return false;
}
