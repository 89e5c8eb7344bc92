/*
 * Gives report datasets a shared name and alias lookup over two kinds of source. One reads one of
 * the program's datasets through a guarded pointer; the other holds rows the program fills in
 * itself. Values from the program's datasets are filtered: secret fields read as empty, and
 * currency text becomes a number.
 */
#include "dormant_services/report/report_dataset.h"

#include "foundation/core/errors.h"
#include "foundation/dataset.h"

using namespace Qt::StringLiterals;

namespace {

// Money arrives as the server's decimal text ("1500.0000"); expressions get it as a number, a
// whole one when it has no fraction, so that sums and comparisons are those of numbers.
QVariant money(const QVariant& v)
{
    if (v.typeId() != QMetaType::QString)
        return v;
    QString t = v.toString().trimmed();
    if (t.contains(u'.')) {
        // Zeros are trimmed only after a point: "1500.0000" becomes "1500" and then the whole
        // number 1500, while "1500" keeps its zeros.
        while (t.endsWith(u'0'))
            t.chop(1);
        if (t.endsWith(u'.'))
            t.chop(1);
    }
    bool ok = false;
    if (const qlonglong whole = t.toLongLong(&ok); ok)
        return whole;
    // E.g. "12.50" trims to "12.5", fails as a whole number and gives 12.5. Text that parses as
    // neither comes back unchanged.
    if (const double d = t.toDouble(&ok); ok)
        return d;
    return v;
}

} // namespace

ReportDataset::ReportDataset(const QString& name, QObject* parent) : QObject(parent), userName(name)
{
    setObjectName(name);
}

QString ReportDataset::fieldFor(const QString& name) const
{
    const QStringList fields = fieldNames();
    // Without aliases, any source field matches by name ignoring case, and the source's own
    // spelling is returned.
    if (fieldAliases.isEmpty()) {
        for (const QString& f : fields)
            if (f.compare(name, Qt::CaseInsensitive) == 0)
                return f;
        return {};
    }
    for (const QString& line : fieldAliases) {
        const qsizetype eq = line.indexOf(u'=');
        // A line with no '=' shows the field under its own name.
        const QString alias = eq < 0 ? line : line.mid(eq + 1);
        if (alias.compare(name, Qt::CaseInsensitive) == 0)
            return eq < 0 ? line : line.left(eq);
    }
    return {};
}

QStringList ReportDataset::visibleNames() const
{
    if (fieldAliases.isEmpty())
        return fieldNames();
    QStringList out;
    for (const QString& line : fieldAliases) {
        const qsizetype eq = line.indexOf(u'=');
        out << (eq < 0 ? line : line.mid(eq + 1));
    }
    return out;
}

ReportDbDataset::ReportDbDataset(const QString& name, Dataset* source, QObject* parent)
    : ReportDataset(name, parent), source_(source)
{
}

int ReportDbDataset::rowCount() const
{
    // A deleted or inactive source reads as having no rows.
    return source_ && source_->active() ? source_->recordCount() : 0;
}

QStringList ReportDbDataset::fieldNames() const
{
    QStringList out;
    if (source_)
        for (int i = 0; i < source_->fieldCount(); ++i)
            out << source_->fieldDef(i).name;
    return out;
}

QVariant ReportDbDataset::value(int row, const QString& field) const
{
    const int fi = source_ ? source_->fieldIndex(field) : -1;
    if (fi < 0)
        throw RuntimeError(u"Field %1.%2 not found"_s.arg(userName, field));
    // A secret (a private key) never reaches a report.
    const FieldDef& def = source_->fieldDef(fi);
    if (def.secret)
        return {};
    const QVariant v = source_->valueAt(row, fi);
    return def.type == FieldType::Currency ? money(v) : v;
}

QVariant ReportUserDataset::value(int row, const QString& field) const
{
    const qsizetype fi = fields.indexOf(field);
    if (fi < 0)
        throw RuntimeError(u"Field %1.%2 not found"_s.arg(userName, field));
    const QVariantList& r = rows.at(std::size_t(row));
    // In a row shorter than the field list, the missing fields read as empty.
    return fi < r.size() ? r.at(fi) : QVariant();
}
