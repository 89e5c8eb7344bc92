/*
 * Builds each cell editor as a frameless line edit with an ellipsis button beside it. The button
 * runs the delegate's command through guard. The line edit, found again by its object name, is the
 * only part that carries text between the cell and the model.
 */
#include "tax_exchange/button_cell_delegate.h"

#include "foundation/guard.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

using namespace Qt::StringLiterals;

ButtonCellDelegate::ButtonCellDelegate(std::function<void()> command, QObject* parent)
    : QStyledItemDelegate(parent), command_(std::move(command))
{
}

QWidget* ButtonCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const
{
    Q_UNUSED(option)
    Q_UNUSED(index)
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
    // Focus passes to the line edit, so the keystrokes that open the editor land in the text.
    editor->setFocusProxy(text);
    // The lambda holds its own copy of the command rather than reaching back into the delegate.
    const std::function<void()> command = command_;
    connect(button, &QToolButton::clicked, editor, [command] { guard(command); });
    return editor;
}

void ButtonCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* text = editor->findChild<QLineEdit*>(u"cell_text"_s))
        text->setText(index.data(Qt::EditRole).toString());
}

void ButtonCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* text = editor->findChild<QLineEdit*>(u"cell_text"_s);
    // Writing only on a change keeps an unedited cell from calling setData.
    if (text && text->text() != index.data(Qt::EditRole).toString())
        model->setData(index, text->text(), Qt::EditRole);
}
