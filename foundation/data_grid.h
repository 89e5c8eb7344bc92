#pragma once
// The program's grid table view: a table over a dataset through a filter proxy, with rows
// selected by ticks (the commands over several rows work on them), a find panel, a filter
// row, footer summaries, the program's next-cell move and a layout that is stored in and
// restored from the layout files. The focused row and the dataset's cursor follow each other.
#include <QHash>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>

class Dataset;
class DatasetModel;
class GridCellView;
class GridFilterBand;
class GridFilterProxy;
class GridFooterBand;
class IniFile;
class QLineEdit;
class QModelIndex;

class GridTableView final : public QWidget {
    Q_OBJECT
public:
    enum class SummaryKind { None, Sum, Min, Max, Count, Average };
    struct Summary {
        SummaryKind kind = SummaryKind::None;
        QString format; // display format (see display_format); empty: the value alone
    };
    // A column of the view, bound by name to a field of the dataset. Columns are kept in
    // visual order; a column whose field the dataset does not have keeps its place and
    // settings but is not shown.
    struct Column {
        QString field;
        bool visible = true;
        int width = 0; // 0: the table's default
        Summary footer, group, groupFooter;
        bool sorting = true, grouping = true, filterList = true;
        bool readOnly = false; // no edit in this view, whatever the dataset allows
    };

    explicit GridTableView(QWidget* parent = nullptr);
    ~GridTableView() override;

    void setDataset(Dataset* ds);
    Dataset* dataset() const;
    GridCellView* cells() const { return cells_; }
    GridFilterProxy* proxy() const { return proxy_; }
    DatasetModel* model() const { return model_; }

    // --- columns ---
    const QList<Column>& columns() const { return columns_; }
    // The column of a field (case ignored); null when the view has none.
    Column* column(const QString& field);
    const Column* column(const QString& field) const;
    // The designed layout: these columns shown in this order, every other field hidden.
    void setDesignedColumns(const QStringList& shownFields);
    void setColumnVisible(const QString& field, bool visible);
    // Only these columns take edits in place; every other column, also one that a later
    // dataset brings, is read-only in this view.
    void setEditableColumns(const QStringList& fields);
    void setColumnReadOnly(const QString& field, bool readOnly);
    bool columnReadOnly(const QString& field) const;
    QStringList visibleFields() const; // in visual order, only fields the dataset has
    QString columnCaption(const QString& field) const;
    // The table's source column of a field, -1 when the dataset has no such field.
    int sourceColumn(const QString& field) const;

    // --- summaries ---
    // The footer's text for a column, as the footer shows it (empty for kind none).
    QString footerText(const QString& field) const;
    void refreshFooter();

    // --- selection (the ticked rows) ---
    int selectedCount() const;
    void selectAllRows();
    void clearSelection();
    // The key values of the selected rows in the order the view shows them: a snapshot for
    // walks over the selection, which the user can change while the walk runs.
    QVariantList selectedKeys() const;
    // Moves the dataset's cursor (and with it the focused row) to the row of `key`.
    bool focusKey(const QVariant& key);
    // Ticks the focused row.
    void selectFocusedRow();
    // The dataset row of the focused row of the view, -1 when none.
    int focusedSourceRow() const;

    // --- find panel and filter row ---
    void setFindPanelVisible(bool on);
    bool findPanelVisible() const;
    QString findText() const;
    void setFindText(const QString& text);
    void setFilterRowVisible(bool on);
    bool filterRowVisible() const;
    // Puts the keyboard focus into the filter row.
    void focusFilterRow();
    void setFilterCondition(const QString& field, const QString& text);
    QString filterCondition(const QString& field) const;
    // Conditions by field name, only the non-empty ones.
    QHash<QString, QString> filterConditions() const;
    void clearFilter();
    // The filter as text, empty when the view has no filter.
    QString filterText() const;

    // --- sorting and grid mode ---
    void sortBy(const QString& field, Qt::SortOrder order);
    void clearSorting();
    // The order of the rows when no column is sorted, and of the rows a sorted column finds
    // equal: these fields, ascending, empty values first.
    void setDefaultOrder(const QStringList& fields);
    QStringList defaultOrder() const { return defaultOrder_; }
    QString sortField() const { return sortField_; }
    Qt::SortOrder sortOrder() const { return sortOrder_; }
    bool gridMode() const { return gridMode_; }
    void setGridMode(bool on);
    // Sorting, grouping and the column filter lists on or off for every column.
    void setColumnOptions(bool on);

    // --- rows as shown ---
    int shownRowCount() const;
    int sourceRowOf(int shownRow) const;
    // The value of a field in a shown row, as the dataset holds it.
    QVariant shownValue(int shownRow, const QString& field) const;

    // --- layout files ---
    void storeLayout(IniFile& ini) const;   // columns, widths, order, sorting, summaries
    void restoreLayout(const IniFile& ini); // creates the columns it names, keeps the others
    void storeFilter(IniFile& ini) const;
    void restoreFilter(const IniFile& ini);

    static QString kindName(SummaryKind kind);
    static SummaryKind kindOf(const QString& name);

signals:
    void filterChanged();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void onModelReset();
    void applyColumns();
    void captureHeader();
    void applyFilter();
    void applySort();
    void applyReadOnly();
    void syncViewToDataset(int row);
    void onViewCurrentChanged(const QModelIndex& current);
    Column& columnOrAdd(const QString& field);
    Column newColumn(const QString& field) const;

    QPointer<Dataset> ds_;
    DatasetModel* model_ = nullptr;
    GridFilterProxy* proxy_ = nullptr;
    GridCellView* cells_ = nullptr;
    QWidget* findPanel_ = nullptr;
    QLineEdit* findEdit_ = nullptr;
    class QLabel* findLabel_ = nullptr;
    class QToolButton* findClear_ = nullptr;
    GridFilterBand* filterBand_ = nullptr;
    GridFooterBand* footerBand_ = nullptr;

    QList<Column> columns_;
    bool newColumnsVisible_ = true;
    bool newColumnsReadOnly_ = false;
    QStringList defaultOrder_;
    QHash<QString, QString> conditions_; // lower-case field -> condition
    QString sortField_;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    bool gridMode_ = false;
    bool applying_ = false;
    bool syncing_ = false;
};
