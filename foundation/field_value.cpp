/*
 * Converts values between what callers hand a field and what the field stores, by the field's
 * FieldType. convert checks and normalises input, and it throws RuntimeError through refuse when
 * text cannot be read as the type. toText renders stored values as text, and secretText reports
 * only whether a secret is held. typeOf picks a FieldType for a column's QMetaType.
 */
#include "foundation/field_value.h"

#include "foundation/core/errors.h"
#include "foundation/core/text_rules.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace field_value {
namespace {

[[noreturn]] void refuse(const QString& text, const QString& kind)
{
    throw RuntimeError(u"'%1' is not a valid %2 value"_s.arg(text, kind));
}

QString trimNumber(QString s)
{
    // Only plain decimals are trimmed: "12.500" becomes "12.5" and "3.000" becomes "3", while
    // "100" (no point) and "1.50e3" (exponent) are left as they are.
    if (s.contains(u'.') && !s.contains(u'e', Qt::CaseInsensitive)) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
    }
    return s;
}

} // namespace

QVariant convert(const FieldDef& def, const QVariant& v)
{
    // Null or invalid input clears the field. Blank text does the same for any non-text field, so
    // emptying an editor is not refused.
    if (!v.isValid() || v.isNull())
        return {};
    const bool isText = v.typeId() == QMetaType::QString;
    const QString s = isText ? text::trim(v.toString()) : QString();
    if (isText && s.isEmpty() && !def.isTextType())
        return {};
    bool ok = true;
    switch (def.type) {
    case FieldType::WideText:
    case FieldType::Text:
        // A Boolean written to a text field becomes "True" or "False", the same words toText uses.
        return v.typeId() == QMetaType::Bool ? QVariant(v.toBool() ? u"True"_s : u"False"_s) : QVariant(v.toString());
    case FieldType::Integer: {
        const int n = isText ? s.toInt(&ok) : v.toInt(&ok);
        if (!ok)
            refuse(v.toString(), u"integer"_s);
        return n;
    }
    case FieldType::LargeInt: {
        const qlonglong n = isText ? s.toLongLong(&ok) : v.toLongLong(&ok);
        if (!ok)
            refuse(v.toString(), u"integer"_s);
        return n;
    }
    case FieldType::Boolean: {
        if (!isText)
            return v.toBool();
        const bool b = text::toSwitch(s, &ok);
        if (!ok)
            refuse(v.toString(), u"boolean"_s);
        return b;
    }
    case FieldType::Float: {
        const double d = isText ? s.toDouble(&ok) : v.toDouble(&ok);
        if (!ok)
            refuse(v.toString(), u"floating point"_s);
        return d;
    }
    case FieldType::Currency: {
        // Kept as the decimal text the server reads exactly.
        const QString t = isText ? s : v.toString();
        t.toDouble(&ok);
        if (!ok)
            refuse(v.toString(), u"currency"_s);
        return t;
    }
    case FieldType::DateTime: {
        const QDateTime d = v.toDateTime();
        if (!d.isValid())
            refuse(v.toString(), u"date and time"_s);
        return d;
    }
    case FieldType::Date: {
        const QDate d = v.toDate();
        if (!d.isValid())
            refuse(v.toString(), u"date"_s);
        return d;
    }
    case FieldType::Blob:
        return v.toByteArray();
    }
    return v;
}

QString toText(const FieldDef& def, const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (def.type) {
    case FieldType::Boolean:
        return v.toBool() ? u"True"_s : u"False"_s;
    case FieldType::Currency:
        return trimNumber(v.toString());
    case FieldType::Float:
        // Fifteen significant digits in 'g' form, so 0.1 shows as "0.1" rather than its binary
        // expansion.
        return QString::number(v.toDouble(), 'g', 15);
    case FieldType::DateTime:
        return v.toDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
    case FieldType::Date:
        return v.toDate().toString(u"yyyy-MM-dd"_s);
    default:
        if (v.typeId() == QMetaType::Bool)
            return v.toBool() ? u"True"_s : u"False"_s;
        return v.toString();
    }
}

QString secretText(const QVariant& v)
{
    // Either of two fixed labels, chosen by whether a non-blank value is held; the value itself
    // never appears.
    return (!v.isValid() || v.isNull() || text::isBlank(v.toString())) ? u"ثبت نشده"_s : u"ثبت شده"_s;
}

FieldType typeOf(const QMetaType& type)
{
    switch (type.id()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UInt:
        return FieldType::Integer;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return FieldType::LargeInt;
    case QMetaType::Bool:
        return FieldType::Boolean;
    case QMetaType::Double:
    case QMetaType::Float:
        return FieldType::Float;
    case QMetaType::QDate:
        return FieldType::Date;
    case QMetaType::QDateTime:
        return FieldType::DateTime;
    case QMetaType::QByteArray:
        return FieldType::Blob;
    // Any other type, such as QString, maps to WideText.
    default:
        return FieldType::WideText;
    }
}

} // namespace field_value
