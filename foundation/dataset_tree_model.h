#pragma once
// A tree over a dataset whose rows name their parent: each row hangs under the row whose key
// equals its parent field. A row whose parent is the root value, is missing from the dataset
// or lies on a loop is shown at the top, so no row is ever hidden. Read-only; the tree is
// rebuilt when the dataset is reopened and follows edits of its rows.
#include <QAbstractItemModel>
#include <QPointer>
#include <QVariant>
#include <QVector>

class Dataset;

class DatasetTreeModel final : public QAbstractItemModel {
    Q_OBJECT
public:
    struct Column {
        QString field;
        QString caption;        // the field's display label when empty
        bool thousands = false; // a number shown with thousands separators and no decimals
    };

    DatasetTreeModel(Dataset* ds, QString keyField, QString parentField, QVariant rootValue,
                     QList<Column> columns, QObject* parent = nullptr);

    Dataset* dataset() const { return ds_; }
    // The dataset row of an index, -1 for none; the index of a dataset row.
    int rowOf(const QModelIndex& index) const;
    QModelIndex indexOfRow(int datasetRow, int column = 0) const;
    int columnOfField(const QString& field) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    // Node i stands for dataset row i; children in dataset order.
    struct Shape {
        QVector<int> parentOf;          // -1 for a top node
        QVector<int> positionOf;        // place among its siblings
        QVector<QVector<int>> children; // by node
        QVector<int> top;
    };
    Shape shape() const;
    void beginReset();
    void reset();
    void rowEdited(int row);
    QString text(int datasetRow, const Column& c) const;

    QPointer<Dataset> ds_;
    QString keyField_, parentField_;
    QVariant rootValue_;
    QList<Column> columns_;
    Shape s_;
    bool resetting_ = false;
};
