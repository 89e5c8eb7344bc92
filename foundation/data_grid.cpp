/*
 * A table widget over a Dataset, stacking a find panel, a filter band, a table on a
 * GridFilterProxy, a tree on a GridGroupModel (shown instead of the table while grouped) and a
 * footer band. Per-field settings live in columns_, matched by field name ignoring case, and
 * filter texts live in conditions_ under lowercase names. The apply methods push both into the
 * proxy and the header, and captureHeader reads user moves and resizes back. The current row
 * follows the Dataset both ways: syncing_ stops the echo, and applying_ marks header changes the
 * widget makes itself. Layouts and filters are kept in IniFile sections.
 */
#include "foundation/data_grid.h"

#include "foundation/core/display_format.h"
#include "foundation/core/ini_file.h"
#include "foundation/dataset.h"
#include "foundation/dataset_model.h"
#include "foundation/field_value.h"
#include "foundation/grid_bands.h"
#include "foundation/grid_cell_view.h"
#include "foundation/grid_column_delegate.h"
#include "foundation/grid_filter_proxy.h"
#include "foundation/grid_group_model.h"
#include "foundation/grid_header.h"
#include "foundation/grid_row_indicator.h"
#include "foundation/guard.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <numeric>

using namespace Qt::StringLiterals;

namespace {

// Each stored column gets an ini section named by this prefix followed by its field, for example
// "column.Price".
const QString kColumnPrefix = u"column."_s;

QString boolText(bool b)
{
    return b ? u"true"_s : u"false"_s;
}

// Only "true" or "false" are read, in any letter case. Any other text, an empty one included,
// keeps the fallback.
bool boolOf(const QString& s, bool fallback)
{
    if (s.compare(u"true"_s, Qt::CaseInsensitive) == 0)
        return true;
    if (s.compare(u"false"_s, Qt::CaseInsensitive) == 0)
        return false;
    return fallback;
}

// A cell value as a number for the summaries; false for nulls and texts that are no number.
bool numberOf(const QVariant& v, double* out)
{
    if (!v.isValid() || v.isNull())
        return false;
    bool ok = false;
    // Text is trimmed before it is converted, so " 12.5 " counts as 12.5 while "12a" is no number.
    // Other types use QVariant's own conversion.
    const double d = v.typeId() == QMetaType::QString ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
    if (ok)
        *out = d;
    return ok;
}

} // namespace

// The constructor builds the children, then wires the header, the scroll bars, the two selection
// models and the proxy's reset and row signals. Nothing reaches a dataset until setDataset gives
// one.
GridTableView::GridTableView(QWidget* parent) : QWidget(parent)
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    findPanel_ = new QWidget(this);
    findPanel_->setObjectName(u"find_panel"_s);
    auto* findLay = new QHBoxLayout(findPanel_);
    findLay->setContentsMargins(2, 2, 2, 2);
    findLabel_ = new QLabel(findPanel_);
    findEdit_ = new QLineEdit(findPanel_);
    findEdit_->setObjectName(u"find_edit"_s);
    findClear_ = new QToolButton(findPanel_);
    findClear_->setObjectName(u"find_clear"_s);
    findLay->addWidget(findLabel_);
    findLay->addWidget(findEdit_, 1);
    findLay->addWidget(findClear_);
    retranslate();
    // Each keystroke in the find box filters the rows again.
    connect(findEdit_, &QLineEdit::textChanged, this, [this] { applyFilter(); });
    connect(findClear_, &QToolButton::clicked, findEdit_, &QLineEdit::clear);

    filterBand_ = new GridFilterBand(this);
    filterBand_->hide();

    cells_ = new GridCellView(this);
    cells_->setObjectName(u"cells"_s);
    cells_->setVerticalHeader(new GridRowIndicator(cells_));
    cells_->setSelectionBehavior(QAbstractItemView::SelectRows);
    cells_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    cells_->setAlternatingRowColors(true);
    header_ = new GridHeader(this);
    cells_->setHorizontalHeader(header_);
    proxy_ = new GridFilterProxy(this);
    cells_->setModel(proxy_);
    cells_->setItemDelegate(new GridColumnDelegate(this));

    groupModel_ = new GridGroupModel(this);
    groupView_ = new QTreeView(this);
    groupView_->setObjectName(u"group_view"_s);
    groupView_->setModel(groupModel_);
    groupView_->setItemDelegate(new GridColumnDelegate(this));
    groupView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    groupView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    groupView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    groupView_->setAlternatingRowColors(true);
    groupView_->header()->setSectionsMovable(false);
    groupView_->hide();

    footerBand_ = new GridFooterBand(this);

    lay->addWidget(findPanel_);
    lay->addWidget(filterBand_);
    lay->addWidget(cells_, 1);
    lay->addWidget(groupView_, 1);
    lay->addWidget(footerBand_);

    // The table's header can be dragged, and a sort indicator can be cleared back to none (-1),
    // which is where it starts.
    QHeaderView* h = cells_->horizontalHeader();
    h->setSectionsMovable(true);
    h->setSortIndicatorClearable(true);
    h->setSortIndicator(-1, Qt::AscendingOrder);
    cells_->setSortingEnabled(true);
    // The filter and footer bands lay their cells over the header's sections. They are laid out
    // again after any move, resize, geometry change or horizontal scroll of either view.
    const auto relayoutBands = [this] {
        filterBand_->relayout();
        footerBand_->relayout();
    };
    // A user drag of a column whose Column has moving off is undone. applying_ is set around the
    // undo so that the nested sectionMoved neither undoes it again nor reads it back. After that,
    // the order and widths are taken into columns_.
    connect(h, &QHeaderView::sectionMoved, this, [this, h, relayoutBands](int logical, int from, int to) {
        // A column that may not move goes back to its place.
        if (const int f = !applying_ && model_ && ds_ ? model_->fieldOfColumn(logical) : -1; f >= 0)
            if (const Column* c = column(ds_->fieldDef(f).name); c && !c->moving) {
                applying_ = true;
                h->moveSection(to, from);
                applying_ = false;
            }
        captureHeader();
        relayoutBands();
    });
    connect(h, &QHeaderView::sectionResized, this, [this, relayoutBands] {
        captureHeader();
        relayoutBands();
    });
    connect(h, &QHeaderView::geometriesChanged, this, relayoutBands);
    connect(cells_->horizontalScrollBar(), &QScrollBar::valueChanged, this, relayoutBands);
    QHeaderView* gh = groupView_->header();
    for (auto sig : {&QHeaderView::sectionResized, &QHeaderView::sectionMoved})
        connect(gh, sig, this, relayoutBands);
    connect(gh, &QHeaderView::geometriesChanged, this, relayoutBands);
    connect(groupView_->horizontalScrollBar(), &QScrollBar::valueChanged, this, relayoutBands);
    // A user click on the indicator is recorded so applySort and storeLayout keep it. A section
    // with no field, or a cleared indicator, gives an empty sort field. Indicators set by
    // applySort are skipped through applying_.
    connect(h, &QHeaderView::sortIndicatorChanged, this, [this](int section, Qt::SortOrder order) {
        if (applying_ || !model_ || !ds_)
            return;
        const int f = model_->fieldOfColumn(section);
        sortField_ = f < 0 || !ds_ ? QString() : ds_->fieldDef(f).name;
        sortOrder_ = order;
    });

    connect(header_, &GridHeader::filterButtonClicked, this, [this](int logical) {
        const int f = model_ ? model_->fieldOfColumn(logical) : -1;
        if (f >= 0)
            showColumnFilter(ds_->fieldDef(f).name);
    });
    h->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(h, &QWidget::customContextMenuRequested, this, &GridTableView::showHeaderMenu);
    // Only data rows of the tree map to a shown row. A group row gives -1 and leaves the dataset
    // where it is.
    connect(groupView_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                const int shown = groupModel_->shownRowOf(current);
                if (shown >= 0)
                    onViewCurrentChanged(proxy_->index(shown, 0));
            });
    connect(groupView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &GridTableView::onGroupSelectionChanged);
    // Collapsed groups are remembered by their group value, not their row, so syncGroupView can
    // close them again after the group model is rebuilt.
    connect(groupView_, &QTreeView::collapsed, this, [this](const QModelIndex& g) {
        if (groupModel_->isGroupRow(g))
            collapsedGroups_.insert(groupModel_->groupValue(g.row()));
    });
    connect(groupView_, &QTreeView::expanded, this, [this](const QModelIndex& g) {
        if (groupModel_->isGroupRow(g))
            collapsedGroups_.remove(groupModel_->groupValue(g.row()));
    });

    // Append and insert requests from the table act only when they are allowed and a dataset is
    // set. The dataset call runs inside guard.
    connect(cells_, &GridCellView::appendRequested, this, [this] {
        if (appendable_ && ds_)
            guard([this] { ds_->append(); });
    });
    connect(cells_, &GridCellView::insertRequested, this, [this] {
        if (insertable_ && ds_)
            guard([this] { ds_->insert(); });
    });

    QItemSelectionModel* sm = cells_->selectionModel();
    connect(sm, &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { onViewCurrentChanged(current); });
    // The row indicator paints the selection, so its viewport is repainted on every change of
    // selection.
    connect(sm, &QItemSelectionModel::selectionChanged, cells_->verticalHeader()->viewport(),
            qOverload<>(&QWidget::update));

    // prepareRows runs on the proxy's sourceResetting, and onModelReset runs on modelReset.
    connect(proxy_, &GridFilterProxy::sourceResetting, this, &GridTableView::prepareRows);
    connect(proxy_, &QAbstractItemModel::modelReset, this, &GridTableView::onModelReset);
    // The footer and the groups follow the rows and their values.
    for (auto sig : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(proxy_, sig, this, &GridTableView::invalidateFooter);
    connect(proxy_, &QAbstractItemModel::dataChanged, this, &GridTableView::invalidateFooter);
    connect(proxy_, &QAbstractItemModel::layoutChanged, this, &GridTableView::invalidateFooter);
}

GridTableView::~GridTableView()
{
    // The children outlive the members. Hidden while this view stands, the header and the
    // filter row read its columns, and an editor that loses the focus applies its text (a
    // window of its own is hidden as it goes); nothing the children signal as they go then
    // reaches back into it.
    hide();
    for (QObject* child : findChildren<QObject*>())
        disconnect(child, nullptr, this, nullptr);
    // The filter band's editors are also cut from the band, and the proxy from the group model, so
    // neither is called back while the children are torn down.
    for (QObject* editor : filterBand_->findChildren<QObject*>())
        disconnect(editor, nullptr, filterBand_, nullptr);
    disconnect(proxy_, nullptr, groupModel_, nullptr);
}

void GridTableView::retranslate()
{
    findLabel_->setText(tr("Find"));
    findEdit_->setPlaceholderText(tr("Enter text to search..."));
    findClear_->setText(tr("Clear"));
}

void GridTableView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A current row set while the table was hidden could not be scrolled to then (see
    // syncViewToDataset). It is scrolled to now.
    if (scrollPending_ && cells_->currentIndex().isValid())
        cells_->scrollTo(cells_->currentIndex());
    scrollPending_ = false;
}

void GridTableView::changeEvent(QEvent* event)
{
    // The Persian texts arrive at login, after the views were made.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

// A new DatasetModel is made for each dataset. The old one is deleted only after the proxy has
// taken the new one, so the proxy never holds a deleted model. onModelReset then applies columns,
// filter, sort and current row.
void GridTableView::setDataset(Dataset* ds)
{
    if (ds_ == ds)
        return;
    // The old dataset's destroyed connection is removed, so its later destruction cannot clear the
    // model made for the new one.
    if (ds_)
        disconnect(ds_, &QObject::destroyed, this, nullptr);
    DatasetModel* old = model_;
    ds_ = ds;
    model_ = ds ? new DatasetModel(ds, this) : nullptr;
    if (model_) {
        connect(model_, &DatasetModel::currentRowChanged, this, &GridTableView::syncViewToDataset);
        // A dataset that goes away first (the data module before the windows) takes the
        // table's rows with it.
        connect(ds, &QObject::destroyed, this, [this] {
            // model_ is cleared before the proxy drops its source and before the delete, so slots
            // run during that reset see no model.
            DatasetModel* gone = model_;
            model_ = nullptr;
            proxy_->setSourceModel(nullptr);
            delete gone;
        });
    }
    proxy_->setSourceModel(model_);
    delete old;
    onModelReset();
}

Dataset* GridTableView::dataset() const
{
    return ds_;
}

// ---------------------------------------------------------------- columns

GridTableView::Column* GridTableView::column(const QString& field)
{
    // Field names match with letter case ignored, and the first match wins.
    for (Column& c : columns_)
        if (c.field.compare(field, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

const GridTableView::Column* GridTableView::column(const QString& field) const
{
    return const_cast<GridTableView*>(this)->column(field);
}

// A new column takes the visible and read-only defaults in force at that moment. Sorting, grouping
// and the filter list are on unless grid mode is set.
GridTableView::Column GridTableView::newColumn(const QString& field) const
{
    Column c;
    c.field = field;
    c.visible = newColumnsVisible_;
    c.readOnly = newColumnsReadOnly_;
    c.sorting = c.grouping = c.filterList = !gridMode_;
    return c;
}

GridTableView::Column& GridTableView::columnOrAdd(const QString& field)
{
    if (Column* c = column(field))
        return *c;
    columns_.append(newColumn(field));
    return columns_.last();
}

int GridTableView::sourceColumn(const QString& field) const
{
    return model_ && !field.isEmpty() ? model_->columnOfField(field) : -1;
}

QString GridTableView::columnCaption(const QString& field) const
{
    const int src = sourceColumn(field);
    // A field the model lacks shows its own name as caption.
    return src < 0 ? field : proxy_->headerData(src, Qt::Horizontal).toString();
}

QStringList GridTableView::visibleFields() const
{
    // Gives fields in the order of columns_, leaving out hidden ones and those the model has no
    // column for.
    QStringList out;
    for (const Column& c : columns_)
        if (c.visible && sourceColumn(c.field) >= 0)
            out << c.field;
    return out;
}

// Replaces all declarations. The declared fields become the shown columns in the given order, and
// only those marked editable stay writable. setEditableColumns ends in applyReadOnly, which
// applies the declarations.
void GridTableView::declareColumns(const QList<GridColumn>& columns)
{
    declared_.clear();
    QStringList fields, editable;
    for (const GridColumn& c : columns) {
        // Keys are lowercased so declaration() ignores case. A later entry for the same field
        // replaces an earlier one.
        declared_.insert(c.field.toLower(), c);
        fields << c.field;
        if (c.editable)
            editable << c.field;
    }
    setDesignedColumns(fields);
    setEditableColumns(editable);
}

void GridTableView::declareColumn(const GridColumn& column)
{
    declared_.insert(column.field.toLower(), column);
    applyDeclarations();
}

const GridColumn* GridTableView::declaration(const QString& field) const
{
    const auto it = declared_.constFind(field.toLower());
    return it == declared_.constEnd() ? nullptr : &it.value();
}

int GridTableView::fieldIndexAt(const QModelIndex& cell) const
{
    // The table, its filter proxy and the grouped rows share the dataset model's columns.
    return model_ && cell.isValid() ? model_->fieldOfColumn(cell.column()) : -1;
}

const GridColumn* GridTableView::declarationAt(const QModelIndex& cell) const
{
    const int f = fieldIndexAt(cell);
    return f < 0 ? nullptr : declaration(ds_->fieldDef(f).name);
}

// A cell may come from the proxy, the group model or the dataset model itself. Each maps back to a
// dataset row, and a cell of any other model gives -1.
int GridTableView::sourceRowOfCell(const QModelIndex& cell) const
{
    if (!cell.isValid())
        return -1;
    if (cell.model() == proxy_)
        return proxy_->mapToSource(cell).row();
    if (cell.model() == groupModel_) {
        const int shown = groupModel_->shownRowOf(cell);
        return shown < 0 ? -1 : sourceRowOf(shown);
    }
    return cell.model() == model_ ? cell.row() : -1;
}

// Writes a chosen lookup key into the cell's row. The dataset is moved to that row first; if the
// move is refused, recNo differs and nothing is written. An unchanged key on a row not being
// edited is left alone, so no edit is started for nothing.
void GridTableView::setLookupKey(const QModelIndex& cell, const QString& keyField, const QVariant& key)
{
    const int row = sourceRowOfCell(cell);
    if (!ds_ || row < 0)
        return;
    guard([&] {
        ds_->moveTo(row);
        if (ds_->recNo() != row)
            return;
        if (ds_->field(keyField).value() == key && !ds_->editing())
            return;
        ds_->edit();
        ds_->field(keyField).setValue(key);
    });
}

QString GridTableView::displayFormatAt(const QModelIndex& cell) const
{
    if (const GridColumn* c = declarationAt(cell); c && !c->format.isEmpty())
        return c->format;
    const int f = fieldIndexAt(cell);
    // A currency field without a declared format gets a fixed one. Other fields get none and show
    // the proxy's text.
    return f >= 0 && ds_->fieldDef(f).type == FieldType::Currency ? u",0.####"_s : QString();
}

QString GridTableView::cellText(const QModelIndex& cell) const
{
    if (const QString format = displayFormatAt(cell); !format.isEmpty()) {
        const QVariant v = cell.data(Qt::EditRole);
        bool ok = false;
        // A null value leaves ok false, just as text that is no number does. Both fall through to
        // the proxy's text instead of a formatted 0.
        const double d = v.isNull() ? 0 : v.toString().trimmed().toDouble(&ok);
        if (ok)
            return display_format::formatNumber(format, d);
    }
    return GridFilterProxy::cellText(cell);
}

void GridTableView::setHeaderHeight(int height)
{
    header_->setMinimumHeight(height);
    groupView_->header()->setMinimumHeight(height);
}

// Hints, captions and lookups are keyed by source column. Declarations for fields the model lacks
// are skipped, and a lookup is offered only on a column that is not read-only.
void GridTableView::applyDeclarations()
{
    QHash<int, QString> hints, captions;
    QSet<int> lookups;
    for (const GridColumn& d : std::as_const(declared_)) {
        const int src = sourceColumn(d.field);
        if (src < 0)
            continue;
        if (!d.hint.isEmpty())
            hints.insert(src, d.hint);
        if (!d.caption.isEmpty())
            captions.insert(src, d.caption);
        if (d.kind == GridColumn::Kind::Lookup && !columnReadOnly(d.field))
            lookups.insert(src);
    }
    proxy_->setHeaderHints(hints);
    proxy_->setHeaderCaptions(captions);
    proxy_->setLookupColumns(lookups);
}

// The shown fields come first, in the given order and visible, keeping any settings they had. The
// other known columns follow hidden. Columns added later start hidden, and each model column is
// given an entry. Example: with columns A, B, C and shown [C, A], the result is C, A, then B
// hidden.
void GridTableView::setDesignedColumns(const QStringList& shownFields)
{
    QList<Column> designed;
    for (const QString& f : shownFields) {
        Column c = column(f) ? *column(f) : newColumn(f);
        c.field = f;
        c.visible = true;
        designed.append(c);
    }
    for (Column c : std::as_const(columns_)) {
        if (shownFields.contains(c.field, Qt::CaseInsensitive))
            continue;
        c.visible = false;
        designed.append(c);
    }
    columns_ = designed;
    newColumnsVisible_ = false;
    if (model_)
        for (int i = 0; i < model_->columnCount(); ++i)
            columnOrAdd(ds_->fieldDef(model_->fieldOfColumn(i)).name);
    applyColumns();
    filterBand_->rebuild();
}

void GridTableView::setColumnVisible(const QString& field, bool visible)
{
    columnOrAdd(field).visible = visible;
    applyColumns();
}

// Every column becomes read-only unless named, and columns made later default to read-only. A
// named field not yet known is added as writable.
void GridTableView::setEditableColumns(const QStringList& fields)
{
    newColumnsReadOnly_ = true;
    if (model_)
        for (int i = 0; i < model_->columnCount(); ++i)
            columnOrAdd(ds_->fieldDef(model_->fieldOfColumn(i)).name);
    for (Column& c : columns_)
        c.readOnly = !fields.contains(c.field, Qt::CaseInsensitive);
    for (const QString& f : fields)
        columnOrAdd(f).readOnly = false;
    applyReadOnly();
}

void GridTableView::setColumnReadOnly(const QString& field, bool readOnly)
{
    columnOrAdd(field).readOnly = readOnly;
    applyReadOnly();
}

bool GridTableView::columnReadOnly(const QString& field) const
{
    const Column* c = column(field);
    return c ? c->readOnly : newColumnsReadOnly_;
}

void GridTableView::applyReadOnly()
{
    QSet<int> readOnly;
    for (const Column& c : std::as_const(columns_))
        if (c.readOnly)
            if (const int src = sourceColumn(c.field); src >= 0)
                readOnly.insert(src);
    proxy_->setReadOnlyColumns(readOnly);
    applyDeclarations();
}

// Runs before the proxy rebuilds its rows: each model column gets a Column, and numeric columns
// are marked by source index. Read-only columns, conditions and sort order are also set on the
// proxy.
void GridTableView::prepareRows()
{
    QSet<int> numeric;
    if (model_) {
        for (int i = 0; i < model_->columnCount(); ++i) {
            const FieldDef& def = ds_->fieldDef(model_->fieldOfColumn(i));
            columnOrAdd(def.name);
            if (def.type == FieldType::Integer || def.type == FieldType::LargeInt ||
                def.type == FieldType::Currency || def.type == FieldType::Float)
                numeric.insert(i);
        }
    }
    proxy_->setNumericColumns(numeric);
    applyReadOnly();
    applyConditions();
    applyOrder();
}

void GridTableView::onModelReset()
{
    prepareRows();
    applyColumns();
    filterBand_->rebuild();
    applyFilter();
    applySort();
    if (ds_)
        syncViewToDataset(ds_->recNo());
    invalidateFooter();
}

// Walks columns_ in order and moves each model column's section to the next visual slot v, so the
// header's order follows columns_. Hidden columns also take a slot. applying_ keeps captureHeader
// and the sort handler from reading these changes as the user's.
void GridTableView::applyColumns()
{
    applying_ = true;
    QHeaderView* h = cells_->horizontalHeader();
    int v = 0;
    QHash<int, Qt::Alignment> captions;
    for (const Column& c : std::as_const(columns_)) {
        const int logical = sourceColumn(c.field);
        if (logical < 0)
            continue;
        if (c.headerAlignment)
            captions.insert(logical, c.headerAlignment);
        h->setSectionResizeMode(logical, c.sizing ? QHeaderView::Interactive : QHeaderView::Fixed);
        const int from = h->visualIndex(logical);
        if (from != v)
            h->moveSection(from, v);
        h->setSectionHidden(logical, !c.visible);
        if (c.width > 0 && c.visible) {
            // A narrow column (an action column) may be narrower than the header's own minimum.
            h->setMinimumSectionSize(std::min(h->minimumSectionSize(), c.width));
            h->resizeSection(logical, c.width);
        } else if (c.visible)
            // A column without a width of its own is wide enough for its caption.
            h->resizeSection(logical, std::max(h->defaultSectionSize(), std::min(h->sectionSizeHint(logical), 400)));
        ++v;
    }
    applying_ = false;
    proxy_->setHeaderAlignments(captions);
    filterBand_->relayout();
    invalidateFooter();
}

// Rebuilds columns_ in the header's visual order. The width is taken only from shown sections, so
// a hidden column keeps its stored width. Columns the model lacks keep their relative order after
// those.
void GridTableView::captureHeader()
{
    if (applying_ || !model_ || !ds_)
        return;
    const QHeaderView* h = cells_->horizontalHeader();
    QList<Column> ordered;
    QSet<QString> seen;
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        const int f = model_->fieldOfColumn(logical);
        if (f < 0)
            continue;
        Column c = columnOrAdd(ds_->fieldDef(f).name);
        if (!h->isSectionHidden(logical))
            c.width = h->sectionSize(logical);
        seen.insert(c.field.toLower());
        ordered.append(c);
    }
    for (const Column& c : std::as_const(columns_))
        if (!seen.contains(c.field.toLower()))
            ordered.append(c);
    columns_ = ordered;
}

// ---------------------------------------------------------------- summaries

QString GridTableView::summaryText(const Summary& summary, int src, const QList<int>& shownRows) const
{
    if (summary.kind == SummaryKind::None || src < 0)
        return {};
    qint64 count = 0;
    double sum = 0, lo = std::numeric_limits<double>::max(), hi = std::numeric_limits<double>::lowest();
    qint64 numbers = 0;
    for (int r : shownRows) {
        // shownRows are proxy rows, mapped to source rows and read in EditRole from the dataset
        // model.
        const QVariant v = model_->data(model_->index(sourceRowOf(r), src), Qt::EditRole);
        if (v.isValid() && !v.isNull() && !(v.typeId() == QMetaType::QString && v.toString().isEmpty()))
            ++count;
        double d = 0;
        if (!numberOf(v, &d))
            continue;
        ++numbers;
        sum += d;
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    double value = 0;
    switch (summary.kind) {
    case SummaryKind::Sum: value = sum; break;
    case SummaryKind::Min: value = numbers ? lo : 0; break;
    case SummaryKind::Max: value = numbers ? hi : 0; break;
    case SummaryKind::Count: value = double(count); break;
    case SummaryKind::Average: value = numbers ? sum / double(numbers) : 0; break;
    case SummaryKind::None: break;
    }
    return display_format::formatNumber(summary.format, value);
}

QString GridTableView::footerText(const QString& field) const
{
    const Column* c = column(field);
    const int src = sourceColumn(field);
    if (!c || c->footer.kind == SummaryKind::None || src < 0)
        return {};
    // A stale cache is emptied on the first read after invalidateFooter, not when it is marked.
    if (!footerValid_) {
        footerCache_.clear();
        footerValid_ = true;
    }
    // Kept until the rows, their values or the filter change; a summary whose kind or format
    // was changed in place is computed anew.
    const QString key = field.toLower();
    auto it = footerCache_.find(key);
    if (it == footerCache_.end() || it->kind != c->footer.kind || it->format != c->footer.format) {
        // The summary runs over all proxy rows 0 to n-1, so it covers the rows left after
        // filtering.
        QList<int> all(proxy_->rowCount());
        std::iota(all.begin(), all.end(), 0);
        it = footerCache_.insert(key, CachedSummary{c->footer.kind, c->footer.format, summaryText(c->footer, src, all)});
    }
    return it->text;
}

QString GridTableView::groupSummaryText(int sourceColumn, const QList<int>& shownRows, bool footer) const
{
    const int f = model_ ? model_->fieldOfColumn(sourceColumn) : -1;
    const Column* c = f < 0 ? nullptr : column(ds_->fieldDef(f).name);
    // A group footer shows only when the column has group footers on. Otherwise the group summary
    // is taken.
    if (!c || (footer && !c->groupFooters))
        return {};
    return summaryText(footer ? c->groupFooter : c->group, sourceColumn, shownRows);
}

bool GridTableView::hasGroupFooters() const
{
    // visibleFields yields only fields that have a Column, so c is set here.
    for (const QString& f : visibleFields())
        if (const Column* c = column(f); c->groupFooters && c->groupFooter.kind != SummaryKind::None)
            return true;
    return false;
}

// Marks the footer cache stale and repaints the footer. While grouped, it also rebuilds the groups
// and the tree, since their rows and summaries come from the same data.
void GridTableView::invalidateFooter()
{
    footerValid_ = false;
    footerBand_->update();
    if (!groupField_.isEmpty()) {
        groupModel_->rebuild();
        syncGroupView();
    }
}

void GridTableView::refreshFooter()
{
    invalidateFooter();
}

// These names are written to and read from layout files, and None is stored as "none".
QString GridTableView::kindName(SummaryKind kind)
{
    switch (kind) {
    case SummaryKind::Sum: return u"sum"_s;
    case SummaryKind::Min: return u"min"_s;
    case SummaryKind::Max: return u"max"_s;
    case SummaryKind::Count: return u"count"_s;
    case SummaryKind::Average: return u"avg"_s;
    case SummaryKind::None: break;
    }
    return u"none"_s;
}

GridTableView::SummaryKind GridTableView::kindOf(const QString& name)
{
    // Any name not matched, "none" included, reads back as None.
    for (auto k : {SummaryKind::Sum, SummaryKind::Min, SummaryKind::Max, SummaryKind::Count, SummaryKind::Average})
        if (name.compare(kindName(k), Qt::CaseInsensitive) == 0)
            return k;
    return SummaryKind::None;
}

// ---------------------------------------------------------------- selection

namespace {
// Collects rows from every selection range, without duplicates and in ascending order. These are
// proxy rows, not dataset rows.
QList<int> selectedShownRows(const QItemSelectionModel* sm)
{
    QSet<int> rows;
    for (const QItemSelectionRange& r : sm->selection())
        for (int row = r.top(); row <= r.bottom(); ++row)
            rows.insert(row);
    QList<int> out(rows.begin(), rows.end());
    std::sort(out.begin(), out.end());
    return out;
}
} // namespace

int GridTableView::selectedCount() const
{
    return int(selectedShownRows(cells_->selectionModel()).size());
}

void GridTableView::selectAllRows()
{
    cells_->selectAll();
}

void GridTableView::clearSelection()
{
    cells_->selectionModel()->clearSelection();
}

QVariantList GridTableView::selectedKeys() const
{
    QVariantList keys;
    if (!ds_)
        return keys;
    // Keys come in shown order, each row mapped to its dataset row first.
    for (int row : selectedShownRows(cells_->selectionModel()))
        keys << ds_->keyAt(sourceRowOf(row));
    return keys;
}

// True only when the dataset accepted the move. The view then follows through the model's
// currentRowChanged.
bool GridTableView::focusKey(const QVariant& key)
{
    if (!ds_)
        return false;
    const int src = ds_->rowOfKey(key);
    if (src < 0)
        return false;
    ds_->moveTo(src);
    return ds_->recNo() == src;
}

void GridTableView::selectFocusedRow()
{
    const QModelIndex idx = cells_->currentIndex();
    if (idx.isValid())
        cells_->selectionModel()->select(idx, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

int GridTableView::focusedSourceRow() const
{
    const QModelIndex idx = cells_->currentIndex();
    return idx.isValid() ? proxy_->mapToSource(idx).row() : -1;
}

// Keeps the column of the current cell if it is shown; otherwise it takes the first visible column
// in visual order, or 0 if none. syncing_ keeps onViewCurrentChanged from moving the dataset back.
// While the table is hidden, scrolling waits for showEvent.
void GridTableView::syncViewToDataset(int row)
{
    if (syncing_ || !model_ || row < 0)
        return;
    const QModelIndex cur = cells_->currentIndex();
    int col = cur.isValid() ? proxy_->mapToSource(cur).column() : -1;
    if (col < 0 || cells_->horizontalHeader()->isSectionHidden(col)) {
        const QList<int> shown = cells_->visibleColumnsInVisualOrder();
        col = shown.isEmpty() ? 0 : shown.first();
    }
    const QModelIndex idx = proxy_->mapFromSource(model_->index(row, col));
    // While grouped, the tree's current index is moved to the same row and column.
    if (!groupField_.isEmpty() && idx.isValid()) {
        const QModelIndex g = groupModel_->indexOfShownRow(idx.row(), col);
        if (g.isValid() && g != groupView_->currentIndex()) {
            syncing_ = true;
            groupView_->selectionModel()->setCurrentIndex(g, QItemSelectionModel::NoUpdate);
            groupView_->scrollTo(g);
            syncing_ = false;
        }
    }
    // A row the filter hides maps to an invalid index, and the current cell then stays where it
    // is.
    if (!idx.isValid() || idx == cur)
        return;
    syncing_ = true;
    cells_->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::NoUpdate);
    scrollPending_ = !cells_->isVisible();
    if (!scrollPending_)
        cells_->scrollTo(idx);
    syncing_ = false;
}

// A row chosen in the table or the tree moves the dataset there. If the dataset stays elsewhere,
// the view is put back on the next turn of the event loop, outside the selection change that is
// running.
void GridTableView::onViewCurrentChanged(const QModelIndex& current)
{
    if (syncing_ || !ds_ || !current.isValid())
        return;
    const int src = proxy_->mapToSource(current).row();
    if (src < 0 || ds_->recNo() == src)
        return;
    syncing_ = true;
    // Leaving a row may post it; a refused move is shown and the view goes back.
    guard([&] { ds_->moveTo(src); });
    syncing_ = false;
    if (ds_->recNo() != src)
        QTimer::singleShot(0, this, [this] {
            if (ds_)
                syncViewToDataset(ds_->recNo());
        });
}

// ---------------------------------------------------------------- find panel and filter row

void GridTableView::setFindPanelVisible(bool on)
{
    findPanel_->setVisible(on);
}

bool GridTableView::findPanelVisible() const
{
    return !findPanel_->isHidden();
}

QString GridTableView::findText() const
{
    return findEdit_->text();
}

void GridTableView::setFindText(const QString& text)
{
    findEdit_->setText(text);
}

void GridTableView::setFilterRowVisible(bool on)
{
    filterBand_->setVisible(on);
    filterBand_->relayout();
}

bool GridTableView::filterRowVisible() const
{
    return !filterBand_->isHidden();
}

void GridTableView::focusFilterRow()
{
    setFilterRowVisible(true);
    if (QLineEdit* e = filterBand_->firstEditor())
        e->setFocus(Qt::OtherFocusReason);
}

// Empty text removes the field's condition. A text starting with '=' asks for an exact match (see
// filterText), and anything else for a contained match.
void GridTableView::setFilterCondition(const QString& field, const QString& text)
{
    const QString key = field.toLower();
    if (text.isEmpty())
        conditions_.remove(key);
    else
        conditions_.insert(key, text);
    filterBand_->setText(field, text);
    applyFilter();
}

void GridTableView::setFilterApply(FilterApply when)
{
    filterBand_->setApply(when);
}

GridTableView::FilterApply GridTableView::filterApply() const
{
    return filterBand_->apply();
}

QString GridTableView::filterCondition(const QString& field) const
{
    return conditions_.value(field.toLower());
}

QHash<QString, QString> GridTableView::filterConditions() const
{
    QHash<QString, QString> out;
    // Keys are given back under the Column's spelling of the field where one is known, and
    // lowercase otherwise.
    for (auto it = conditions_.begin(); it != conditions_.end(); ++it) {
        const Column* c = column(it.key());
        out.insert(c ? c->field : it.key(), it.value());
    }
    return out;
}

void GridTableView::clearFilter()
{
    const QStringList fields = conditions_.keys();
    conditions_.clear();
    for (const QString& f : fields)
        filterBand_->setText(f, QString());
    applyFilter();
}

// Builds a filter expression. Fields come in column order first, then any others in sorted order,
// each once. Example: O'Neil on name gives name like '%O''Neil%', and =5 on id gives id = '5'. A
// field with no Column shows under its lowercase key.
QString GridTableView::filterText() const
{
    QStringList parts;
    QSet<QString> done;
    const auto add = [&](const QString& field) {
        const QString key = field.toLower();
        if (done.contains(key) || !conditions_.contains(key))
            return;
        done.insert(key);
        QString v = conditions_.value(key);
        const bool exact = v.startsWith(u'=');
        if (exact)
            v.remove(0, 1);
        v.replace(u'\'', u"''"_s);
        parts << (exact ? field + u" = '"_s + v + u"'"_s : field + u" like '%"_s + v + u"%'"_s);
    };
    for (const Column& c : columns_)
        add(c.field);
    QStringList rest = conditions_.keys();
    rest.sort();
    for (const QString& f : rest)
        add(f);
    return parts.join(u" and "_s);
}

// The current row is synced again, since the new filter may hide or show it. filterChanged comes
// last.
void GridTableView::applyFilter()
{
    applyConditions();
    invalidateFooter();
    if (ds_)
        syncViewToDataset(ds_->recNo());
    emit filterChanged();
}

void GridTableView::applyConditions()
{
    QHash<int, QString> byColumn;
    for (auto it = conditions_.begin(); it != conditions_.end(); ++it)
        if (const int src = sourceColumn(it.key()); src >= 0)
            byColumn.insert(src, it.value());
    QList<int> findColumns;
    // The find text is sought only in visible fields the model has.
    for (const QString& f : visibleFields())
        findColumns << sourceColumn(f);
    proxy_->setColumnConditions(byColumn);
    proxy_->setFind(findEdit_->text(), findColumns);
}

// ---------------------------------------------------------------- sorting and grid mode

void GridTableView::sortBy(const QString& field, Qt::SortOrder order)
{
    sortField_ = field;
    sortOrder_ = order;
    applySort();
}

void GridTableView::clearSorting()
{
    sortField_.clear();
    applySort();
}

void GridTableView::setDefaultOrder(const QStringList& fields)
{
    defaultOrder_ = fields;
    applySort();
}

// The default-order fields the model has go to the proxy. With no sort field, or one the model
// lacks, the proxy's sort column is -1.
void GridTableView::applyOrder()
{
    QList<int> order;
    for (const QString& f : std::as_const(defaultOrder_))
        if (const int src = sourceColumn(f); src >= 0)
            order << src;
    proxy_->setOrderColumns(order);
    const int src = sourceColumn(sortField_);
    if (src < 0)
        proxy_->sort(-1);
    else
        proxy_->sort(src, sortOrder_);
}

// applying_ keeps the sortIndicatorChanged handler from writing the indicator set here back into
// sortField_. A source column of -1 clears the indicator.
void GridTableView::applySort()
{
    applying_ = true;
    const int src = sourceColumn(sortField_);
    // The header's indicator sorts the table as well: the proxy's order is set after it.
    cells_->horizontalHeader()->setSortIndicator(src, src < 0 ? Qt::AscendingOrder : sortOrder_);
    applyOrder();
    applying_ = false;
}

void GridTableView::setGridMode(bool on)
{
    // Only columns made later by newColumn, the header menu and the filter buttons read this.
    // setColumnOptions changes the existing columns.
    gridMode_ = on;
}

void GridTableView::setColumnOptions(bool on)
{
    // Sets sorting, grouping and the filter list alike on every column.
    for (Column& c : columns_)
        c.sorting = c.grouping = c.filterList = on;
    // Grid mode reads the rows in portions, which cannot be grouped.
    if (!on && !groupField_.isEmpty())
        clearGrouping();
    header_->viewport()->update();
    // applying_ keeps any indicator change made while sorting is switched from being recorded as
    // the user's choice.
    applying_ = true;
    cells_->setSortingEnabled(on);
    applying_ = false;
}

// ---------------------------------------------------------------- grouping

void GridTableView::groupBy(const QString& field)
{
    // A field the model lacks ungroups: the field is cleared and the group column is -1. Collapsed
    // groups are forgotten only when the grouping field really changes, case ignored.
    const int src = sourceColumn(field);
    if (groupField_.compare(src < 0 ? QString() : field, Qt::CaseInsensitive) != 0)
        collapsedGroups_.clear();
    groupField_ = src < 0 ? QString() : field;
    groupModel_->setGroupColumn(src);
    syncGroupView();
    if (ds_)
        syncViewToDataset(ds_->recNo());
}

QHeaderView* GridTableView::shownHeader() const
{
    return groupField_.isEmpty() ? cells_->horizontalHeader() : groupView_->header();
}

// Shows the tree while grouped and the table otherwise. The tree copies the table's column order,
// hidden sections and widths. Its expand marks go in the first visible column.
void GridTableView::syncGroupView()
{
    const bool grouped = !groupField_.isEmpty();
    cells_->setVisible(!grouped);
    groupView_->setVisible(grouped);
    if (!grouped)
        return;
    // The grouped rows show the table's columns in its order and widths.
    const QHeaderView* from = cells_->horizontalHeader();
    QHeaderView* to = groupView_->header();
    for (int v = 0; v < from->count(); ++v) {
        const int logical = from->logicalIndex(v);
        if (to->visualIndex(logical) != v)
            to->moveSection(to->visualIndex(logical), v);
        to->setSectionHidden(logical, from->isSectionHidden(logical));
        to->resizeSection(logical, from->sectionSize(logical));
    }
    const QList<int> shown = cells_->visibleColumnsInVisualOrder();
    groupView_->setTreePosition(shown.isEmpty() ? 0 : shown.first());
    // The groups are rebuilt as rows change; those the user closed stay closed.
    {
        // The tree's collapsed and expanded signals are blocked here, so restoring expansion does
        // not change collapsedGroups_.
        const QSignalBlocker quiet(groupView_);
        for (int g = 0; g < groupModel_->groupCount(); ++g)
            groupView_->setExpanded(groupModel_->groupIndex(g), !collapsedGroups_.contains(groupModel_->groupValue(g)));
    }
    filterBand_->relayout();
    // The ticks of the table stand in the grouped rows as well.
    QItemSelection sel;
    // syncing_ around the mirrored selection keeps onGroupSelectionChanged from writing it back to
    // the table.
    for (const QModelIndex& r : cells_->selectionModel()->selectedRows()) {
        const QModelIndex g = groupModel_->indexOfShownRow(r.row(), 0);
        if (g.isValid())
            sel.select(g, g);
    }
    syncing_ = true;
    groupView_->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    syncing_ = false;
}

// Maps the tree's selection to the table's, replacing it. A selected group row brings all its
// rows, and a data row brings its own.
void GridTableView::onGroupSelectionChanged()
{
    if (syncing_)
        return;
    // Ticking a group row ticks every row of the group.
    QSet<int> rows;
    for (const QModelIndex& g : groupView_->selectionModel()->selectedRows()) {
        if (groupModel_->isGroupRow(g)) {
            for (int r : groupModel_->groupRows(g.row()))
                rows.insert(r);
        } else if (const int r = groupModel_->shownRowOf(g); r >= 0) {
            rows.insert(r);
        }
    }
    QItemSelection sel;
    for (int r : std::as_const(rows))
        sel.select(proxy_->index(r, 0), proxy_->index(r, 0));
    cells_->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// The menu deletes itself on close, and an empty menu is deleted without showing. Grouping is
// offered only for a column that allows it, outside grid mode.
void GridTableView::showHeaderMenu(const QPoint& pos)
{
    const int logical = header_->logicalIndexAt(pos);
    const int f = model_ ? model_->fieldOfColumn(logical) : -1;
    const Column* c = f < 0 ? nullptr : column(ds_->fieldDef(f).name);
    auto* menu = new QMenu(this);
    menu->setObjectName(u"header_menu"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (c && c->grouping && !gridMode_) {
        const QString field = c->field;
        menu->addAction(tr("Group by this column"), this, [this, field] { groupBy(field); });
    }
    if (!groupField_.isEmpty())
        menu->addAction(tr("Ungroup"), this, [this] { clearGrouping(); });
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    menu->popup(header_->viewport()->mapToGlobal(pos));
}

// ---------------------------------------------------------------- column filter lists

QMenu* GridTableView::columnFilterMenu() const
{
    return filterMenu_;
}

bool GridTableView::columnFilterButtonShown(int sourceColumn) const
{
    const int f = model_ ? model_->fieldOfColumn(sourceColumn) : -1;
    const Column* c = f < 0 ? nullptr : column(ds_->fieldDef(f).name);
    return c && c->filterList && !gridMode_;
}

// A column counts as filtered when the field has any condition, whether from the filter band or
// the list.
bool GridTableView::columnFiltered(int sourceColumn) const
{
    const int f = model_ ? model_->fieldOfColumn(sourceColumn) : -1;
    return f >= 0 && conditions_.contains(ds_->fieldDef(f).name.toLower());
}

// Gives distinct non-empty texts over all dataset rows, filtered or not. For duplicates that
// differ only in case, the first spelling is kept. Two numbers compare as numbers and anything
// else as text, case ignored; example: "10", "9", "b", "A" sort as 9, 10 and A, b.
QStringList GridTableView::columnFilterValues(const QString& field) const
{
    const int src = sourceColumn(field);
    if (src < 0)
        return {};
    QSet<QString> seen;
    QStringList out;
    for (int r = 0; r < model_->rowCount(); ++r) {
        const QString t = GridFilterProxy::cellText(model_->index(r, src));
        if (!t.isEmpty() && !seen.contains(t.toLower())) {
            seen.insert(t.toLower());
            out << t;
        }
    }
    std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) {
        bool na = false, nb = false;
        const double x = a.toDouble(&na), y = b.toDouble(&nb);
        return na && nb ? x < y : a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return out;
}

// Only one list is open at a time. Choosing a value sets the exact condition "=value", (All)
// clears it, and the item ticked is the current exact condition. The list drops from the filter
// button's corner that suits the layout direction.
void GridTableView::showColumnFilter(const QString& field)
{
    const int src = sourceColumn(field);
    if (src < 0 || !columnFilterButtonShown(src))
        return;
    if (filterMenu_)
        filterMenu_->close();
    auto* menu = new QMenu(this);
    menu->setObjectName(u"column_filter"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const Column* c = column(field);
    const QString name = c ? c->field : field;
    menu->addAction(tr("(All)"), this, [this, name] { setFilterCondition(name, QString()); });
    menu->addSeparator();
    const QString current = filterCondition(name);
    for (const QString& v : columnFilterValues(name)) {
        QAction* a = menu->addAction(v, this, [this, name, v] { setFilterCondition(name, u'=' + v); });
        a->setCheckable(true);
        a->setChecked(current.compare(u'=' + v, Qt::CaseInsensitive) == 0);
    }
    filterMenu_ = menu;
    const QRect b = header_->filterButtonRect(src);
    const QPoint at = b.isValid() ? (isRightToLeft() ? b.bottomRight() : b.bottomLeft()) : QPoint();
    menu->popup(header_->viewport()->mapToGlobal(at));
}

// ---------------------------------------------------------------- rows as shown

int GridTableView::shownRowCount() const
{
    return proxy_->rowCount();
}

int GridTableView::sourceRowOf(int shownRow) const
{
    // An out-of-range shown row gives an invalid index and so -1.
    return proxy_->mapToSource(proxy_->index(shownRow, 0)).row();
}

QVariant GridTableView::shownValue(int shownRow, const QString& field) const
{
    if (!ds_)
        return {};
    const int f = ds_->fieldIndex(field);
    const QVariant v = ds_->valueAt(sourceRowOf(shownRow), f);
    // Values of secret fields are given as field_value::secretText of the value, never as the
    // value itself.
    return f >= 0 && ds_->fieldDef(f).secret ? QVariant(field_value::secretText(v)) : v;
}

// ---------------------------------------------------------------- layout files

void GridTableView::storeLayout(IniFile& ini) const
{
    // The view section holds sort, grid mode and grouping. Each column gets its own section with
    // its place in columns_ as position, plus the kind and format of each of its three summaries.
    ini.setValue(u"view"_s, u"sort_field"_s, sortField_);
    ini.setValue(u"view"_s, u"sort_order"_s, sortOrder_ == Qt::DescendingOrder ? u"desc"_s : u"asc"_s);
    ini.setValue(u"view"_s, u"grid_mode"_s, boolText(gridMode_));
    ini.setValue(u"view"_s, u"group_field"_s, groupField_);
    int position = 0;
    for (const Column& c : columns_) {
        const QString s = kColumnPrefix + c.field;
        ini.setValue(s, u"position"_s, QString::number(position++));
        ini.setValue(s, u"visible"_s, boolText(c.visible));
        ini.setValue(s, u"width"_s, QString::number(c.width));
        const std::pair<QString, const Summary*> summaries[] = {
            {u"footer"_s, &c.footer}, {u"group"_s, &c.group}, {u"group_footer"_s, &c.groupFooter}};
        for (const auto& [name, sum] : summaries) {
            ini.setValue(s, name + u"_kind"_s, kindName(sum->kind));
            ini.setValue(s, name + u"_format"_s, sum->format);
        }
    }
}

// Reads each "column.<field>" section, any case, starting from the column's current settings so
// absent keys keep them. Columns are ordered by position; the first of any duplicate names is
// kept, and columns the file does not name follow. Sort, grouping and any filter section are
// restored after.
void GridTableView::restoreLayout(const IniFile& ini)
{
    struct Stored {
        int position;
        Column column;
    };
    QList<Stored> stored;
    for (const QString& s : ini.sections()) {
        if (!s.startsWith(kColumnPrefix, Qt::CaseInsensitive) || s.size() == kColumnPrefix.size())
            continue;
        const QString field = s.mid(kColumnPrefix.size());
        Column c = column(field) ? *column(field) : newColumn(field);
        c.field = field;
        c.visible = boolOf(ini.value(s, u"visible"_s), c.visible);
        bool ok = false;
        const int w = ini.value(s, u"width"_s).toInt(&ok);
        if (ok && w >= 0)
            c.width = w;
        const std::pair<QString, Summary*> summaries[] = {
            {u"footer"_s, &c.footer}, {u"group"_s, &c.group}, {u"group_footer"_s, &c.groupFooter}};
        for (const auto& [name, sum] : summaries) {
            if (ini.contains(s, name + u"_kind"_s))
                sum->kind = kindOf(ini.value(s, name + u"_kind"_s));
            if (ini.contains(s, name + u"_format"_s))
                sum->format = ini.value(s, name + u"_format"_s);
        }
        const int pos = ini.value(s, u"position"_s).toInt(&ok);
        // A missing or unreadable position falls back to the count read so far, and the stable
        // sort keeps file order between equal positions.
        stored.append(Stored{ok ? pos : int(stored.size()), c});
    }
    std::stable_sort(stored.begin(), stored.end(), [](const Stored& a, const Stored& b) { return a.position < b.position; });
    QList<Column> next;
    QSet<QString> named;
    for (const Stored& s : std::as_const(stored)) {
        if (named.contains(s.column.field.toLower()))
            continue;
        named.insert(s.column.field.toLower());
        next.append(s.column);
    }
    // Columns of the view that the file does not name stay as they are, after the named ones.
    for (const Column& c : std::as_const(columns_))
        if (!named.contains(c.field.toLower()))
            next.append(c);
    columns_ = next;
    applyReadOnly();
    // A missing sort_field keeps the current one. A sort_order other than "desc", or none, gives
    // ascending.
    sortField_ = ini.value(u"view"_s, u"sort_field"_s, sortField_);
    sortOrder_ = ini.value(u"view"_s, u"sort_order"_s).compare(u"desc"_s, Qt::CaseInsensitive) == 0
                     ? Qt::DescendingOrder
                     : Qt::AscendingOrder;
    applyColumns();
    filterBand_->rebuild();
    // Grouping changes only when the key is present. An empty value ungroups, since an empty field
    // has no source column.
    if (ini.contains(u"view"_s, u"group_field"_s))
        groupBy(ini.value(u"view"_s, u"group_field"_s));
    if (ini.hasSection(u"filter"_s))
        restoreFilter(ini);
    applySort();
    invalidateFooter();
}

void GridTableView::storeFilter(IniFile& ini) const
{
    const QHash<QString, QString> c = filterConditions();
    QStringList fields = c.keys();
    // Fields are sorted, ignoring case, so the written section has a stable order.
    fields.sort(Qt::CaseInsensitive);
    for (const QString& f : fields)
        ini.setValue(u"filter"_s, f, c.value(f));
}

void GridTableView::restoreFilter(const IniFile& ini)
{
    // All old conditions and their band texts are cleared first, so the file replaces the filter
    // rather than adding to it. Empty values in the file are skipped.
    const QStringList old = conditions_.keys();
    conditions_.clear();
    for (const QString& f : old)
        filterBand_->setText(f, QString());
    for (const QString& f : ini.keys(u"filter"_s)) {
        const QString v = ini.value(u"filter"_s, f);
        if (v.isEmpty())
            continue;
        conditions_.insert(f.toLower(), v);
        filterBand_->setText(f, v);
    }
    applyFilter();
}
