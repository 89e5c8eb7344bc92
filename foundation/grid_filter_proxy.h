#pragma once
// The rows a grid view shows: the dataset's rows that pass the find panel's text (in any
// searched column) and every condition of the filter row (each in its column), compared as
// the cells show them with letter case ignored; a condition "=text" asks for exactly that text
// (the choice of a column's filter list). Sorting compares the cells' values; ties, and
// the rows when no column is sorted, follow the view's default order. Read-only columns take
// no edit, whatever the dataset would allow.
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QSortFilterProxyModel>

class DatasetModel;

class GridFilterProxy final : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit GridFilterProxy(QObject* parent = nullptr);

    void setSourceModel(QAbstractItemModel* model) override;

    // Conditions by source column; an empty text removes the column's condition.
    void setColumnConditions(const QHash<int, QString>& conditions);
    void setFind(const QString& text, const QList<int>& columns);
    // Source columns whose values sort as numbers (the database may hand them over as text).
    void setNumericColumns(const QSet<int>& columns) { numeric_ = columns; }
    // Source columns that refuse edits in this view.
    void setReadOnlyColumns(const QSet<int>& columns) { readOnly_ = columns; }
    // Source columns, most significant first, that order the rows after the sorted column.
    void setOrderColumns(const QList<int>& columns);

    // column -1: no sorted column, the rows in the default order alone.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Header hints by source column.
    void setHeaderHints(const QHash<int, QString>& hints) { hints_ = hints; }
    // Captions by source column, in place of the source model's.
    void setHeaderCaptions(const QHash<int, QString>& captions);
    // Caption alignments by source column.
    void setHeaderAlignments(const QHash<int, Qt::Alignment>& alignments);
    // Lookup columns that take a choice from their list in this view (the dataset edits
    // their key field, not the lookup field itself).
    void setLookupColumns(const QSet<int>& columns) { lookups_ = columns; }

    // The text a cell shows: its display text, or "True"/"False" for a check box.
    static QString cellText(const QModelIndex& index);

signals:
    // The source's rows and columns were reset and this proxy is about to announce its own
    // reset: the conditions, order and sorted column set now (for the new columns) shape the
    // rows observers then read, and announce nothing of their own.
    void sourceResetting();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    void finishReset();
    int sortColumnWanted() const;
    Qt::SortOrder sortOrderWanted() const;
    void sortNow();
    // Whether no two neighbouring source rows stand against the sort in `order`.
    bool sourceInOrder(Qt::SortOrder order) const;
    bool rowLess(int leftRow, int rightRow, const QModelIndex& parent) const;
    // -1, 0 or 1 as the cells of one source column compare; empty cells come first.
    int compareCells(int column, int leftRow, int rightRow, const QModelIndex& parent) const;

    QHash<int, QString> conditions_;
    QString find_;
    QList<int> findColumns_;
    QSet<int> numeric_;
    QSet<int> readOnly_;
    QSet<int> lookups_;
    QHash<int, QString> hints_;
    QHash<int, QString> captions_;
    QHash<int, Qt::Alignment> captionAlign_;
    QList<int> order_;
    int userColumn_ = -1; // the column the user sorts by
    Qt::SortOrder userOrder_ = Qt::AscendingOrder;
    bool resetting_ = false;
    bool filterPending_ = false; // conditions changed while a reset was announced
    // The rows are in the order of the settings since the last reset: sorting again would
    // only announce a change of layout that changes nothing.
    bool freshlySorted_ = false;
    bool sortedInRange_ = true; // the sorted column was one of the source's at the last sort
    // The source, when it is a dataset's.
    QPointer<DatasetModel> datasetModel_;
    QList<QMetaObject::Connection> sourceLinks_;
};
