#pragma once
// How the body bands of a template nest: each master data band with the group headers just
// above it (outermost first), the detail bands just below it and then the group footers
// (innermost first), the bands of the other kinds left out of that order.
#include "dormant_services/report/report_model.h"

#include <QVariant>

#include <vector>

namespace report_groups {

struct DataSection {
    int master = -1;          // index of the master data band in the template's bands
    std::vector<int> headers; // group headers, outermost first
    std::vector<int> footers; // footers[g] closes headers[g]; -1 when that group has none
    std::vector<int> details; // detail bands, in print order
};

// Throws RuntimeError naming a group or detail band that belongs to no master data band.
std::vector<DataSection> dataSections(const report::ReportTemplate& t);

// The section that prints band `index` (its master, a group or a detail band); null for others.
const DataSection* sectionOf(const std::vector<DataSection>& sections, int index);

// A filter's or a condition's value as yes or no: true, or a number other than 0.
bool holds(const QVariant& v);

} // namespace report_groups
