// Preparing a report: bands laid out down the pages, their objects' texts evaluated.
#include "dormant_services/report/report.h"

#include "dormant_services/report/report_aggregates.h"
#include "dormant_services/report/report_expr.h"
#include "dormant_services/report/report_groups.h"
#include "dormant_services/report/report_objects.h"
#include "foundation/core/errors.h"

#include <QDate>
#include <QHash>
#include <QTime>

using namespace Qt::StringLiterals;
using namespace report;

namespace {

// Lays out one pass of the report and answers the expression evaluator's questions about fields,
// variables, functions and row loops, so texts are evaluated against whichever rows the layout has
// made current.
class Engine final : public report_objects::Source {
public:
    // t_ is declared before sections_ and totals_, so both are built from the copy, not from
    // r.tmpl.
    Engine(Report& r, int totalPages)
        : r_(r), t_(r.tmpl), sections_(report_groups::dataSections(t_)), totals_(t_, sections_), totalPages_(totalPages)
    {
    }

    PreparedPages run()
    {
        // Space for every page footer is reserved at the page bottom. A content height of 1000px
        // with footers of 40 and 20 gives bottom_ = 940, the lowest y a body band may reach.
        double footers = 0;
        for (const ReportBand& b : t_.bands)
            if (b.kind == BandKind::PageFooter)
                footers += b.height;
        bottom_ = t_.page.contentHeightPx() - footers;
        // Only the first page gets the report title bands.
        startPage(true);
        for (const report_groups::DataSection& s : sections_)
            printSection(s);
        // Summary bands go through printBody, so they too move to a new page when they do not fit
        // below the last section.
        for (const ReportBand& b : t_.bands)
            if (b.kind == BandKind::ReportSummary)
                printBody(b);
        endPage();
        return std::move(pages_);
    }

    // Reads the field at the dataset's current row; a dataset no loop has positioned reads row 0.
    // A disabled dataset or a row past the end gives an empty value, while an unknown dataset or
    // field throws.
    QVariant field(const QString& dataset, const QString& name) override
    {
        ReportDataset* ds = r_.findDataset(dataset);
        if (!ds)
            throw RuntimeError(u"Report dataset %1 not found"_s.arg(dataset));
        const QString f = ds->fieldFor(name);
        if (f.isEmpty())
            throw RuntimeError(u"Field %1.\"%2\" not found"_s.arg(dataset, name));
        const int row = rows_.value(ds, 0);
        if (!ds->enabled || row >= ds->rowCount())
            return {};
        return ds->value(row, f);
    }

    std::optional<QVariant> variable(const QString& name) override
    {
        // Parameters are searched from the innermost call outward, so a nested call's parameter
        // hides an outer one of the same name; every name matches without regard to case.
        for (auto it = frames_.rbegin(); it != frames_.rend(); ++it)
            for (const auto& [param, value] : *it)
                if (param.compare(name, Qt::CaseInsensitive) == 0)
                    return value;
        if (std::optional<QVariant> v = totals_.variable(name))
            return v;
        const auto is = [&](const char16_t* n) { return name.compare(QStringView(n), Qt::CaseInsensitive) == 0; };
        // The current page is already in pages_, so its size is the current page's number, counted
        // from 1.
        if (is(u"Page") || is(u"Page#"))
            return qlonglong(pages_.size());
        if (is(u"TotalPages") || is(u"TotalPages#"))
            return qlonglong(totalPages_);
        // line_ is the row's number within its group or detail band, as set by printSection and
        // printDetail.
        if (is(u"Line") || is(u"Line#"))
            return qlonglong(line_);
        if (is(u"Date"))
            return QDate::currentDate();
        if (is(u"Time"))
            return QTime::currentTime().toString(u"hh:mm:ss"_s);
        return std::nullopt;
    }

    QVariant call(const QString& name, const QVariantList& args) override
    {
        // The template's own functions come first: they hide a registered one of the same name.
        for (const ScriptFunction& f : t_.script) {
            if (f.name.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            if (args.size() != f.params.size())
                throw RuntimeError(u"Function %1 takes %2 arguments"_s.arg(f.name).arg(f.params.size()));
            // At most 65 frames are ever pushed: a call made while 65 are open throws instead of
            // recursing further.
            if (frames_.size() > 64)
                throw RuntimeError(u"Function %1 calls itself too deeply"_s.arg(f.name));
            Frame frame;
            for (qsizetype i = 0; i < args.size(); ++i)
                frame.push_back({f.params[i], args[i]});
            frames_.push_back(frame);
            const QVariant v = report_expr::evaluate(f.body, *this);
            frames_.pop_back();
            return v;
        }
        if (const ReportFunction* f = r_.findFunction(name))
            return r_.onUserFunction ? r_.onUserFunction(f->name.toUpper(), args) : QVariant();
        throw RuntimeError(u"Unknown function %1"_s.arg(name));
    }

    // Runs fn once per row with that row current, then restores the dataset's earlier position or
    // removes it, so looping over the dataset being printed leaves the printed row in place. A
    // disabled dataset runs fn zero times.
    void eachRow(const QString& dataset, const std::function<void()>& fn) override
    {
        ReportDataset* ds = r_.findDataset(dataset);
        if (!ds)
            throw RuntimeError(u"Report dataset %1 not found"_s.arg(dataset));
        const std::optional<int> keep = rows_.contains(ds) ? std::optional<int>(rows_.value(ds)) : std::nullopt;
        const int n = ds->enabled ? ds->rowCount() : 0;
        for (int row = 0; row < n; ++row) {
            rows_[ds] = row;
            fn();
        }
        if (keep)
            rows_[ds] = *keep;
        else
            rows_.remove(ds);
    }

private:
    using Frame = std::vector<std::pair<QString, QVariant>>;

    void startPage(bool first)
    {
        pages_.push_back({t_.page, {}});
        y_ = 0;
        // With body_ false, the first body band on a page is placed even if it overflows, so a
        // band taller than the page cannot start new pages forever.
        body_ = false;
        if (first)
            for (const ReportBand& b : t_.bands)
                if (b.kind == BandKind::ReportTitle)
                    place(b);
        for (const ReportBand& b : t_.bands)
            if (b.kind == BandKind::PageHeader)
                place(b);
    }

    void endPage()
    {
        y_ = bottom_;
        for (const ReportBand& b : t_.bands)
            if (b.kind == BandKind::PageFooter)
                place(b);
    }

    // A band of the page's body, on a new page when it no longer fits (unless nothing but
    // the headers stands on this one, where it could never fit).
    void printBody(const ReportBand& b)
    {
        // With bottom_ 940 and y_ 900, a 50px band would reach 950, so the page is closed and the
        // band goes to the next one.
        if (y_ + b.height > bottom_ && body_) {
            endPage();
            startPage(false);
        }
        place(b);
        body_ = true;
    }

    ReportDataset* datasetOf(const ReportBand& b) const
    {
        ReportDataset* ds = b.dataset.isEmpty() ? nullptr : r_.findDataset(b.dataset);
        if (!b.dataset.isEmpty() && !ds)
            throw RuntimeError(u"Report dataset %1 of band %2 not found"_s.arg(b.dataset, b.name));
        return ds;
    }
    int rowsOf(const ReportBand& b, ReportDataset* ds) const { return ds ? (ds->enabled ? ds->rowCount() : 0) : b.rowCount; }
    // The rows of a data band that its filter lets through.
    std::vector<int> rowsPassing(const ReportBand& b, ReportDataset* ds)
    {
        std::vector<int> out;
        const int n = rowsOf(b, ds);
        for (int row = 0; row < n; ++row) {
            // The row is made current before the filter runs, so the filter's fields read that
            // row; the dataset is left on the last row tried, and callers set the row again before
            // printing.
            if (ds)
                rows_[ds] = row;
            if (b.filter.isEmpty() || report_groups::holds(report_expr::evaluate(b.filter, *this)))
                out.push_back(row);
        }
        return out;
    }
    int indexOf(const ReportBand& b) const { return int(&b - t_.bands.data()); }
    const ReportBand& bandAt(int i) const { return t_.bands[std::size_t(i)]; }
    void printRow(const ReportBand& b)
    {
        printBody(b);
        totals_.rowPrinted(indexOf(b), *this);
    }

    // A master band's rows with their groups and details: a group's footer prints with the
    // group's last row current, its header with the first.
    void printSection(const report_groups::DataSection& s)
    {
        const ReportBand& m = bandAt(s.master);
        ReportDataset* ds = datasetOf(m);
        const std::vector<int> rows = rowsPassing(m, ds);
        const std::size_t groups = s.headers.size();
        // keys holds the current row's group conditions as text, and last holds the previous
        // printed row's.
        std::vector<QString> keys(groups), last(groups);
        const auto footers = [&](std::size_t from) {
            // Footers close from the innermost group outward, down to group from; a group whose
            // footer index is negative has none.
            for (std::size_t g = groups; g-- > from;)
                if (s.footers[g] >= 0)
                    printBody(bandAt(s.footers[g]));
        };
        for (std::size_t k = 0; k < rows.size(); ++k) {
            if (ds)
                rows_[ds] = rows[k];
            for (std::size_t g = 0; g < groups; ++g)
                keys[g] = report_expr::toText(report_expr::evaluate(bandAt(s.headers[g]).condition, *this));
            std::size_t from = 0;
            if (k > 0) {
                // from is the outermost group whose key changed. With previous keys FR, Paris and
                // current keys FR, Lyon, from is 1, so only the city group's footer and header
                // print.
                while (from < groups && keys[from] == last[from])
                    ++from;
                if (from < groups) {
                    // The previous row is made current again so the footers show the closing
                    // group's last row.
                    if (ds)
                        rows_[ds] = rows[k - 1];
                    footers(from);
                    if (ds)
                        rows_[ds] = rows[k];
                }
            }
            if (k == 0 || from < groups) {
                // Line restarts whenever a group opens, so the headers see 0 and the first row
                // under them is 1.
                line_ = 0;
                for (std::size_t g = from; g < groups; ++g)
                    printBody(bandAt(s.headers[g]));
            }
            last = keys;
            ++line_;
            printRow(m);
            for (const int d : s.details)
                printDetail(bandAt(d));
        }
        // With no rows no group was opened, so no footer prints; otherwise the last row is still
        // current for them.
        if (!rows.empty())
            footers(0);
        line_ = 0;
        if (ds)
            rows_.remove(ds);
    }

    void printDetail(const ReportBand& b)
    {
        ReportDataset* ds = datasetOf(b);
        const int keepLine = line_;
        const std::vector<int> rows = rowsPassing(b, ds);
        for (std::size_t k = 0; k < rows.size(); ++k) {
            if (ds)
                rows_[ds] = rows[k];
            line_ = int(k) + 1;
            printRow(b);
        }
        line_ = keepLine;
        if (ds)
            rows_.remove(ds);
    }

    void place(const ReportBand& b)
    {
        PreparedPage& page = pages_.back();
        // A band is at least its own height and grows to the largest height prepare reports for
        // any of its objects.
        double height = b.height;
        for (const ReportObject& o : b.objects) {
            ReportObject p = o;
            p.rect.translate(0, y_);
            height = qMax(height, report_objects::prepare(o, std::move(p), *this, page.objects));
        }
        y_ += height;
        totals_.shown(indexOf(b));
    }

    Report& r_;
    ReportTemplate t_; // a copy: its totals are taken out of the texts
    std::vector<report_groups::DataSection> sections_;
    report_aggregates::Aggregates totals_;
    int totalPages_;
    PreparedPages pages_;
    double y_ = 0, bottom_ = 0;
    bool body_ = false;
    int line_ = 0;
    QHash<ReportDataset*, int> rows_;
    std::vector<Frame> frames_;
};

// Any object text containing TotalPages, in any letter case, counts, even as part of a longer
// word.
bool usesTotalPages(const ReportTemplate& t)
{
    for (const ReportBand& b : t.bands)
        for (const ReportObject& o : b.objects)
            if (o.text.contains(u"TotalPages"_s, Qt::CaseInsensitive))
                return true;
    return false;
}

} // namespace

void Report::prepareReport()
{
    openQueries();
    // The first pass lays out with TotalPages as 0.
    PreparedPages pages = Engine(*this, 0).run();
    // The page count is known only once the pages are laid out, so a report that shows it
    // is laid out a second time.
    if (usesTotalPages(tmpl))
        pages = Engine(*this, int(pages.size())).run();
    prepared = std::move(pages);
    emit preparedChanged();
}
