#pragma once
// The program's grid table view: a table over a dataset through a filter proxy, with rows
// selected by ticks (the commands over several rows work on them), a find panel, a filter
// row, column filter lists in the header, grouping by a column with group summaries, footer
// summaries, the program's next-cell move and a layout that is stored in and restored from the
// layout files. The focused row and the dataset's cursor follow each other.
#include "foundation/grid_columns.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QVariant>
#include <QWidget>

class Dataset;
class DatasetModel;
class GridCellView;
class GridFilterBand;
class GridFilterProxy;
class GridFooterBand;
class GridGroupModel;
class GridHeader;
class IniFile;
class QLineEdit;
class QMenu;
class QModelIndex;
class QTreeView;

class GridTableView final : public QWidget {
    Q_OBJECT
public:
    enum class SummaryKind { None,
                             Sum,
                             Min,
                             Max,
                             Count,
                             Average };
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
        // The look of its header caption and footer (0: the table's own) and whether the user
        // may size it; applyColumnLook() shows changes made through column().
        Qt::Alignment headerAlignment{}, footerAlignment{};
        bool sizing = true;
        // Whether the user may drag it to another place, and whether the grouped rows' footers
        // show its group footer summary.
        bool moving = true, groupFooters = true;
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
    // The designed columns as the window declares them: shown in this order (every other
    // field hidden), the ones marked editable take edits in place and all others are
    // read-only, with their editors, header hints and display formats.
    void declareColumns(const QList<GridColumn>& columns);
    // Declares one column's editor, hint and format, leaving the design and the editable
    // columns as they are.
    void declareColumn(const GridColumn& column);
    const GridColumn* declaration(const QString& field) const;
    // The declaration of a cell's column (of the table or of the grouped rows).
    const GridColumn* declarationAt(const QModelIndex& cell) const;
    // The dataset field and row of a cell of the table or of the grouped rows; -1 when none.
    int fieldIndexAt(const QModelIndex& cell) const;
    int sourceRowOfCell(const QModelIndex& cell) const;
    // A lookup cell's choice: the row is edited and its key field takes the chosen key.
    void setLookupKey(const QModelIndex& cell, const QString& keyField, const QVariant& key);
    void setHeaderHeight(int height);
    // Shows the columns' widths, sizing and alignments after they were changed in place.
    void applyColumnLook() { applyColumns(); }
    // Whether the grid adds rows: Down on the last row appends one, the Insert key inserts one
    // before the focused row. Both off by default.
    void setRowsAppendable(bool on) { appendable_ = on; }
    void setRowsInsertable(bool on) { insertable_ = on; }
    // The display format of a cell's numbers: its column's, else for an amount (a money
    // field) thousands separators with the decimals it has; empty: the cell's text as it is.
    QString displayFormatAt(const QModelIndex& cell) const;
    // The text a cell shows: a number in its column's display format, otherwise the cell's text.
    QString cellText(const QModelIndex& cell) const;
    // The table's source column of a field, -1 when the dataset has no such field.
    int sourceColumn(const QString& field) const;

    // --- summaries ---
    // The footer's text for a column, as the footer shows it (empty for kind none).
    // Kept until the rows, their values, the filter or the columns change.
    QString footerText(const QString& field) const;
    // Computes the footer again (after its kinds or formats were changed).
    void refreshFooter();
    // A column's group summary over some shown rows; empty for kind none.
    // (`footer`: the group footer's summary, otherwise the group row's.)
    QString groupSummaryText(int sourceColumn, const QList<int>& shownRows, bool footer = false) const;
    // Whether a shown column has a group footer summary.
    bool hasGroupFooters() const;

    // --- grouping ---
    // Groups the shown rows by a column's values (empty field: no grouping); the grouped
    // rows replace the table until the grouping is cleared.
    void groupBy(const QString& field);
    void clearGrouping() { groupBy(QString()); }
    QString groupField() const { return groupField_; }
    GridGroupModel* groups() const { return groupModel_; }
    // The header the columns are shown under: the table's, or the grouped rows' while grouped.
    class QHeaderView* shownHeader() const;
    QTreeView* groupView() const { return groupView_; }

    // --- column filter lists ---
    // The distinct texts of a column's cells over all rows, in order, blanks left out.
    QStringList columnFilterValues(const QString& field) const;
    // Opens the column's list under its header; a value chosen there filters the column to
    // exactly that value, through the filter row's condition.
    void showColumnFilter(const QString& field);
    QMenu* columnFilterMenu() const;
    bool columnFilterButtonShown(int sourceColumn) const;
    bool columnFiltered(int sourceColumn) const;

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
    // When what is typed in the filter row filters the rows: at once, after a pause in the
    // typing, or when the editor is left.
    enum class FilterApply { Immediately,
                             Delayed,
                             OnLeave };
    void setFilterApply(FilterApply when);
    FilterApply filterApply() const;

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
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();
    // The proxy's settings for the dataset's columns, which shape the rows it shows.
    void prepareRows();
    void onModelReset();
    void applyColumns();
    void captureHeader();
    void applyFilter();
    void applyConditions();
    void applySort();
    void applyOrder();
    void applyReadOnly();
    void syncViewToDataset(int row);
    void onViewCurrentChanged(const QModelIndex& current);
    void applyDeclarations();
    void syncGroupView();
    void onGroupSelectionChanged();
    void showHeaderMenu(const QPoint& pos);
    void invalidateFooter();
    QString summaryText(const Summary& summary, int sourceColumn, const QList<int>& shownRows) const;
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
    GridHeader* header_ = nullptr;
    GridGroupModel* groupModel_ = nullptr;
    QTreeView* groupView_ = nullptr;
    QPointer<QMenu> filterMenu_;
    QString groupField_;
    QSet<QString> collapsedGroups_;       // values of the groups the user closed
    QHash<QString, GridColumn> declared_; // lower-case field -> declaration
    struct CachedSummary {
        SummaryKind kind;
        QString format, text;
    };
    mutable QHash<QString, CachedSummary> footerCache_; // lower-case field -> footer
    mutable bool footerValid_ = false;

    QList<Column> columns_;
    bool newColumnsVisible_ = true;
    bool newColumnsReadOnly_ = false;
    QStringList defaultOrder_;
    QHash<QString, QString> conditions_; // lower-case field -> condition
    QString sortField_;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    bool gridMode_ = false;
    bool appendable_ = false;
    bool insertable_ = false;
    bool applying_ = false;
    bool syncing_ = false;
    // The current row to scroll into view once the grid is shown: a hidden grid lays itself
    // out for nothing (a batch's hidden windows move through every invoice).
    bool scrollPending_ = false;
};
