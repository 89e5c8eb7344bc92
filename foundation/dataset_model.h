#pragma once
// The grids' view of a dataset: one column per visible field, headed by its display label.
// Edits go to the dataset's current row (the row is focused, then edited); the dataset posts
// when the cursor leaves the row, as grids over datasets do.
#include <QAbstractTableModel>
#include <QPointer>

class Dataset;

class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DatasetModel(Dataset* ds, QObject* parent = nullptr);

    Dataset* dataset() const { return ds_; }
    // Field index of a model column, and back (-1 when absent).
    int fieldOfColumn(int column) const;
    int columnOfField(const QString& name) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // The dataset's cursor moved; views follow it.
    void currentRowChanged(int row);

private:
    void rebuildColumns();

    QPointer<Dataset> ds_;
    QVector<int> columns_; // field index of each column
    bool resetting_ = false;
};
