/*
 * For each object kind, lists the extra settings the designer shows, checks a value given for one,
 * and gives the size and settings a new object starts with. Only checkbox, gradient, bar code,
 * chart and cross-tab objects have extra settings. Every other kind gets none, plus the common
 * default size of 150 by 20.
 */
#include "dormant_services/report/report_design_kinds.h"

#include "dormant_services/report/report_barcode.h"
#include "foundation/core/errors.h"

using namespace Qt::StringLiterals;
using namespace report;

namespace report_design {

namespace {

void oneOf(const QString& key, const QString& value, const QStringList& options)
{
    // The match is case-sensitive: "Check" is not one of "check" and "cross".
    if (!options.contains(value))
        throw RuntimeError(u"%1: \"%2\" is not one of %3"_s.arg(key, value, options.join(u", "_s)));
}

} // namespace

QStringList settingsOf(ObjectKind k)
{
    switch (k) {
    case ObjectKind::CheckBox:
        return {u"style"_s};
    case ObjectKind::Gradient:
        return {u"end"_s, u"style"_s};
    case ObjectKind::Barcode:
        return {u"type"_s};
    case ObjectKind::Chart:
        return {u"type"_s, u"dataset"_s, u"label"_s, u"value"_s};
    case ObjectKind::CrossTab:
        return {u"dataset"_s, u"row"_s, u"column"_s, u"cell"_s, u"cellwidth"_s, u"cellheight"_s, u"total"_s};
    default:
        return {};
    }
}

void checkSetting(ObjectKind k, const QString& key, const QString& value)
{
    // An empty value clears a setting, so it is accepted for every key.
    if (value.isEmpty())
        return;
    if (k == ObjectKind::CheckBox && key == u"style"_s)
        oneOf(key, value, {u"check"_s, u"cross"_s});
    else if (k == ObjectKind::Gradient && key == u"style"_s)
        oneOf(key, value, {u"horizontal"_s, u"vertical"_s, u"radial"_s});
    else if (k == ObjectKind::Gradient && key == u"end"_s && !QColor(value).isValid())
        throw RuntimeError(u"end: \"%1\" is no colour"_s.arg(value));
    else if (k == ObjectKind::Barcode && key == u"type"_s && !report_barcode::isKnownType(value))
        oneOf(key, value, {u"Code128"_s, u"EAN13"_s, u"QR"_s});
    else if (k == ObjectKind::Chart && key == u"type"_s)
        oneOf(key, value, {u"bar"_s, u"line"_s, u"pie"_s});
    else if (k == ObjectKind::CrossTab && (key == u"cellwidth"_s || key == u"cellheight"_s)) {
        bool ok = false;
        // A failed parse gives 0, which the first test already rejects; "0", "-5" and "abc" all
        // throw.
        if (value.toDouble(&ok) <= 0 || !ok)
            throw RuntimeError(u"%1: \"%2\" is no number above 0"_s.arg(key, value));
    }
}

QRectF defaultRect(ObjectKind k)
{
    switch (k) {
    case ObjectKind::CheckBox:
        return {0, 0, 20, 20};
    case ObjectKind::Barcode:
        return {0, 0, 200, 60};
    case ObjectKind::Chart:
        return {0, 0, 400, 200};
    case ObjectKind::Gradient:
    case ObjectKind::RichText:
    case ObjectKind::CrossTab:
        return {0, 0, 300, 40};
    default:
        return {0, 0, 150, 20};
    }
}

QMap<QString, QString> defaultSettings(ObjectKind k)
{
    switch (k) {
    case ObjectKind::Barcode:
        // A new bar code starts as Code128 and a new chart as a bar chart; a gradient ends in
        // white and runs horizontally.
        return {{u"type"_s, u"Code128"_s}};
    case ObjectKind::Chart:
        return {{u"type"_s, u"bar"_s}};
    case ObjectKind::Gradient:
        return {{u"end"_s, u"#ffffff"_s}, {u"style"_s, u"horizontal"_s}};
    default:
        return {};
    }
}

} // namespace report_design
