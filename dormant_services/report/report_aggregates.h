#pragma once
// Totals over the rows of a data band: SUM(expr), AVG(expr), MIN(expr), MAX(expr) and
// COUNT(), COUNT(band) or COUNT(expr) inside a memo's expressions, with an optional data band
// to run over and flags (2: a running total, never reset). A total shows the rows printed
// since the band that shows it last printed: the rows of the group in a group footer, of the
// page in a page footer, of the report in the summary.
#include "dormant_services/report/report_expr.h"
#include "dormant_services/report/report_groups.h"
#include "dormant_services/report/report_model.h"

#include <optional>
#include <vector>

namespace report_aggregates {

enum class Func { Sum,
                  Count,
                  Avg,
                  Min,
                  Max };

struct Aggregate {
    Func func = Func::Sum;
    QString expr;    // empty: COUNT of the band's rows
    int over = -1;   // the data band whose rows it takes
    int holder = -1; // the band that shows it
    bool running = false;
    // what the rows gave so far
    qlonglong count = 0;
    qlonglong wholeSum = 0;
    double sum = 0;
    bool whole = true;
    QVariant least, most;

    void add(const QVariant& v);
    QVariant value() const;
    void reset();
};

class Aggregates {
public:
    // Takes the aggregate calls out of the texts of `t`, each becoming a variable of this set.
    // Throws RuntimeError for a call it cannot read or a band that is no data band.
    Aggregates(report::ReportTemplate& t, const std::vector<report_groups::DataSection>& sections);

    bool empty() const { return list_.empty(); }
    // After data band `band` printed a row, with that row current.
    void rowPrinted(int band, report_expr::Context& c);
    // After band `band` printed: the totals it shows start again.
    void shown(int band);
    std::optional<QVariant> variable(const QString& name) const;

private:
    QString takeCalls(const QString& expr, int holder);
    std::vector<Aggregate> list_;
    report::ReportTemplate& t_;
    const std::vector<report_groups::DataSection>& sections_;
};

} // namespace report_aggregates
