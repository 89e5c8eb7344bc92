/*
 * Groups the body bands of a template into data sections in one pass over the bands in print
 * order. Group headers wait until a master data band takes them. Detail bands join the latest
 * master, and group footers close that master's groups from the innermost outward. A band left
 * without a master throws.
 */
#include "dormant_services/report/report_groups.h"

#include "foundation/core/errors.h"

using namespace Qt::StringLiterals;
using namespace report;

namespace report_groups {

namespace {

bool inBody(BandKind k)
{
    return k == BandKind::GroupHeader || k == BandKind::MasterData || k == BandKind::DetailData || k == BandKind::GroupFooter;
}

[[noreturn]] void orphan(const ReportBand& b)
{
    throw RuntimeError(u"Band %1 (%2) belongs to no master data band"_s.arg(b.name, bandKindName(b.kind)));
}

} // namespace

std::vector<DataSection> dataSections(const ReportTemplate& t)
{
    std::vector<DataSection> out;
    std::vector<int> headers; // waiting for their master
    int footers = 0;          // footers given to the current section so far
    for (int i = 0; i < int(t.bands.size()); ++i) {
        const ReportBand& b = t.bands[std::size_t(i)];
        if (!inBody(b.kind))
            continue;
        switch (b.kind) {
        case BandKind::GroupHeader:
            headers.push_back(i);
            break;
        case BandKind::MasterData: {
            DataSection s;
            s.master = i;
            s.headers = std::move(headers);
            headers.clear();
            // Each group starts without a footer, so footers keeps the size of headers.
            s.footers.assign(s.headers.size(), -1);
            out.push_back(std::move(s));
            footers = 0;
            break;
        }
        case BandKind::DetailData:
            // Details follow their master directly, before any footer.
            if (out.empty() || !headers.empty() || footers > 0)
                orphan(b);
            out.back().details.push_back(i);
            break;
        default: { // a group footer closes the innermost group still open
            if (out.empty() || !headers.empty())
                orphan(b);
            DataSection& s = out.back();
            // With three headers the first footer takes g = 2, the next 1, then 0; a fourth footer
            // throws.
            const int g = int(s.headers.size()) - 1 - footers;
            if (g < 0)
                throw RuntimeError(u"Group footer %1 has no group header to close"_s.arg(b.name));
            s.footers[std::size_t(g)] = i;
            ++footers;
        }
        }
    }
    if (!headers.empty())
        orphan(t.bands[std::size_t(headers.front())]);
    return out;
}

// Returns the first section that lists the index; the -1 entries of footers never match a band.
const DataSection* sectionOf(const std::vector<DataSection>& sections, int index)
{
    for (const DataSection& s : sections) {
        if (s.master == index)
            return &s;
        for (const std::vector<int>* list : {&s.headers, &s.footers, &s.details})
            for (const int i : *list)
                if (i == index)
                    return &s;
    }
    return nullptr;
}

// A Bool is taken as it is, anything else as a double: the text "0" and "abc" give false (the
// second fails to convert), and 2.5 gives true.
bool holds(const QVariant& v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && d != 0;
}

} // namespace report_groups
