#pragma once
// Preparing the objects of a band that is placed on a page: a memo's, a check box's, a bar
// code's and a rich text's expressions are evaluated; a chart gathers its points and a cross-tab
// becomes the memos of its table.
//
// The settings of the kinds (ReportObject::props):
//   CheckBox  the text's value checks it unless it is empty, 0 or False; "style" check or cross
//   Gradient  "end" colour (from the object's colour), "style" horizontal, vertical or radial
//   RichText  Qt rich text (a subset of HTML) with [expression] parts, their values escaped
//   Barcode   "type" Code128, EAN13 or QR; the text's value is what it encodes
//   Chart     "type" bar, line or pie; "dataset", "label" and "value" expressions per row, rows
//             of one label added into one point; the text's value is the title
//   CrossTab  "dataset", "row", "column" and "cell" expressions (cells add up), "cellwidth" and
//             "cellheight"; the text's value heads the table, "total" heads the totals
#include "dormant_services/report/report_expr.h"
#include "dormant_services/report/report_model.h"

#include <functional>
#include <vector>

namespace report_objects {

class Source : public report_expr::Context {
public:
    // Runs `fn` with each row of the dataset current in turn.
    virtual void eachRow(const QString& dataset, const std::function<void()>& fn) = 0;
};

// Adds the prepared form of `o` (`placed` is `o` moved to its place on the page) to `out`.
// Answers the height within its band that it needs, which only a cross-tab makes more than
// the band's own. Throws RuntimeError for an expression or a setting that fails.
double prepare(const report::ReportObject& o, report::ReportObject placed, Source& s, std::vector<report::ReportObject>& out);

// A check box's state from its prepared text.
bool isChecked(const report::ReportObject& o);
// A prepared chart's points: label and value.
std::vector<std::pair<QString, double>> chartPoints(const report::ReportObject& o);

} // namespace report_objects
