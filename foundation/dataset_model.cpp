/*
 * Shows a Dataset as a flat Qt table whose columns are the dataset's visible fields, in field
 * order. The constructor ties dataset signals to the model's notification calls. aboutToReset and
 * reset bracket a model reset that also rebuilds the column list, the dataset's row insert and
 * remove signals drive beginInsertRows/endInsertRows and beginRemoveRows/endRemoveRows, and
 * rowChanged becomes dataChanged across the whole row. Cell edits go back through the dataset's
 * moveTo, edit and field setValue, so its own editing events and checks apply.
 */
#include "foundation/dataset_model.h"

#include "foundation/dataset.h"
#include "foundation/field_value.h"
#include "foundation/guard.h"

// resetting_ ensures beginResetModel runs once per reset, even when reset arrives without a prior
// aboutToReset.
DatasetModel::DatasetModel(Dataset* ds, QObject* parent) : QAbstractTableModel(parent), ds_(ds)
{
    rebuildColumns();
    connect(ds, &Dataset::aboutToReset, this, [this] {
        if (!resetting_) {
            resetting_ = true;
            beginResetModel();
        }
    });
    connect(ds, &Dataset::reset, this, [this] {
        if (!resetting_)
            beginResetModel();
        rebuildColumns();
        resetting_ = false;
        endResetModel();
    });
    connect(ds, &Dataset::rowChanged, this, [this](int row) {
        if (row >= 0 && !columns_.isEmpty())
            emit dataChanged(index(row, 0), index(row, int(columns_.size()) - 1));
    });
    connect(ds, &Dataset::rowAboutToBeInserted, this, [this](int row) { beginInsertRows({}, row, row); });
    connect(ds, &Dataset::rowInserted, this, [this] { endInsertRows(); });
    connect(ds, &Dataset::rowAboutToBeRemoved, this, [this](int row) { beginRemoveRows({}, row, row); });
    connect(ds, &Dataset::rowRemoved, this, [this] { endRemoveRows(); });
    connect(ds, &Dataset::currentChanged, this, &DatasetModel::currentRowChanged);
}

// Rebuilt on every reset, since field visibility or the field list may have changed.
void DatasetModel::rebuildColumns()
{
    columns_.clear();
    if (!ds_)
        return;
    for (int i = 0; i < ds_->fieldCount(); ++i)
        if (ds_->fieldDef(i).visible)
            columns_.append(i);
}

// columns_ maps view columns to field indexes. For example, fields 0 to 3 with field 1 hidden give
// [0, 2, 3], so column 1 shows field 2.
int DatasetModel::fieldOfColumn(int column) const
{
    return column >= 0 && column < columns_.size() ? columns_[column] : -1;
}

int DatasetModel::columnOfField(const QString& name) const
{
    const int f = ds_ ? ds_->fieldIndex(name) : -1;
    return f < 0 ? -1 : int(columns_.indexOf(f));
}

int DatasetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !ds_ ? 0 : ds_->recordCount();
}

int DatasetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

// Secret fields give only their masked text, and only for display and edit roles. Boolean fields
// show no text but a check state.
QVariant DatasetModel::data(const QModelIndex& index, int role) const
{
    const int f = fieldOfColumn(index.column());
    if (!ds_ || f < 0)
        return {};
    const FieldDef& def = ds_->fieldDef(f);
    const QVariant v = ds_->valueAt(index.row(), f);
    if (def.secret)
        return role == Qt::DisplayRole || role == Qt::EditRole ? QVariant(field_value::secretText(v)) : QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return def.type == FieldType::Boolean ? QVariant() : QVariant(field_value::toText(def, v));
    case Qt::EditRole:
        return v;
    case Qt::CheckStateRole:
        if (def.type == FieldType::Boolean)
            return v.toBool() ? Qt::Checked : Qt::Unchecked;
        return {};
    default:
        return {};
    }
}

// Moves the dataset to the row and starts an edit before setting the value. done becomes true only
// after setValue returns. A check-state value is turned into true only for Qt::Checked.
bool DatasetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const int f = fieldOfColumn(index.column());
    if (!ds_ || f < 0 || (role != Qt::EditRole && role != Qt::CheckStateRole) || ds_->fieldDef(f).secret)
        return false; // a secret is entered by its own editor, never as cell text
    bool done = false;
    guard([&] {
        ds_->moveTo(index.row());
        ds_->edit();
        QVariant v = value;
        if (role == Qt::CheckStateRole)
            v = value.toInt() == Qt::Checked;
        ds_->field(f).setValue(v);
        done = true;
    });
    return done;
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    const int f = fieldOfColumn(section);
    return f < 0 ? QVariant() : QVariant(ds_->fieldDef(f).displayName());
}

// An editable Boolean cell is made checkable rather than text-editable. Read-only datasets,
// read-only fields and fields not of kind Data get neither flag.
Qt::ItemFlags DatasetModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags fl = QAbstractTableModel::flags(index);
    const int f = fieldOfColumn(index.column());
    if (!ds_ || f < 0)
        return fl;
    const FieldDef& def = ds_->fieldDef(f);
    const bool editable = !ds_->readOnly() && !def.readOnly && def.kind == FieldKind::Data;
    if (def.type == FieldType::Boolean && editable)
        fl |= Qt::ItemIsUserCheckable;
    else if (editable)
        fl |= Qt::ItemIsEditable;
    return fl;
}
