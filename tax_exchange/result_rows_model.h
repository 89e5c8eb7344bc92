#pragma once
// The result grid's view of its rows: the value column shown twice, first as a short cell
// ("مقدار خلاصه") and, as the last column, as the whole text ("مقدار کامل"), which the grid
// opens in a pop-up.
#include <QIdentityProxyModel>

class ResultRowsModel final : public QIdentityProxyModel {
    Q_OBJECT
public:
    ResultRowsModel(int valueColumn, QObject* parent) : QIdentityProxyModel(parent), valueColumn_(valueColumn) {}

    void setSourceModel(QAbstractItemModel* model) override;

    // The column of the whole value: the one after the source's columns.
    int fullColumn() const;

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QModelIndex sibling(int row, int column, const QModelIndex& idx) const override;

private:
    int valueColumn_;
};
