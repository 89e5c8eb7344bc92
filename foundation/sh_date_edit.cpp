/*
 * Converts the editor's text with solar_hijri parse and format. lastValid_ is updated by changes
 * made without focus, by setDate and setHeldText, and by accepted entries. keepValid uses it to
 * undo a text that is no date when focus leaves or Enter is pressed.
 */
#include "foundation/sh_date_edit.h"

#include "foundation/core/solar_hijri.h"
#include "foundation/patern_texts.h"
#include "foundation/service_texts.h"
#include "foundation/upatern.h"

#include <QFocusEvent>
#include <QKeyEvent>

using namespace Qt::StringLiterals;

ShDateEdit::ShDateEdit(QWidget* parent) : QLineEdit(parent)
{
    // With this mask and no digits typed, the text reads "//", which dateText turns into empty
    // text.
    setInputMask(u"9999/99/99"_s);
    setLayoutDirection(Qt::LeftToRight);
    setAlignment(Qt::AlignCenter);
    // A date set in the designer or by code counts as held.
    connect(this, &QLineEdit::textChanged, this, [this] {
        // While the editor has focus the user is typing, so half-typed dates are not remembered
        // here.
        if (!hasFocus() && date().isValid())
            lastValid_ = text();
    });
}

QDate ShDateEdit::date() const
{
    return solar_hijri::parse(text());
}

void ShDateEdit::setDate(const QDate& d)
{
    setText(solar_hijri::format(d));
    if (date().isValid())
        lastValid_ = text();
}

void ShDateEdit::setHeldText(const QString& t)
{
    // The same text keeps the cursor where the user is typing.
    if (dateText() != t)
        setText(t);
    // Unlike setDate, this remembers the held text even when it is empty or not a date.
    lastValid_ = dateText();
}

QString ShDateEdit::dateText() const
{
    const QString t = text();
    return t == u"//"_s ? QString() : t;
}

QString ShDateEdit::keepValid()
{
    if (date().isValid()) {
        lastValid_ = text();
        return {};
    }
    const QString typed = dateText();
    setText(lastValid_);
    // For a typed 1402/13/01 and a held 1402/12/29, the message is kInvalidDate, 1402/13/01, a
    // line break, kDateKept, then 1402/12/29.
    return service_texts::kInvalidDate + typed + u'\r' + service_texts::kDateKept + lastValid_;
}

void ShDateEdit::keepValidWithNotice()
{
    const QString msg = keepValid();
    if (!msg.isEmpty() && patern)
        patern->traybaloon(msg, patern_texts::kAttention);
}

void ShDateEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // A context menu or another window taking the focus leaves the typing unfinished.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        keepValidWithNotice();
}

void ShDateEdit::keyPressEvent(QKeyEvent* event)
{
    // The check runs before the base class handles the key, so a returnPressed handler already
    // finds the restored date.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        keepValidWithNotice();
    QLineEdit::keyPressEvent(event);
}
