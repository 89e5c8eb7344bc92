#pragma once
// Conversions between a field's type and the values and texts that reach it.
#include "foundation/field_def.h"

#include <QVariant>

namespace field_value {

// The value converted to the field's type; an empty text becomes NULL for a field that is not
// a text field. Throws RuntimeError naming the value when it does not convert.
QVariant convert(const FieldDef& def, const QVariant& v);

// The field's text: empty for NULL, "True"/"False" for Booleans, currency without trailing
// zeros, floating point with up to 15 significant digits.
QString toText(const FieldDef& def, const QVariant& v);

// What grids show of a secret field: whether a value is held.
QString secretText(const QVariant& v);

// A field type for a column the query returned that no definition names.
FieldType typeOf(const QMetaType& type);

} // namespace field_value
