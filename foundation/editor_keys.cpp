#include "foundation/editor_keys.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace editor_keys {

namespace {

// The keypad's Enter is the Enter key; the keypad itself does not count.
QKeyCombination normalised(const QKeyEvent* e)
{
    const Qt::Key key = e->key() == Qt::Key_Enter ? Qt::Key_Return : Qt::Key(e->key());
    return QKeyCombination(e->modifiers() & ~Qt::KeypadModifier, key);
}

bool matches(const QKeyEvent* e, const QVariant& keys)
{
    const auto seq = keys.value<QKeySequence>();
    return seq.count() == 1 && seq[0] == normalised(e);
}

// The editor whose keys a watched widget answers: itself, or the composite cell editor
// around its inner text.
QWidget* owner(QWidget* w)
{
    if (w->objectName() == u"cell_text"_s && w->parentWidget())
        return w->parentWidget();
    return w;
}

class KeyFilter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && watched->isWidgetType())
            return handle(static_cast<QWidget*>(watched), static_cast<QKeyEvent*>(event));
        return false;
    }
};

KeyFilter* filter()
{
    static KeyFilter* f = new KeyFilter(QCoreApplication::instance());
    return f;
}

} // namespace

void install(QWidget* editor, const QKeySequence& clear, const QKeySequence& click)
{
    if (!editor)
        return;
    editor->setProperty("ClearKey", clear);
    editor->setProperty("ClickKey", click);
    QWidget* watched = editor->findChild<QLineEdit*>(u"cell_text"_s);
    (watched ? watched : editor)->installEventFilter(filter());
}

bool handle(QWidget* editor, const QKeyEvent* event)
{
    QWidget* e = owner(editor);
    if (matches(event, e->property("ClearKey")))
        return clearEditor(e);
    if (matches(event, e->property("ClickKey")))
        return clickEditor(e);
    return false;
}

bool clearEditor(QWidget* editor)
{
    QLineEdit* line = editor->findChild<QLineEdit*>(u"cell_text"_s);
    if (!line)
        line = qobject_cast<QLineEdit*>(editor);
    if (line) {
        if (line->isReadOnly())
            return false;
        // As if the user deleted the whole text: textEdited tells the editor's field.
        line->selectAll();
        line->del();
        return true;
    }
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        if (box->isEditable())
            box->clearEditText();
        box->setCurrentIndex(-1);
        // The choice of no entry, as a list's user makes a choice: a lookup empties its key.
        emit box->activated(-1);
        return true;
    }
    if (auto* memo = qobject_cast<QPlainTextEdit*>(editor)) {
        if (memo->isReadOnly())
            return false;
        memo->selectAll();
        memo->textCursor().removeSelectedText();
        return true;
    }
    return false;
}

bool clickEditor(QWidget* editor)
{
    if (auto* button = editor->findChild<QToolButton*>(u"cell_button"_s)) {
        button->click();
        return true;
    }
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        box->showPopup();
        return true;
    }
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        for (QAction* a : line->actions())
            if (a->isEnabled() && a->isVisible()) {
                a->trigger();
                return true;
            }
    }
    return false;
}

} // namespace editor_keys
