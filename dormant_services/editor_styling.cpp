/*
 * Derives settings for a data-grid item and its in-place editor from the shared styling values,
 * then pushes what fits onto the program's grid and tree views. styleItem is the table itself: it
 * writes the item's own alignments, then branches on the editor kind to fill the editor settings.
 * It calls actionColumn for button editors and lookupList, and through it searchSwitch, for lookup
 * editors. styleGridColumns builds an Item for each view column, with editorKindOf supplying the
 * kind, runs styleItem and copies the results onto the column and its declaration.
 * styleTreeColumns does the same for a tree header's caption alignment.
 */
#include "dormant_services/editor_styling.h"

#include "foundation/core/text_rules.h"
#include "foundation/data_grid.h"

#include <QHeaderView>
#include <QTreeView>

using namespace Qt::StringLiterals;

namespace editor_styling {

namespace {

// True for the two item kinds that share the grid-style rules: UseLeftAlignmentOnEditing on popup
// and mask editors, the text alignment on mask and check-box editors, and
// UseDisplayFormatWhenEditing on calc editors.
bool gridOrLayout(ItemKind k)
{
    return k == ItemKind::GridColumn || k == ItemKind::LayoutViewItem;
}

// Writes each option as "Options.<name>" = false; styleGridColumns reads them back with true as
// the default, so only the options named here count as switched off.
void turnOff(StyleSettings& s, std::initializer_list<const char*> options)
{
    for (const char* o : options)
        s.insert(u"Options."_s + QLatin1StringView(o), false);
}

// An action column ("#", exactly) with a button editor: narrow and left out of filtering,
// grouping, sizing, moving, sorting and searching, as far as the item kind has them.
void actionColumn(const Item& it, StyleSettings& s)
{
    // Only a caption of exactly "#" counts; styleItem calls this only for button editors, and the
    // settings go to the item, not to the editor.
    if (it.caption != u"#"_s)
        return;
    // A layout-view item keeps its width; the other three kinds are narrowed to 20.
    switch (it.kind) {
    case ItemKind::GridColumn:
        s.insert(u"Width"_s, 20);
        turnOff(s, {"Filtering", "FilteringFilteredItemsList", "FilteringMRUItemsList", "FilteringPopup",
                    "FilteringPopupMultiSelect", "GroupFooters", "Grouping", "HorzSizing", "IgnoreTimeForFiltering",
                    "IncSearch", "Moving", "Sorting"});
        break;
    case ItemKind::LayoutViewItem:
        turnOff(s, {"Filtering", "FilteringFilteredItemsList", "FilteringMRUItemsList", "FilteringPopup",
                    "FilteringPopupMultiSelect", "IgnoreTimeForFiltering", "IncSearch"});
        break;
    case ItemKind::PivotGridField:
        s.insert(u"Width"_s, 20);
        turnOff(s, {"Filtering", "Moving"});
        break;
    case ItemKind::TreeListColumn:
        s.insert(u"Width"_s, 20);
        turnOff(s, {"IncSearch", "Moving"});
        break;
    }
}

// The header alignment is added only when the list has columns, and the sort column only when its
// index falls inside the list: listColumns 1 with listFieldIndex 0 sorts by column 0, while the
// default -1 adds no sort.
void lookupList(const Item& it, const StylingValues& v, StyleSettings& e,
                const std::function<QString()>& searchLookup)
{
    if (it.listColumns > 0) {
        e.insert(u"ListColumns.HeaderAlignment"_s, alignmentValue(v.aliner));
        if (it.listFieldIndex >= 0 && it.listFieldIndex < it.listColumns)
            e.insert(u"ListColumns.SortOrderAscending"_s, it.listFieldIndex);
    }
    // With no function given, the switch sees an empty string, which searchSwitch treats as "1",
    // so incremental filtering is turned on.
    searchSwitch(searchLookup ? searchLookup() : QString(), e);
}

} // namespace

void searchSwitch(const QString& searchLookup, StyleSettings& e)
{
    // Only surrounding whitespace is ignored: " 1 " turns the switch on, while "0" or "yes"
    // returns with the editor settings untouched.
    QString search = text::trim(searchLookup);
    if (search.isEmpty())
        search = u"1"_s;
    if (search != u"1"_s)
        return;
    e.insert(u"IncrementalFiltering"_s, true);
    e.insert(u"IncrementalSearch"_s, true);
    e.insert(u"IncrementalFilteringOptions"_s, QStringList{u"ifoHighlightSearchText"_s, u"ifoUseContainsOperator"_s});
}

ItemSettings styleItem(const Item& it, const StylingValues& v, const std::function<QString()>& searchLookup)
{
    ItemSettings out;
    StyleSettings& i = out.item;
    StyleSettings& e = out.editor;
    const QVariant aliner = alignmentValue(v.aliner), left = alignmentValue(Qt::AlignLeft);
    const QVariant keyClear = QVariant::fromValue(v.deler), keyClick = QVariant::fromValue(v.cliker);
    // Grid columns take the text alignment on four header and footer settings, tree-list columns
    // on their caption; layout-view items and pivot-grid fields get no item alignment.
    if (it.kind == ItemKind::GridColumn)
        for (const QString& n : {u"FooterAlignmentHorz"_s, u"GroupSummaryAlignment"_s, u"HeaderAlignmentHorz"_s,
                                 u"HeaderGlyphAlignmentHorz"_s})
            i.insert(n, aliner);
    if (it.kind == ItemKind::TreeListColumn) {
        i.insert(u"Caption.AlignHorz"_s, aliner);
        i.insert(u"Caption.GlyphAlignHorz"_s, aliner);
    }

    const QString& k = it.editorKind;
    // Every branch except the label's goes through this helper, so ImmediatePost is written after
    // the branch's own settings, and a label editor never gets it.
    const auto common = [&](std::initializer_list<std::pair<QString, QVariant>> settings) {
        for (const auto& [name, value] : settings)
            e.insert(name, value);
        e.insert(u"ImmediatePost"_s, v.immpost);
    };
    if (k == u"TcxPopupEditProperties"_s) {
        common({{u"Alignment"_s, aliner}, {u"PopupSysPanelStyle"_s, true}, {u"PopupAlignment"_s, aliner}, {u"PopupSizeable"_s, true}});
        if (gridOrLayout(it.kind))
            e.insert(u"UseLeftAlignmentOnEditing"_s, v.leftjusti);
    } else if (k == u"TcxShellComboBoxProperties"_s) {
        common({{u"Alignment"_s, aliner}, {u"ClearKey"_s, keyClear}, {u"ClickKey"_s, keyClick}, {u"DropDownSizeable"_s, true}, {u"FastSearch"_s, true}, {u"PopupAlignment"_s, aliner}, {u"PopupSysPanelStyle"_s, true}, {u"UseLeftAlignmentOnEditing"_s, v.leftjusti}});
    } else if (k == u"TcxImageProperties"_s) {
        common({{u"ClearKey"_s, keyClear}, {u"Stretch"_s, true}, {u"Alignment"_s, aliner}, {u"ClickKey"_s, keyClick}});
    } else if (k == u"TcxButtonEditProperties"_s) {
        common({{u"Alignment"_s, aliner}, {u"ClickKey"_s, keyClick}, {u"ClearKey"_s, keyClear}, {u"UseDisplayFormatWhenEditing"_s, false}, {u"UseLeftAlignmentOnEditing"_s, v.leftjusti}});
        actionColumn(it, i);
    } else if (k == u"TcxMaskEditProperties"_s) {
        common({});
        if (gridOrLayout(it.kind)) {
            e.insert(u"Alignment"_s, aliner);
            e.insert(u"UseLeftAlignmentOnEditing"_s, v.leftjusti);
        } else {
            e.insert(u"Alignment"_s, left);
        }
    } else if (k == u"TcxMemoProperties"_s) {
        common({{u"Alignment"_s, aliner}, {u"ScrollBars"_s, u"ssVertical"_s}, {u"WordWrap"_s, true}, {u"UseLeftAlignmentOnEditing"_s, v.leftjusti}});
    } else if (k == u"TcxCalcEditProperties"_s) {
        common({{u"Alignment"_s, left}, {u"UseThousandSeparator"_s, true}});
        // Calc editors differ by kind. Only grid columns get the left editing alignment and popup
        // autosize. Every kind except tree-list columns gets the display and edit formats. Grid
        // columns and layout-view items keep the display format while editing.
        if (it.kind == ItemKind::GridColumn) {
            e.insert(u"UseLeftAlignmentOnEditing"_s, true);
            e.insert(u"PopupAutoSize"_s, true);
        }
        if (it.kind != ItemKind::TreeListColumn) {
            e.insert(u"DisplayFormat"_s, v.numberFormat);
            e.insert(u"EditFormat"_s, v.numberFormat);
        }
        if (gridOrLayout(it.kind))
            e.insert(u"UseDisplayFormatWhenEditing"_s, true);
    } else if (k == u"TcxTimeEditProperties"_s) {
        common({{u"Alignment"_s, left}, {u"Use24HourFormat"_s, true}});
    } else if (k == u"TcxTextEditProperties"_s) {
        common({{u"Alignment"_s, aliner}, {u"UseLeftAlignmentOnEditing"_s, false}});
        if (it.kind == ItemKind::GridColumn)
            i.insert(u"FilterRowOperator"_s, u"foContains"_s);
    } else if (k == u"TcxComboBoxProperties"_s) {
        // A combo-box editor is styled only on a grid column; the other kinds get no editor
        // settings for it, not even ImmediatePost.
        if (it.kind == ItemKind::GridColumn)
            common({{u"Alignment"_s, aliner}, {u"UseLeftAlignmentOnEditing"_s, false}, {u"DropDownSizeable"_s, true}, {u"PopupSysPanelStyle"_s, true}, {u"PopupAlignment"_s, aliner}, {u"ImmediateDropDownWhenActivated"_s, v.loockup_open}, {u"ClearKey"_s, keyClear}});
    } else if (k == u"TcxLookupComboBoxProperties"_s) {
        common({{u"Alignment"_s, aliner}, {u"UseLeftAlignmentOnEditing"_s, false}, {u"DropDownSizeable"_s, true}, {u"ListOptions.SyncMode"_s, true}, {u"PopupSysPanelStyle"_s, true}, {u"PopupAlignment"_s, aliner}, {u"ImmediateDropDownWhenActivated"_s, v.loockup_open}, {u"ClearKey"_s, keyClear}});
        lookupList(it, v, e, searchLookup);
    } else if (k == u"TcxLabelProperties"_s) {
        e.insert(u"Alignment"_s, aliner);
        e.insert(u"WordWrap"_s, true);
    } else if (k == u"TcxCheckBoxProperties"_s) {
        common({{u"ValueUnchecked"_s, false}, {u"Alignment"_s, gridOrLayout(it.kind) ? aliner : left}});
    } else if (k == u"TcxCurrencyEditProperties"_s) {
        common({{u"Alignment"_s, left}, {u"UseThousandSeparator"_s, true}, {u"UseLeftAlignmentOnEditing"_s, true}, {u"DisplayFormat"_s, v.numberFormat}, {u"DecimalPlaces"_s, v.decimal_palace}, {u"UseDisplayFormatWhenEditing"_s, true}});
        // Layout-view items get the display format but no edit format.
        if (it.kind != ItemKind::LayoutViewItem)
            e.insert(u"EditFormat"_s, v.numberFormat);
    } else if (k == u"TcxSpinEditProperties"_s) {
        common({{u"Alignment"_s, left}});
    } else if (k == u"TcxBlobEditProperties"_s) {
        common({{u"MemoWordWrap"_s, true}, {u"PopupSizeable"_s, true}, {u"ClickKey"_s, keyClick}, {u"MemoScrollBars"_s, u"ssVertical"_s}});
    } else if (k == u"TcxColorComboBoxProperties"_s) {
        common({{u"Alignment"_s, aliner}, {u"DropDownSizeable"_s, true}, {u"AllowSelectColor"_s, true}, {u"PopupAlignment"_s, aliner}, {u"ColorBoxAlign"_s, u"cbaRight"_s}});
        if (it.kind == ItemKind::TreeListColumn)
            e.insert(u"ImmediateDropDownWhenActivated"_s, v.loockup_open);
    }
    // An unknown editor kind leaves the editor settings empty, which styleGridColumns takes as
    // nothing to copy onto the declaration.
    return out;
}

QString editorKindOf(const GridTableView* view, const QString& field)
{
    // The view must be non-null; a field the view has not declared gives an empty kind.
    const GridColumn* c = view->declaration(field);
    if (!c)
        return {};
    // A kind set on the declaration wins over the one derived from the column's kind, and a column
    // kind the switch does not name gives an empty kind.
    if (!c->editorKind.isEmpty())
        return c->editorKind;
    switch (c->kind) {
    case GridColumn::Kind::Text: return u"TcxTextEditProperties"_s;
    case GridColumn::Kind::Lookup: return u"TcxLookupComboBoxProperties"_s;
    case GridColumn::Kind::Check: return u"TcxCheckBoxProperties"_s;
    case GridColumn::Kind::Ellipsis: return u"TcxButtonEditProperties"_s;
    case GridColumn::Kind::Mask: return u"TcxMaskEditProperties"_s;
    }
    return {};
}

namespace {

// A setting's alignment as the widgets take it: visual, whatever their direction.
Qt::Alignment visual(const QVariant& a)
{
    // An absent setting gives an empty alignment, without AlignAbsolute added.
    return a.isValid() ? Qt::Alignment(a.toInt()) | Qt::AlignAbsolute : Qt::Alignment();
}

} // namespace

void styleGridColumns(GridTableView* view, const StylingValues& v, const std::function<QString()>& searchLookup)
{
    // A null view is ignored.
    if (!view)
        return;
    const QList<GridTableView::Column> columns = view->columns();
    for (const GridTableView::Column& col : columns) {
        // The Item keeps its default kind, GridColumn, so every column gets the header and footer
        // alignments and the grid-column branches of the rule.
        Item it;
        it.editorKind = editorKindOf(view, col.field);
        it.caption = view->columnCaption(col.field);
        // A lookup column lists one column, the looked-up text.
        if (it.editorKind == u"TcxLookupComboBoxProperties"_s) {
            it.listColumns = 1;
            it.listFieldIndex = 0;
        }
        const ItemSettings s = styleItem(it, v, searchLookup);
        GridTableView::Column* c = view->column(col.field);
        c->headerAlignment = visual(s.item.value(u"HeaderAlignmentHorz"_s));
        c->footerAlignment = visual(s.item.value(u"FooterAlignmentHorz"_s));
        // Only the "#" button column carries a width (20), so other columns keep theirs.
        if (s.item.contains(u"Width"_s))
            c->width = s.item.value(u"Width"_s).toInt();
        // An option the rule did not mention reads as true and is never counted off; a column is
        // only ever switched off here, never back on.
        const auto off = [&s](const QString& option) { return !s.item.value(u"Options."_s + option, true).toBool(); };
        if (off(u"Sorting"_s))
            c->sorting = false;
        if (off(u"Grouping"_s))
            c->grouping = false;
        if (off(u"FilteringPopup"_s))
            c->filterList = false;
        if (off(u"HorzSizing"_s))
            c->sizing = false;
        if (off(u"Moving"_s))
            c->moving = false;
        if (off(u"GroupFooters"_s))
            c->groupFooters = false;
        // The rest of the rule has nothing to turn in this view: it never searches by typing
        // (IncSearch), its filter lists keep no recent values (FilteringMRUItemsList), and its
        // filter row seeks what is typed anywhere in the cell, the contains operator.
        if (const GridColumn* d = view->declaration(col.field); d && !s.editor.isEmpty()) {
            // The declaration is copied, changed and declared again, and only for a declared
            // column whose editor received settings.
            GridColumn styled = *d;
            if (s.editor.contains(u"Alignment"_s))
                styled.alignment = visual(s.editor.value(u"Alignment"_s));
            if (s.editor.contains(u"DisplayFormat"_s))
                styled.format = s.editor.value(u"DisplayFormat"_s).toString();
            // Both keys are written whether or not the rule set them: a kind without them, such as
            // a text or mask editor, gets empty key sequences, which replace any earlier ones.
            styled.clearKey = s.editor.value(u"ClearKey"_s).value<QKeySequence>();
            styled.clickKey = s.editor.value(u"ClickKey"_s).value<QKeySequence>();
            view->declareColumn(styled);
        }
    }
    // Runs once, after every column and declaration has been updated.
    view->applyColumnLook();
    view->refreshFooter();
}

void styleTreeColumns(QTreeView* tree, const StylingValues& v)
{
    if (!tree || !tree->header())
        return;
    Item column;
    column.kind = ItemKind::TreeListColumn;
    // A tree-list column with no editor kind receives only the item alignments, and no lookup
    // branch runs, so the empty search function is never called.
    const ItemSettings s = styleItem(column, v, {});
    // The caption alignment is always present for this kind; vertical centring is added to it.
    tree->header()->setDefaultAlignment(visual(s.item.value(u"Caption.AlignHorz"_s)) | Qt::AlignVCenter);
}

} // namespace editor_styling
