/*
 * Lays a dataset out as a tree by matching each row's parent field to another row's key field, and
 * serves that tree through the QAbstractItemModel interface. shape() computes the whole layout
 * from the dataset, and the model caches it in s_. index(), parent() and rowCount() read only that
 * cache. Each index carries its dataset row as its internal id, which rowOf() reads back. Dataset
 * signals either rebuild the layout inside a model reset or, when an edit leaves every parent in
 * place, only repaint the edited row.
 */
#include "foundation/dataset_tree_model.h"

#include "foundation/dataset.h"

#include <QHash>
#include <QLocale>

DatasetTreeModel::DatasetTreeModel(Dataset* ds, QString keyField, QString parentField, QVariant rootValue,
                                   QList<Column> columns, QObject* parent)
    : QAbstractItemModel(parent), ds_(ds), keyField_(std::move(keyField)), parentField_(std::move(parentField)),
      rootValue_(std::move(rootValue)), columns_(std::move(columns))
{
    // With no dataset the shape stays empty and the model shows no rows.
    s_ = shape();
    if (!ds)
        return;
    // A row inserted or removed may move others between parents: the tree is laid out anew.
    connect(ds, &Dataset::aboutToReset, this, &DatasetTreeModel::beginReset);
    connect(ds, &Dataset::reset, this, &DatasetTreeModel::reset);
    connect(ds, &Dataset::rowAboutToBeInserted, this, &DatasetTreeModel::beginReset);
    connect(ds, &Dataset::rowInserted, this, &DatasetTreeModel::reset);
    connect(ds, &Dataset::rowAboutToBeRemoved, this, &DatasetTreeModel::beginReset);
    connect(ds, &Dataset::rowRemoved, this, &DatasetTreeModel::reset);
    connect(ds, &Dataset::rowChanged, this, &DatasetTreeModel::rowEdited);
    connect(ds, &QObject::destroyed, this, &DatasetTreeModel::reset);
}

// resetting_ makes beginResetModel run once when an "about to" signal precedes the matching
// finished signal, because reset() also calls beginReset().
void DatasetTreeModel::beginReset()
{
    if (!resetting_) {
        resetting_ = true;
        beginResetModel();
    }
}

void DatasetTreeModel::reset()
{
    beginReset();
    s_ = shape();
    resetting_ = false;
    endResetModel();
}

void DatasetTreeModel::rowEdited(int row)
{
    // An edit that keeps the row's place repaints it; the expanded nodes stay as they are.
    if (shape().parentOf != s_.parentOf) {
        reset();
        return;
    }
    const QModelIndex first = indexOfRow(row, 0);
    if (first.isValid())
        emit dataChanged(first, indexOfRow(row, int(columns_.size()) - 1));
}

DatasetTreeModel::Shape DatasetTreeModel::shape() const
{
    Shape s;
    if (!ds_ || !ds_->active())
        return s;
    const int n = ds_->recordCount();
    const int keyIdx = ds_->fieldIndex(keyField_);
    const int parentIdx = ds_->fieldIndex(parentField_);
    if (keyIdx < 0 || parentIdx < 0)
        return s;

    // Keys are compared as text, so 5 and "5" match. When two rows have the same key, the later
    // row wins because insert overwrites the earlier entry.
    QHash<QString, int> rowOfKey;
    for (int r = 0; r < n; ++r) {
        const QVariant k = ds_->valueAt(r, keyIdx);
        if (!k.isNull())
            rowOfKey.insert(k.toString(), r);
    }
    const QString root = rootValue_.toString();
    s.parentOf.fill(-1, n);
    for (int r = 0; r < n; ++r) {
        const QVariant p = ds_->valueAt(r, parentIdx);
        if (p.isNull() || p.toString() == root)
            continue;
        // A parent key found nowhere leaves -1, which puts the row at the top. A row naming itself
        // as parent also stays at the top.
        const int pr = rowOfKey.value(p.toString(), -1);
        if (pr != r)
            s.parentOf[r] = pr;
    }
    // A loop of parents has no way up to the top: it is broken at its first row.
    for (int r = 0; r < n; ++r) {
        int cur = s.parentOf[r];
        for (int steps = 0; cur >= 0 && steps <= n; ++steps) {
            if (cur == r) {
                s.parentOf[r] = -1;
                break;
            }
            cur = s.parentOf[cur];
        }
    }
    s.children.resize(n);
    s.positionOf.resize(n);
    // Rows are appended in ascending order, so siblings keep dataset order. positionOf records
    // each row's place among its siblings for indexOfRow().
    for (int r = 0; r < n; ++r) {
        QVector<int>& siblings = s.parentOf[r] < 0 ? s.top : s.children[s.parentOf[r]];
        s.positionOf[r] = int(siblings.size());
        siblings.append(r);
    }
    return s;
}

int DatasetTreeModel::rowOf(const QModelIndex& index) const
{
    return index.isValid() ? int(index.internalId()) : -1;
}

QModelIndex DatasetTreeModel::indexOfRow(int datasetRow, int column) const
{
    if (datasetRow < 0 || datasetRow >= s_.positionOf.size())
        return {};
    // The index row is the place among siblings, and the internal id is the dataset row.
    return createIndex(s_.positionOf[datasetRow], column, quintptr(datasetRow));
}

int DatasetTreeModel::columnOfField(const QString& field) const
{
    // The match ignores case, and the first matching column wins.
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_[i].field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QModelIndex DatasetTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column < 0 || column >= columns_.size())
        return {};
    const QVector<int>& siblings = parent.isValid() ? s_.children[rowOf(parent)] : s_.top;
    if (row < 0 || row >= siblings.size())
        return {};
    return createIndex(row, column, quintptr(siblings[row]));
}

QModelIndex DatasetTreeModel::parent(const QModelIndex& child) const
{
    const int r = rowOf(child);
    if (r < 0 || r >= s_.parentOf.size() || s_.parentOf[r] < 0)
        return {};
    return indexOfRow(s_.parentOf[r]);
}

int DatasetTreeModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(s_.top.size());
    // Only column 0 has children, so the other columns of a node show no subtree.
    if (parent.column() != 0)
        return 0;
    return int(s_.children[rowOf(parent)].size());
}

int DatasetTreeModel::columnCount(const QModelIndex&) const
{
    return int(columns_.size());
}

QString DatasetTreeModel::text(int datasetRow, const Column& c) const
{
    const int f = ds_->fieldIndex(c.field);
    if (f < 0)
        return {};
    const QVariant v = ds_->valueAt(datasetRow, f);
    if (v.isNull())
        return {};
    // For example, the text " 1234567.6 " is trimmed, parsed, rounded and shown as "1,234,568".
    // Text that does not parse falls through to its plain form.
    if (c.thousands) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        if (ok)
            return QLocale(QLocale::English).toString(qRound64(d));
    }
    return v.toString();
}

QVariant DatasetTreeModel::data(const QModelIndex& index, int role) const
{
    const int r = rowOf(index);
    // The row is checked against the dataset's live record count as well as the column range.
    if (!ds_ || r < 0 || r >= ds_->recordCount() || index.column() >= columns_.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return text(r, columns_[index.column()]);
    return {};
}

QVariant DatasetTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columns_.size())
        return {};
    const Column& c = columns_[section];
    // A non-empty caption wins. Without a dataset the caption is returned even if it is empty.
    // Otherwise the field's display name is used, or the raw field name when the dataset lacks the
    // field.
    if (!c.caption.isEmpty() || !ds_)
        return c.caption;
    const int f = ds_->fieldIndex(c.field);
    return f < 0 ? c.field : ds_->fieldDef(f).displayName();
}
