#pragma once
// What a window declares of a grid column: its kind of editor, whether it takes edits in
// place, its header hint and its display format. A grid view turns a list of these into its
// designed columns (in this order), its editable columns and the cells' editors, so windows
// only name their columns.
#include <QKeySequence>
#include <QString>

#include <functional>

struct GridColumn {
    enum class Kind {
        Text,     // the dataset's own editor
        Lookup,   // a drop-down list of the lookup field's source rows; the choice sets its key
        Check,    // a check box
        Ellipsis, // a text editor with an ellipsis button that runs the column's handler
        Mask,     // a text editor with an edit mask
    };

    QString field;
    Kind kind = Kind::Text;
    bool editable = false;
    QString hint;    // the header's tool tip
    QString caption; // the header's caption; empty: the field's display label
    QString mask;    // Mask: the editor's input mask
    QString format;  // display format of numbers (see display_format); empty: as the field shows
    std::function<void()> onButton;
    // The common look of the column's editor (the form styling sets it): the alignment of the
    // cells' and the editor's text (0: as the field shows it), the keys that empty the editor
    // and press its button, and the classic editor kind where `kind` does not say it.
    Qt::Alignment alignment{};
    QKeySequence clearKey, clickKey;
    QString editorKind;

    explicit GridColumn(QString f) : field(std::move(f)) {}

    GridColumn& edit(bool on = true)
    {
        editable = on;
        return *this;
    }
    GridColumn& lookup()
    {
        kind = Kind::Lookup;
        return *this;
    }
    GridColumn& check()
    {
        kind = Kind::Check;
        return *this;
    }
    GridColumn& ellipsis(std::function<void()> handler)
    {
        kind = Kind::Ellipsis;
        onButton = std::move(handler);
        return *this;
    }
    GridColumn& masked(const QString& inputMask)
    {
        kind = Kind::Mask;
        mask = inputMask;
        return *this;
    }
    GridColumn& withHint(const QString& text)
    {
        hint = text;
        return *this;
    }
    GridColumn& withCaption(const QString& text)
    {
        caption = text;
        return *this;
    }
    GridColumn& withEditorKind(const QString& k)
    {
        editorKind = k;
        return *this;
    }
    GridColumn& displayFormat(const QString& f)
    {
        format = f;
        return *this;
    }
};
