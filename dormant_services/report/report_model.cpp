/*
 * Looks up a template's bands and objects by name and converts band and object kinds to and from
 * their names through two fixed tables. Names compare case-insensitively, and the first match in
 * table or band order wins.
 */
#include "dormant_services/report/report_model.h"

#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace report {

namespace {

// Each kind appears once, so toName and fromName undo each other apart from letter case.
const std::array<std::pair<BandKind, QString>, 8> kBandNames{{
    {BandKind::ReportTitle, u"ReportTitle"_s},
    {BandKind::PageHeader, u"PageHeader"_s},
    {BandKind::MasterData, u"MasterData"_s},
    {BandKind::ReportSummary, u"ReportSummary"_s},
    {BandKind::PageFooter, u"PageFooter"_s},
    {BandKind::GroupHeader, u"GroupHeader"_s},
    {BandKind::GroupFooter, u"GroupFooter"_s},
    {BandKind::DetailData, u"DetailData"_s},
}};
const std::array<std::pair<ObjectKind, QString>, 10> kObjectNames{{
    {ObjectKind::Memo, u"Memo"_s},
    {ObjectKind::Line, u"Line"_s},
    {ObjectKind::Rect, u"Rect"_s},
    {ObjectKind::Picture, u"Picture"_s},
    {ObjectKind::CheckBox, u"CheckBox"_s},
    {ObjectKind::Gradient, u"Gradient"_s},
    {ObjectKind::RichText, u"RichText"_s},
    {ObjectKind::Barcode, u"Barcode"_s},
    {ObjectKind::Chart, u"Chart"_s},
    {ObjectKind::CrossTab, u"CrossTab"_s},
}};

// Leaves *out untouched when no name matches.
template <typename Kind, std::size_t N>
bool fromName(const std::array<std::pair<Kind, QString>, N>& names, const QString& name, Kind* out)
{
    for (const auto& [k, n] : names)
        if (n.compare(name, Qt::CaseInsensitive) == 0) {
            *out = k;
            return true;
        }
    return false;
}

template <typename Kind, std::size_t N>
QString toName(const std::array<std::pair<Kind, QString>, N>& names, Kind kind)
{
    for (const auto& [k, n] : names)
        if (k == kind)
            return n;
    return {};
}

} // namespace

// The pointer points into bands and stays valid only while that vector is not resized.
ReportBand* ReportTemplate::band(const QString& name)
{
    for (ReportBand& b : bands)
        if (b.name.compare(name, Qt::CaseInsensitive) == 0)
            return &b;
    return nullptr;
}

// Searches every band in order, so an object name is matched across the whole template, not within
// one band.
ReportObject* ReportTemplate::object(const QString& name)
{
    for (ReportBand& b : bands)
        for (ReportObject& o : b.objects)
            if (o.name.compare(name, Qt::CaseInsensitive) == 0)
                return &o;
    return nullptr;
}

QString bandKindName(BandKind k) { return toName(kBandNames, k); }
bool bandKindFromName(const QString& name, BandKind* out) { return fromName(kBandNames, name, out); }
QString objectKindName(ObjectKind k) { return toName(kObjectNames, k); }
bool objectKindFromName(const QString& name, ObjectKind* out) { return fromName(kObjectNames, name, out); }

// A fixed direction wins; Auto follows QString::isRightToLeft, which goes by the text's first
// strong character, including its [expression] parts.
bool isRightToLeft(const ReportObject& o)
{
    if (o.dir != TextDir::Auto)
        return o.dir == TextDir::RightToLeft;
    return o.text.isRightToLeft();
}

} // namespace report
