#pragma once
// The styling of the items of data grids (grid columns, layout-view items, pivot-grid fields
// and tree-list columns): each item's own alignments, then its in-place editor's settings by
// the editor's kind, the class name of the classic editor properties ("TcxTextEditProperties",
// ...). The rule is a table over item kind and editor kind; the program's grid view and tree
// views receive what they can show of it.
#include "dormant_services/styling_values.h"

#include <functional>

class GridTableView;
class QTreeView;

namespace editor_styling {

enum class ItemKind { GridColumn,
                      LayoutViewItem,
                      PivotGridField,
                      TreeListColumn };

struct Item {
    ItemKind kind = ItemKind::GridColumn;
    QString editorKind; // empty: the item has no editor properties of its own
    QString caption;    // as the grid shows it
    // A lookup editor's list: its number of columns and the column that shows the text.
    int listColumns = 0;
    int listFieldIndex = -1;
};

struct ItemSettings {
    StyleSettings item;   // the item's own settings ("Options.Sorting" for an option)
    StyleSettings editor; // the editor's
};

// What the rule gives the item. `searchLookup` reads the registry value "search_lookup" and is
// asked once for a lookup editor, for no other.
ItemSettings styleItem(const Item& item, const StylingValues& v, const std::function<QString()>& searchLookup);

// The search switch of lookup editors from the registry value "search_lookup" (blank counts as
// "1"): exactly "1" turns on incremental filtering with highlighting and a contains match.
void searchSwitch(const QString& searchLookup, StyleSettings& editor);

// The classic editor kind of a grid column as the view declares it; empty for a column the
// view leaves to the dataset's own editor.
QString editorKindOf(const GridTableView* view, const QString& field);

// Styles every column of the view as a grid column, and shows the settings the view has:
// caption, footer and cell alignment, width, sizing, moving, sorting, grouping, group footers,
// the filter list, the display format and the editor's clear and click keys.
void styleGridColumns(GridTableView* view, const StylingValues& v, const std::function<QString()>& searchLookup);

// Styles every column of a tree list: its captions take the text alignment.
void styleTreeColumns(QTreeView* tree, const StylingValues& v);

} // namespace editor_styling
