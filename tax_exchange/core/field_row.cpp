/*
 * Keeps a row's fields as lower-cased name and text pairs in a vector sorted by name, so lookups
 * are binary searches that ignore case. set appends when names arrive in ascending order and
 * otherwise overwrites or inserts at the lower bound. fromVariants turns values into text, with
 * doubles going through generalFloatText. A Hint remembers the index and name buffer of the last
 * match, so a caller reading one field across many rows can skip the search.
 */
#include "tax_exchange/core/field_row.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace exchange {

FieldRow::FieldRow(std::initializer_list<std::pair<QString, QString>> fields)
{
    for (const auto& [name, text] : fields)
        set(name, text);
}

FieldRow FieldRow::fromVariants(const QVariantMap& values)
{
    FieldRow row;
    row.fields_.reserve(size_t(values.size()));
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QVariant& v = it.value();
        QString text;
        if (v.isNull())
            text.clear();
        else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
            text = generalFloatText(v.toDouble());
        else if (v.typeId() == QMetaType::Bool)
            text = v.toBool() ? u"true"_s : u"false"_s;
        else
            text = v.toString();
        row.set(it.key(), text);
    }
    return row;
}

namespace {

// The name in lower case; field names are mostly lower case already, so this rarely copies,
// and the rows of one dataset then share their names' texts.
QString lowered(const QString& name)
{
    for (QChar c : name)
        if (c.isUpper())
            return name.toLower();
    return name;
}

} // namespace

std::vector<FieldRow::Field>::const_iterator FieldRow::lowerBound(QStringView lowerName) const
{
    return std::lower_bound(fields_.cbegin(), fields_.cend(), lowerName,
                            [](const Field& f, QStringView n) { return QStringView(f.name) < n; });
}

void FieldRow::set(const QString& field, const QString& text)
{
    QString name = lowered(field);
    // Rows are mostly filled in the order of their names, from a map or a sorted record.
    if (fields_.empty() || QStringView(fields_.back().name) < QStringView(name)) {
        fields_.push_back(Field{std::move(name), text});
        return;
    }
    // The distance turns the const iterator from lowerBound into a mutable one; a name already
    // present is overwritten, so each name occurs once.
    auto it = fields_.begin() + (lowerBound(name) - fields_.cbegin());
    if (it != fields_.end() && it->name == name)
        it->text = text;
    else
        fields_.insert(it, Field{std::move(name), text});
}

bool FieldRow::contains(const QString& field) const
{
    return find(field) != nullptr;
}

QString FieldRow::text(const QString& field) const
{
    const QString* t = find(field);
    return t ? *t : QString();
}

const QString* FieldRow::find(QStringView field) const
{
    bool lower = true;
    for (QChar c : field)
        lower = lower && !c.isUpper();
    // Only a name with upper-case letters is copied: Amount is searched as amount, while amount is
    // searched in place.
    const QString copy = lower ? QString() : field.toString().toLower();
    const QStringView name = lower ? field : QStringView(copy);
    const auto it = lowerBound(name);
    return it != fields_.cend() && QStringView(it->name) == name ? &it->text : nullptr;
}

const QString* FieldRow::find(QStringView lowerField, Hint& hint) const
{
    // A hint from another row may lie past this row's end or point at another field; either way
    // the binary search runs.
    if (hint.at >= 0 && hint.at < qsizetype(fields_.size())) {
        const Field& f = fields_[size_t(hint.at)];
        // The same name text as in the row before is the same name, and no letter need be read.
        if (f.name.size() == lowerField.size() &&
            (f.name.constData() == hint.name || QStringView(f.name) == lowerField)) {
            hint.name = f.name.constData();
            return &f.text;
        }
    }
    const auto it = lowerBound(lowerField);
    if (it == fields_.cend() || QStringView(it->name) != lowerField)
        return nullptr;
    // The hint changes only on a match; a miss keeps it for the next row.
    hint = Hint{it - fields_.cbegin(), it->name.constData()};
    return &it->text;
}

void FieldRow::prefetch() const noexcept
{
#if defined(__GNUC__)
    // Under GCC-compatible compilers this asks the processor to fetch each text's characters
    // early; elsewhere it does nothing.
    for (const Field& f : fields_)
        __builtin_prefetch(f.text.constData());
#endif
}

QString generalFloatText(double v)
{
    if (std::isnan(v))
        return u"NAN"_s;
    if (std::isinf(v))
        return v > 0 ? u"INF"_s : u"-INF"_s;
    if (v == 0)
        return u"0"_s;

    // 15 significant digits in scientific form give the mantissa and the exponent.
    const QString sci = QString::number(v, 'e', 14); // "-d.dddddddddddddde+XX"
    const qsizetype ePos = sci.indexOf(u'e');
    // For 1234.5, sci is 1.23450000000000e+03: the exponent is 3, the digits are 12345 once the
    // trailing zeros go, and the last branch gives 1234.5.
    const int exponent = sci.mid(ePos + 1).toInt();
    const bool negative = sci.startsWith(u'-');
    QString digits = sci.left(ePos).remove(u'-').remove(u'.');
    while (digits.size() > 1 && digits.endsWith(u'0'))
        digits.chop(1);

    QString out;
    // Outside this range the form is scientific: 0.000001 has exponent -6 and gives 1E-6.
    if (exponent < -5 || exponent >= 15) {
        out = digits.left(1);
        if (digits.size() > 1)
            out += u'.' + digits.mid(1);
        out += u'E' + QString::number(exponent);
    } else if (exponent < 0) {
        // 0.00123 has exponent -3, so two zeros come before the digits 123.
        out = u"0."_s + QString(-exponent - 1, u'0') + digits;
    } else if (digits.size() <= exponent + 1) {
        out = digits + QString(exponent + 1 - digits.size(), u'0');
    } else {
        out = digits.left(exponent + 1) + u'.' + digits.mid(exponent + 1);
    }
    return negative ? u'-' + out : out;
}

} // namespace exchange
