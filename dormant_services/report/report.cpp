/*
 * Holds a report's template and the datasets it reads. Loading replaces the template and drops the
 * prepared pages, and saving writes the template back. openQueries turns each template query into
 * a query dataset run on the report's connection. Name lookups ignore case, and findDataset
 * searches the template's own queries before the datasets the program added, so a query hides an
 * added dataset of the same name.
 */
#include "dormant_services/report/report.h"

#include "dormant_services/report/report_export.h"
#include "dormant_services/report/report_query.h"
#include "dormant_services/report/report_xml.h"
#include "foundation/core/errors.h"

#include <QFile>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

Report::Report(QObject* parent) : QObject(parent) {}

Report::~Report() = default;

void Report::openQueries()
{
    // Old query datasets go first, so reopening never keeps the results of a query the template no
    // longer has.
    queries_.clear();
    for (const report::TemplateQuery& q : tmpl.queries) {
        // Checked inside the loop: a template without queries opens even when no connection is
        // set.
        if (!connection)
            throw RuntimeError(u"The report's query %1 has no connection to run on"_s.arg(q.name));
        auto ds = std::make_unique<ReportQueryDataset>(q.name);
        ds->open(*connection, q.sql);
        queries_.push_back(std::move(ds));
    }
}

bool Report::loadFromFile(const QString& path)
{
    QFile f(path);
    if (!f.exists())
        return false;
    if (!f.open(QIODevice::ReadOnly))
        throw RuntimeError(u"Cannot open file \"%1\". %2"_s.arg(path, f.errorString()));
    // The template is replaced only after the read succeeds; a read that throws leaves the old
    // template, file name and pages.
    tmpl = report_xml::read(f.readAll());
    fileName = path;
    // Pages prepared from the old template no longer match it.
    prepared.clear();
    return true;
}

void Report::saveToFile(const QString& path)
{
    report_export::writeFile(path, report_xml::write(tmpl));
    fileName = path;
}

void Report::addDataset(ReportDataset* ds)
{
    // Null and an already added dataset are ignored, so each dataset appears once.
    if (ds && !datasets_.contains(ds))
        datasets_ << ds;
}

QList<ReportDataset*> Report::datasets() const
{
    QList<ReportDataset*> out;
    // Entries are QPointer, so a dataset deleted elsewhere reads as null and is left out.
    for (const auto& d : datasets_)
        if (d)
            out << d.data();
    return out;
}

ReportDataset* Report::findDataset(const QString& userName) const
{
    for (const auto& q : queries_)
        if (q->userName.compare(userName, Qt::CaseInsensitive) == 0)
            return q.get();
    for (const auto& d : datasets_)
        if (d && d->userName.compare(userName, Qt::CaseInsensitive) == 0)
            return d.data();
    return nullptr;
}

void Report::addFunction(const QString& declaration, const QString& category, const QString& description)
{
    // Takes the name after "function" or "procedure", ignoring case; e.g. "function Total(a:
    // int64):string;" registers "Total".
    static const QRegularExpression head(u"^\\s*(?:function|procedure)\\s+([A-Za-z_][A-Za-z0-9_]*)"_s,
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = head.match(declaration);
    if (!m.hasMatch())
        throw RuntimeError(u"No function declaration: "_s + declaration);
    functions.push_back({m.captured(1), declaration, category, description});
}

const ReportFunction* Report::findFunction(const QString& name) const
{
    for (const ReportFunction& f : functions)
        if (f.name.compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

QStringList Report::scriptItemNames(int limit) const
{
    QStringList out;
    for (const report::ScriptFunction& f : tmpl.script) {
        // A limit of 0 or below gives an empty list.
        if (out.size() >= limit)
            break;
        out << f.name;
    }
    return out;
}
