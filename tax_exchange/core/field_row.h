#pragma once
// One dataset row as the document builders read it: field name (letter case ignored) to text,
// a database NULL being the empty text.
#include <QString>
#include <QVariantMap>
#include <initializer_list>
#include <utility>
#include <vector>

namespace exchange {

class FieldRow {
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
    // The field's text, or nullptr when the row has no such field.
    const QString* find(QStringView field) const;
    // Where the row before (of the same dataset, so of the same fields) had a field, and the
    // text of its name there, which the rows of a dataset mostly share.
    struct Hint {
        qsizetype at = -1;
        const QChar* name = nullptr;
    };
    // find() of a lower-case name, trying first the position the hint gives; the hint is set to
    // where it was.
    const QString* find(QStringView lowerField, Hint& hint) const;
    // Asks the processor to fetch the row's fields and texts ahead of their reading: a large
    // invoice's lines are read one after another, each cold in the cache.
    void prefetch() const noexcept;

private:
    struct Field {
        QString name; // lower case
        QString text;
    };
    std::vector<Field>::const_iterator lowerBound(QStringView lowerName) const;
    std::vector<Field> fields_; // sorted by name: a few dozen fields, looked up often
};

// A floating-point value in general format with up to 15 significant digits and a point as
// decimal separator: fixed notation unless the exponent is below -5 or at least 15, then
// "1.5E20" or "1.5E-7".
QString generalFloatText(double v);

} // namespace exchange
