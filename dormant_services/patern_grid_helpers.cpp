// Tpatern: grid helpers over the shared grid view: column services, the query reduced to
// the fields shown, sorting on the server, the filter as SQL, the filter row, focus moves and
// column widths.
#include "foundation/upatern.h"

#include "foundation/core/text_rules.h"
#include "foundation/data_grid.h"
#include "foundation/dataset_model.h"
#include "foundation/dataset_sql.h"
#include "foundation/grid_cell_view.h"
#include "foundation/grid_filter_proxy.h"

#include <QApplication>
#include <QHeaderView>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTreeView>

using namespace Qt::StringLiterals;

namespace {

// A field's column in statement text: bare when it is a plain lower-case name, otherwise
// quoted as an identifier. Only the dataset's own field names come here.
QString columnSql(const QString& name)
{
    static const QRegularExpression plain(u"^[a-z_][a-z0-9_]*$"_s);
    return plain.match(name).hasMatch() ? name : dataset_sql::quotedIdentifier(name);
}

// A text for LIKE that matches only itself: the pattern's own characters escaped.
QString likeLiteral(const QString& v)
{
    QString out;
    for (QChar c : v) {
        if (c == u'\\' || c == u'%' || c == u'_')
            out += u'\\';
        out += c;
    }
    return out;
}

// The dataset field a column shows, -1 when the dataset has none.
int fieldOf(GridTableView* atv, const QString& field)
{
    Dataset* ds = atv ? atv->dataset() : nullptr;
    return ds ? ds->fieldIndex(field) : -1;
}

// The view's index of a source row and column.
QModelIndex cellAt(GridTableView* g, int proxyRow, int column)
{
    return g->proxy()->index(proxyRow, column);
}

} // namespace

bool Tpatern::cx_isadad(GridTableView* atv, const QString& acol)
{
    const int f = fieldOf(atv, acol);
    if (f < 0)
        return false;
    const FieldType t = atv->dataset()->fieldDef(f).type;
    return t == FieldType::Boolean || t == FieldType::Integer || t == FieldType::Float;
}

void Tpatern::cx_vis_col(GridTableView* atv, const QString& acol, bool aval)
{
    atv->setColumnVisible(acol, aval);
}

void Tpatern::gridcolumnact(GridTableView* atv, const QString& culomn, bool val_vis, bool /*val_cus*/,
                            const QString& cap, bool readonl)
{
    // The view has no column chooser: what the chooser would offer is what the header's menu
    // offers, every column of the dataset.
    atv->setColumnVisible(culomn, val_vis);
    if (const int f = fieldOf(atv, culomn); f >= 0) {
        atv->dataset()->fieldDef(f).label = cap;
        atv->cells()->horizontalHeader()->viewport()->update();
    }
    atv->setColumnReadOnly(culomn, readonl);
}

void Tpatern::cx_readonly_grid(GridTableView* atv)
{
    const QList<GridTableView::Column> columns = atv->columns();
    for (const auto& c : columns)
        atv->setColumnReadOnly(c.field, true);
}

QString Tpatern::cx_grid_field_vis_set(GridTableView* atv)
{
    Dataset* ds = atv->dataset();
    QString result;
    ds->close();
    ds->disableControls();
    const auto resume = qScopeGuard([ds] { ds->enableControls(); });
    QStringList names;
    const QList<GridTableView::Column> columns = atv->columns();
    for (const auto& c : columns) {
        const QString name = c.field.left(200).trimmed();
        Field f = ds->field(name); // a column whose field the query lacks fails here
        FieldDef& d = ds->fieldDef(f.index());
        names << d.name;
        const bool grouped = atv->groupField().compare(name, Qt::CaseInsensitive) == 0;
        if (!c.visible && !grouped) {
            if (d.kind == FieldKind::Data)
                d.kind = FieldKind::Calculated; // the server no longer supplies it
        }
        if (c.visible || name == u"id"_s || name.contains(u"_id"_s) || grouped) {
            if (d.kind == FieldKind::Calculated)
                d.kind = FieldKind::Data;
            result = d.name + u',' + result;
        }
    }
    for (int i = 0; i < ds->fieldCount(); ++i) {
        const FieldDef& d = ds->fieldDef(i);
        if (d.kind == FieldKind::Data && !names.contains(d.name))
            result = d.name + u',' + result;
    }
    if (result.endsWith(u','))
        result.chop(1);
    return result.isEmpty() ? u"0"_s : result;
}

QString Tpatern::cxgrid_sql_sort_param(GridTableView* atv)
{
    const int f = fieldOf(atv, atv->sortField());
    if (atv->sortField().isEmpty() || f < 0 || atv->dataset()->fieldDef(f).kind != FieldKind::Data)
        return {};
    return u" order by "_s + columnSql(atv->dataset()->fieldDef(f).name) +
           (atv->sortOrder() == Qt::AscendingOrder ? u" asc "_s : u" desc "_s);
}

void Tpatern::cxgrid_dataset_sync_order(GridTableView* atv, Dataset* adata)
{
    QString s = adata->sql();
    const qsizetype p = s.toLower().indexOf(u"from"_s);
    if (p >= 0) {
        const QString sort = cxgrid_sql_sort_param(atv);
        const qsizetype q = s.toLower().indexOf(u" order by"_s);
        s = q < 0 ? s + sort : s.left(q) + sort;
        // The select list becomes every column, from the blank before "from" on.
        s = u"select *  "_s + s.mid(qMax(qsizetype(0), p - 1), 15000);
    }
    adata->close();
    for (int i = 0; i < adata->fieldCount(); ++i)
        if (adata->fieldDef(i).kind == FieldKind::Calculated)
            adata->fieldDef(i).kind = FieldKind::Data;
    activedataset(adata, s, false, adata->params());
}

QString Tpatern::cxgrid_sql_param(GridTableView* atv, QVariantList* params)
{
    Dataset* ds = atv->dataset();
    if (!ds)
        return {};
    QStringList parts;
    const QHash<QString, QString> conditions = atv->filterConditions();
    // In the order of the view's columns, so the text is the same for the same filter.
    QStringList fields;
    for (const auto& c : atv->columns())
        if (conditions.contains(c.field))
            fields << c.field;
    for (auto it = conditions.begin(); it != conditions.end(); ++it)
        if (!fields.contains(it.key()))
            fields << it.key();
    for (const QString& field : std::as_const(fields)) {
        const int f = ds->fieldIndex(field);
        // Lookup and calculated fields have no column on the server.
        if (f < 0 || ds->fieldDef(f).kind != FieldKind::Data)
            continue;
        const QString col = u"cast("_s + columnSql(ds->fieldDef(f).name) + u" as text)"_s;
        QString v = conditions.value(field);
        if (v.startsWith(u'=')) {
            parts << u"lower("_s + col + u") = lower(?)"_s;
            *params << v.mid(1);
        } else {
            parts << col + u" ilike ?"_s;
            *params << QString(u'%' + likeLiteral(v) + u'%');
        }
    }
    return parts.isEmpty() ? QString() : u" and "_s + parts.join(u" and "_s);
}

void Tpatern::cxfilterrow(QWidget* af, bool show)
{
    const bool findPanel = show && text::toSwitch(regread(reg_addr, u"ch_find_panel"_s));
    for (GridTableView* g : af->findChildren<GridTableView*>()) {
        g->setFilterRowVisible(show);
        g->setFindPanelVisible(findPanel);
        g->cells()->setFocus(Qt::OtherFocusReason);
        if (show)
            g->focusFilterRow();
    }
}

void Tpatern::cxfilterrowadder(GridTableView* atv)
{
    if (!atv->filterRowVisible())
        return;
    Dataset* ds = atv->dataset();
    atv->cells()->setFocus(Qt::OtherFocusReason);
    checkreadonly(*ds);
    if (!ds->editing())
        ds->insert();
    const QList<GridTableView::Column> columns = atv->columns();
    for (const auto& c : columns) {
        Field f = ds->field(c.field);
        QString v = atv->filterCondition(c.field);
        if (v.startsWith(u'='))
            v.remove(0, 1); // a value chosen from the column's list
        v.remove(u'%');
        const FieldDef& d = f.def();
        if (v.isEmpty() || d.readOnly)
            continue;
        if (d.kind == FieldKind::Data) {
            f.setAsString(v);
        } else if (d.kind == FieldKind::Lookup && d.lookupDataset) {
            Dataset* src = d.lookupDataset;
            if (src->locate(d.lookupKey, v, Dataset::LocateOption::CaseInsensitive))
                ds->field(d.keyField).setValue(src->field(d.lookupKey).value());
        }
    }
}

void Tpatern::serarchertype(GridTableView* atv)
{
    const QString s = regread(reg_addr, u"search"_s);
    if (s.isEmpty() || s == u"0"_s)
        atv->setFilterApply(GridTableView::FilterApply::Immediately);
    else if (s == u"1"_s)
        atv->setFilterApply(GridTableView::FilterApply::Delayed);
    else if (s == u"2"_s)
        atv->setFilterApply(GridTableView::FilterApply::OnLeave);
}

bool Tpatern::IsGridFocused()
{
    QWidget* w = QApplication::focusWidget();
    if (!w)
        return false;
    if (qobject_cast<GridCellView*>(w))
        return true;
    // An editor of a cell sits on the grid's viewport; the focus may lie inside it.
    for (QWidget* e = w; e && e->parentWidget(); e = e->parentWidget())
        if (QWidget* vp = e->parentWidget(); vp->parentWidget() && qobject_cast<GridCellView*>(vp->parentWidget()) &&
                                             static_cast<GridCellView*>(vp->parentWidget())->viewport() == vp)
            return true;
    return false;
}

int Tpatern::cx_last_vis_col(GridTableView* atv)
{
    const QList<GridTableView::Column>& columns = atv->columns();
    for (int i = 1; i < columns.size(); ++i)
        if (columns[i].visible && atv->sourceColumn(columns[i].field) >= 0)
            return i;
    return -1;
}

void Tpatern::cxcopyatb(GridTableView* at, GridTableView* bt)
{
    bt->setGridMode(at->gridMode());
}

void Tpatern::cxlastfieldset(GridTableView* atv)
{
    // The grids have no group-by box (a column's header menu groups by it), so the focused
    // column always takes the room: in the grouped rows while they are shown, else in the table.
    const bool grouped = !atv->groupField().isEmpty();
    GridCellView* cells = atv->cells();
    const QModelIndex current = grouped ? atv->groupView()->currentIndex() : cells->currentIndex();
    const QList<int> shown = cells->visibleColumnsInVisualOrder();
    if (!current.isValid() || shown.isEmpty())
        return;
    QHeaderView* h = atv->shownHeader();
    int sum = 0;
    for (int c : shown)
        sum += h->sectionSize(c);
    const int indicator = !grouped && cells->verticalHeader()->isVisible() ? cells->verticalHeader()->width() : 0;
    const int room = atv->width() - indicator - 20;
    if (sum >= room)
        return;
    const int width = h->sectionSize(current.column()) + room - sum;
    // The table keeps the width, so the rows show it again when the grouping ends.
    cells->horizontalHeader()->resizeSection(current.column(), width);
    h->resizeSection(current.column(), width);
}

void Tpatern::cxfocuseprev(GridTableView* atv)
{
    GridCellView* cells = atv->cells();
    const QModelIndex current = cells->currentIndex();
    const QList<int> shown = cells->visibleColumnsInVisualOrder();
    if (!cells->hasFocus() || !current.isValid() || shown.isEmpty())
        return;
    if (current.column() == shown.last()) {
        cells->setCurrentIndex(cellAt(atv, current.row(), shown.first()));
        return;
    }
    // The program's next-cell move, kept in the row.
    const QModelIndex next = cells->nextCell(current, true);
    cells->setCurrentIndex(next.row() == current.row() ? next : cellAt(atv, current.row(), shown.last()));
}

void Tpatern::cxfocusedfirst(GridTableView* cxg)
{
    GridCellView* cells = cxg->cells();
    const QList<int> shown = cells->visibleColumnsInVisualOrder();
    const QModelIndex current = cells->currentIndex();
    if (!shown.isEmpty() && current.isValid())
        cells->setCurrentIndex(cellAt(cxg, current.row(), shown.first()));
}

void Tpatern::cxfocusedlast(GridTableView* cxg)
{
    GridCellView* cells = cxg->cells();
    const QList<int> shown = cells->visibleColumnsInVisualOrder();
    const QModelIndex current = cells->currentIndex();
    if (!cells->hasFocus() || shown.isEmpty() || !current.isValid())
        return;
    cells->setCurrentIndex(cellAt(cxg, current.row(), shown.last()));
    cxg->selectFocusedRow();
}

void Tpatern::cxexpand(GridTableView* ag)
{
    ag->groupView()->expandAll();
}

void Tpatern::cxcollapse(GridTableView* ag)
{
    ag->groupView()->collapseAll();
}

void Tpatern::cxfilterclear(GridTableView* atableview)
{
    atableview->setFindText(QString());
}
