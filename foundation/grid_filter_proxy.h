#pragma once
// The rows a grid view shows: the dataset's rows that pass the find panel's text (in any
// searched column) and every condition of the filter row (each in its column), compared as
// the cells show them with letter case ignored. Sorting compares the cells' values.
#include <QHash>
#include <QSet>
#include <QSortFilterProxyModel>

class GridFilterProxy final : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit GridFilterProxy(QObject* parent = nullptr);

    // Conditions by source column; an empty text removes the column's condition.
    void setColumnConditions(const QHash<int, QString>& conditions);
    void setFind(const QString& text, const QList<int>& columns);
    // Source columns whose values sort as numbers (the database may hand them over as text).
    void setNumericColumns(const QSet<int>& columns) { numeric_ = columns; }

    // The text a cell shows: its display text, or "True"/"False" for a check box.
    static QString cellText(const QModelIndex& index);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    QHash<int, QString> conditions_;
    QString find_;
    QList<int> findColumns_;
    QSet<int> numeric_;
};
