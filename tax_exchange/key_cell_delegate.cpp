#include "tax_exchange/key_cell_delegate.h"

#include "foundation/guard.h"
#include "tax_exchange/key_entry_editor.h"

using namespace Qt::StringLiterals;

KeyCellDelegate::KeyCellDelegate(Store store, QObject* parent) : QStyledItemDelegate(parent), store_(std::move(store))
{
}

QString KeyCellDelegate::displayText(const QVariant& value, const QLocale& locale) const
{
    Q_UNUSED(locale)
    // The model of a secret field already gives only whether a key is held.
    return value.toString();
}

QWidget* KeyCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const
{
    Q_UNUSED(option)
    const QPersistentModelIndex cell(index);
    const Store store = store_;
    auto* editor = new KeyEntryEditor([store, cell](const QString& pem) { store(cell, pem); }, parent);
    // createEditor is const, the delegate's signals are not.
    auto* self = const_cast<KeyCellDelegate*>(this);
    connect(editor, &KeyEntryEditor::done, self, [self, editor] {
        emit self->closeEditor(editor, QAbstractItemDelegate::NoHint);
    });
    return editor;
}

void KeyCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // The stored key never goes into the editor.
    Q_UNUSED(editor)
    Q_UNUSED(index)
}

void KeyCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    // What was pasted and not yet handed over (the editor lost the focus) is stored now.
    Q_UNUSED(model)
    Q_UNUSED(index)
    if (auto* e = qobject_cast<KeyEntryEditor*>(editor))
        guard([e] { e->submit(); });
}

void KeyCellDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const
{
    Q_UNUSED(index)
    QRect r = option.rect;
    r.setWidth(std::max(r.width(), 360));
    r.setHeight(std::max(r.height(), editor->sizeHint().height()));
    editor->setGeometry(r);
}
