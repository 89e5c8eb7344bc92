#pragma once
// One dataset row as the document builders read it: field name (letter case ignored) to text,
// a database NULL being the empty text.
#include <QHash>
#include <QString>
#include <QVariantMap>
#include <initializer_list>
#include <utility>

namespace exchange {

class FieldRow
{
public:
    FieldRow() = default;
    FieldRow(std::initializer_list<std::pair<QString, QString>> fields);

    // Texts by the dataset's rules: NULL as the empty text, integers as their decimal digits,
    // floating-point values in general format (generalFloatText), Booleans as true/false.
    static FieldRow fromVariants(const QVariantMap& values);

    void set(const QString& field, const QString& text);
    bool contains(const QString& field) const;
    // The field's text; empty when it is NULL or absent.
    QString text(const QString& field) const;

private:
    QHash<QString, QString> values_; // keys in lower case
};

// A floating-point value in general format with up to 15 significant digits and a point as
// decimal separator: fixed notation unless the exponent is below -5 or at least 15, then
// "1.5E20" or "1.5E-7".
QString generalFloatText(double v);

} // namespace exchange
