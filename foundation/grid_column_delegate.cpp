#include "foundation/grid_column_delegate.h"

#include "foundation/data_grid.h"
#include "foundation/dataset.h"
#include "foundation/editor_keys.h"
#include "foundation/field_value.h"
#include "foundation/grid_columns.h"
#include "foundation/grid_lookup_box.h"
#include "foundation/guard.h"
#include "foundation/core/errors.h"

#include <QComboBox>
#include <QRegularExpression>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPointer>
#include <QScopeGuard>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// The lookup definition behind a cell, null when its field is no lookup field.
const FieldDef* lookupDef(const GridTableView* grid, const QModelIndex& index)
{
    const Dataset* ds = grid->dataset();
    const int f = ds ? grid->fieldIndexAt(index) : -1;
    if (f < 0)
        return nullptr;
    const FieldDef& def = ds->fieldDef(f);
    return def.kind == FieldKind::Lookup && def.lookupDataset ? &def : nullptr;
}

// An ellipsis editor whose button's handler is running, and one closed meanwhile.
constexpr char kHandling[] = "ellipsis_handling";
constexpr char kClosed[] = "ellipsis_closed";

QWidget* ellipsisEditor(QWidget* parent, const std::function<void()>& handler, const GridColumnDelegate* delegate)
{
    auto* editor = new QWidget(parent);
    editor->setAutoFillBackground(true);
    auto* lay = new QHBoxLayout(editor);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    auto* text = new QLineEdit(editor);
    text->setObjectName(u"cell_text"_s);
    text->setFrame(false);
    auto* button = new QToolButton(editor);
    button->setObjectName(u"cell_button"_s);
    button->setText(u"…"_s);
    lay->addWidget(text, 1);
    lay->addWidget(button);
    editor->setFocusProxy(text);
    // The typed text reaches the row before the handler reads it. The editor closes first, but
    // lives until the handler returns: a handler that waits on an answer runs an event loop,
    // and the button must outlive its own click.
    QObject::connect(button, &QToolButton::clicked, editor, [delegate, editor, handler] {
        editor->setProperty(kHandling, true);
        emit const_cast<GridColumnDelegate*>(delegate)->commitData(editor);
        emit const_cast<GridColumnDelegate*>(delegate)->closeEditor(editor, QAbstractItemDelegate::NoHint);
        const QPointer<QWidget> alive(editor);
        if (handler)
            guard(handler);
        if (!alive)
            return;
        editor->setProperty(kHandling, false);
        if (editor->property(kClosed).toBool())
            editor->deleteLater();
    });
    return editor;
}

// The column's alignment and keys on a new cell editor.
QWidget* dressed(QWidget* editor, const GridColumn* c)
{
    if (!editor || !c)
        return editor;
    if (c->alignment) {
        QLineEdit* line = editor->findChild<QLineEdit*>(u"cell_text"_s);
        if (!line)
            line = qobject_cast<QLineEdit*>(editor);
        if (line)
            line->setAlignment(c->alignment | Qt::AlignVCenter);
    }
    if (!c->clearKey.isEmpty() || !c->clickKey.isEmpty())
        editor_keys::install(editor, c->clearKey, c->clickKey);
    return editor;
}

} // namespace

GridColumnDelegate::GridColumnDelegate(GridTableView* grid) : QStyledItemDelegate(grid), grid_(grid)
{
    // Escape takes back what the editor wrote into the row.
    connect(this, &QAbstractItemDelegate::closeEditor, this, [this](QWidget* editor, EndEditHint hint) {
        if (hint == RevertModelCache)
            revertTyping(editor);
    });
}

void GridColumnDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
    if (editor && editor->property(kHandling).toBool()) {
        editor->setProperty(kClosed, true); // freed when its handler returns
        return;
    }
    QStyledItemDelegate::destroyEditor(editor, index);
}

QWidget* GridColumnDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const
{
    return dressed(plainEditor(parent, option, index), grid_->declarationAt(index));
}

QWidget* GridColumnDelegate::plainEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
    const GridColumn* c = grid_->declarationAt(index);
    if (!c || c->kind == GridColumn::Kind::Text || c->kind == GridColumn::Kind::Check) {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (editor)
            watchTyping(editor, index);
        return editor;
    }
    switch (c->kind) {
    case GridColumn::Kind::Lookup: {
        const FieldDef* def = lookupDef(grid_, index);
        if (!def)
            break;
        auto* box = new GridLookupBox(parent);
        box->setObjectName(u"cell_lookup"_s);
        box->setGridMode(grid_->gridMode());
        const Dataset* source = def->lookupDataset;
        const int key = source->fieldIndex(def->lookupKey), text = source->fieldIndex(def->lookupResult);
        if (source->active() && key >= 0 && text >= 0)
            for (int r = 0; r < source->recordCount(); ++r)
                box->addItem(field_value::toText(source->fieldDef(text), source->valueAt(r, text)), source->valueAt(r, key));
        // A choice from the list is the edit: it goes to the row at once.
        connect(box, &QComboBox::activated, this, [this, box] {
            emit const_cast<GridColumnDelegate*>(this)->commitData(box);
            emit const_cast<GridColumnDelegate*>(this)->closeEditor(box, QAbstractItemDelegate::NoHint);
        });
        return box;
    }
    case GridColumn::Kind::Ellipsis: {
        QWidget* editor = ellipsisEditor(parent, c->onButton, this);
        watchTyping(editor, index);
        return editor;
    }
    case GridColumn::Kind::Mask: {
        auto* e = new QLineEdit(parent);
        e->setObjectName(u"cell_mask"_s);
        e->setFrame(false);
        e->setInputMask(c->mask);
        watchTyping(e, index);
        return e;
    }
    case GridColumn::Kind::Text:
    case GridColumn::Kind::Check:
        break;
    }
    return QStyledItemDelegate::createEditor(parent, option, index);
}

void GridColumnDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // The row telling its views of the editor's own writing: the editor already shows it, and
    // setting its text again would move the caret or blank a half-typed mask.
    if (writing_ == editor)
        return;
    if (auto* box = qobject_cast<QComboBox*>(editor); box && editor->objectName() == u"cell_lookup"_s) {
        const FieldDef* def = lookupDef(grid_, index);
        const Dataset* ds = grid_->dataset();
        const QVariant key = def ? ds->valueAt(grid_->sourceRowOfCell(index), ds->fieldIndex(def->keyField)) : QVariant();
        int at = -1;
        for (int i = 0; i < box->count() && at < 0; ++i)
            if (!key.isNull() && box->itemData(i).toString() == key.toString())
                at = i;
        box->setCurrentIndex(at);
        return;
    }
    if (auto* text = editor->findChild<QLineEdit*>(u"cell_text"_s)) {
        text->setText(index.data(Qt::EditRole).toString());
        return;
    }
    if (auto* e = qobject_cast<QLineEdit*>(editor); e && editor->objectName() == u"cell_mask"_s) {
        e->setText(index.data(Qt::EditRole).toString());
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void GridColumnDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    // The cursor has left the editor's row (a refresh, a locate, another window): what was
    // typed is already in that row, and nothing goes to the row the cursor is on now.
    if (!onCurrentRow(index))
        return;
    if (auto* box = qobject_cast<QComboBox*>(editor); box && editor->objectName() == u"cell_lookup"_s) {
        const FieldDef* def = lookupDef(grid_, index);
        if (def && box->currentIndex() >= 0)
            grid_->setLookupKey(index, def->keyField, box->currentData());
        return;
    }
    if (auto* text = editor->findChild<QLineEdit*>(u"cell_text"_s)) {
        if (text->text() != index.data(Qt::EditRole).toString())
            model->setData(index, text->text(), Qt::EditRole);
        return;
    }
    if (auto* e = qobject_cast<QLineEdit*>(editor); e && editor->objectName() == u"cell_mask"_s) {
        // A mask with no character typed is an empty cell; a half-typed one is not taken.
        const bool blank = e->displayText().remove(QRegularExpression(u"[^0-9\\p{L}]"_s)).isEmpty();
        const QString value = blank ? QString() : e->text();
        if (!blank && !e->hasAcceptableInput())
            return;
        if (value != index.data(Qt::EditRole).toString())
            model->setData(index, value, Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

void GridColumnDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const GridColumn* c = grid_->declarationAt(index);
    if (!grid_->displayFormatAt(index).isEmpty())
        option->text = grid_->cellText(index);
    if (c && c->alignment)
        option->displayAlignment = c->alignment | Qt::AlignVCenter;
}

// ---------------------------------------------------------------- typing into the row

namespace {

// The value an editor holds as the cell would take it; false while it is no value yet (a
// half-typed mask).
bool editorValue(QWidget* editor, QVariant* out)
{
    if (auto* text = editor->findChild<QLineEdit*>(u"cell_text"_s)) {
        *out = text->text();
        return true;
    }
    if (auto* e = qobject_cast<QLineEdit*>(editor); e && editor->objectName() == u"cell_mask"_s) {
        const bool blank = e->displayText().remove(QRegularExpression(u"[^0-9\\p{L}]"_s)).isEmpty();
        if (!blank && !e->hasAcceptableInput())
            return false;
        *out = blank ? QString() : e->text();
        return true;
    }
    const QMetaProperty user = editor->metaObject()->userProperty();
    if (!user.isValid())
        return false;
    *out = user.read(editor);
    return true;
}

} // namespace

bool GridColumnDelegate::onCurrentRow(const QModelIndex& index) const
{
    const Dataset* ds = grid_->dataset();
    const int row = grid_->sourceRowOfCell(index);
    return ds && row >= 0 && ds->recNo() == row;
}

void GridColumnDelegate::watchTyping(QWidget* editor, const QModelIndex& index) const
{
    auto* self = const_cast<GridColumnDelegate*>(this);
    typing_.insert(editor, Typing{QPersistentModelIndex(index), index.data(Qt::EditRole)});
    connect(editor, &QObject::destroyed, self, [self, editor] { self->typing_.remove(editor); });
    auto* line = editor->findChild<QLineEdit*>(u"cell_text"_s);
    if (!line)
        line = qobject_cast<QLineEdit*>(editor);
    if (line) {
        connect(line, &QLineEdit::textEdited, self, [self, editor] { self->writeAsTyped(editor); });
        return;
    }
    const QMetaProperty user = editor->metaObject()->userProperty();
    if (user.isValid() && user.hasNotifySignal())
        connect(editor, user.notifySignal(), self,
                self->metaObject()->method(self->metaObject()->indexOfSlot("onEditorChanged()")));
}

void GridColumnDelegate::onEditorChanged()
{
    if (auto* editor = qobject_cast<QWidget*>(sender()))
        writeAsTyped(editor);
}

void GridColumnDelegate::writeAsTyped(QWidget* editor) const
{
    const auto it = typing_.find(editor);
    Dataset* ds = grid_->dataset();
    if (it == typing_.end() || !ds || !it->index.isValid() || !onCurrentRow(it->index) ||
        !(it->index.flags() & Qt::ItemIsEditable))
        return;
    const int f = grid_->fieldIndexAt(it->index);
    QVariant value;
    if (f < 0 || !editorValue(editor, &value) || value.toString() == it->index.data(Qt::EditRole).toString())
        return;
    writing_ = editor;
    const auto done = qScopeGuard([this] { writing_ = nullptr; });
    if (!ds->editing()) {
        bool started = false;
        guard([&] {
            ds->edit();
            started = true;
        });
        if (!started) {
            // The row may not be changed (the edit guard said so): the editor goes, unwritten.
            emit const_cast<GridColumnDelegate*>(this)->closeEditor(editor, NoHint);
            return;
        }
        it->startedEdit = true;
    }
    try {
        ds->field(f).setValue(value);
        it->wrote = true;
    } catch (const std::exception&) {
        // Not a value of the field yet; the commit when the editor closes says why.
    }
}

void GridColumnDelegate::revertTyping(QWidget* editor) const
{
    const auto it = typing_.constFind(editor);
    Dataset* ds = grid_->dataset();
    if (it == typing_.constEnd() || !it->wrote || !ds || !it->index.isValid() || !onCurrentRow(it->index) ||
        !ds->editing())
        return;
    const Typing t = *it;
    guard([&] {
        if (t.startedEdit)
            ds->cancel();
        else
            ds->field(grid_->fieldIndexAt(t.index)).setValue(t.original);
    });
}
