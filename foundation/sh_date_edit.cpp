#include "foundation/sh_date_edit.h"

#include "foundation/core/solar_hijri.h"

using namespace Qt::StringLiterals;

ShDateEdit::ShDateEdit(QWidget* parent) : QLineEdit(parent)
{
    setInputMask(u"9999/99/99"_s);
    setLayoutDirection(Qt::LeftToRight);
    setAlignment(Qt::AlignCenter);
}

QDate ShDateEdit::date() const
{
    return solar_hijri::parse(text());
}

void ShDateEdit::setDate(const QDate& d)
{
    setText(solar_hijri::format(d));
}

QString ShDateEdit::dateText() const
{
    const QString t = text();
    return t == u"//"_s ? QString() : t;
}
