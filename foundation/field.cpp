// Field: a handle to one field of a dataset's current row.
#include "foundation/dataset.h"

#include "foundation/core/errors.h"
#include "foundation/field_value.h"

using namespace Qt::StringLiterals;

const FieldDef& Field::def() const
{
    return ds_->fields_[index_];
}

QVariant Field::value() const
{
    // While the dataset calculates a row, values come from the row being built in calcTarget_, not
    // from the current row. A lookup is resolved from that row's key field, and a missing key
    // field gives an invalid value.
    if (ds_->inCalc_ && ds_->calcTarget_) {
        const FieldDef& d = def();
        if (d.kind != FieldKind::Lookup)
            return (*ds_->calcTarget_)[index_];
        const int key = ds_->fieldIndex(d.keyField);
        return key < 0 ? QVariant() : ds_->lookupFor(d, (*ds_->calcTarget_)[key]);
    }
    // No current row gives an invalid QVariant, which isNull and the as-accessors treat as null.
    if (ds_->cur_ < 0)
        return {};
    return ds_->valueAt(ds_->cur_, index_);
}

bool Field::isNull() const
{
    const QVariant v = value();
    return !v.isValid() || v.isNull();
}

QString Field::asString() const
{
    return field_value::toText(def(), value());
}

int Field::asInteger() const
{
    const QVariant v = value();
    if (!v.isValid() || v.isNull())
        return 0;
    bool ok = false;
    // Text is trimmed before parsing, so " 42 " gives 42 while "4x" throws; a null value gives 0.
    const int n = v.typeId() == QMetaType::QString ? v.toString().trimmed().toInt(&ok) : v.toInt(&ok);
    if (!ok)
        throw RuntimeError(u"'%1' is not a valid integer value"_s.arg(v.toString()));
    return n;
}

qint64 Field::asLargeInt() const
{
    const QVariant v = value();
    if (!v.isValid() || v.isNull())
        return 0;
    bool ok = false;
    const qint64 n = v.typeId() == QMetaType::QString ? v.toString().trimmed().toLongLong(&ok) : v.toLongLong(&ok);
    if (!ok)
        throw RuntimeError(u"'%1' is not a valid integer value"_s.arg(v.toString()));
    return n;
}

double Field::asFloat() const
{
    const QVariant v = value();
    if (!v.isValid() || v.isNull())
        return 0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok)
        throw RuntimeError(u"'%1' is not a valid floating point value"_s.arg(v.toString()));
    return d;
}

bool Field::asBoolean() const
{
    const QVariant v = value();
    if (!v.isValid() || v.isNull())
        return false;
    // Converted through a temporary Boolean definition, so text values follow the same rules as a
    // Boolean field's input.
    return field_value::convert(FieldDef::data(def().name, FieldType::Boolean), v).toBool();
}

void Field::setValue(const QVariant& v)
{
    const FieldDef& d = def();
    // During a calculation only calculated fields may be set, and they go into the row being built
    // without the edit-state checks.
    if (ds_->inCalc_ && ds_->calcTarget_) {
        if (d.kind != FieldKind::Calculated)
            throw RuntimeError(u"Field '%1' cannot be modified"_s.arg(d.displayName()));
        (*ds_->calcTarget_)[index_] = field_value::convert(d, v);
        return;
    }
    if (!ds_->editing())
        throw RuntimeError(u"Dataset not in edit or insert mode"_s);
    if (d.readOnly || d.kind == FieldKind::Calculated)
        throw RuntimeError(u"Field '%1' cannot be modified"_s.arg(d.displayName()));
    // A lookup is written through the dataset's assignLookup rather than stored as text.
    if (d.kind == FieldKind::Lookup) {
        ds_->assignLookup(index_, v);
        return;
    }
    const QVariant value = field_value::convert(d, v);
    // Refused here, in the user's language, before the server refuses it in its own.
    if (d.isTextType() && d.size > 0 && value.toString().size() > d.size)
        throw RuntimeError(u"متن «%1» بیش از %2 نویسه است"_s.arg(d.displayName()).arg(d.size));
    ds_->setStoredValue(index_, value);
}

void Field::setAsString(const QString& s)
{
    setValue(QVariant(s));
}
