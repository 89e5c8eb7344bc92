// Tpatern: loading, showing, designing, printing and exporting reports, their script
// functions answered by the database, field aliases, the page stamp and preview buttons.
#include "foundation/upatern.h"

#include "dormant_services/report/report_services.h"
#include "dormant_services/report/report_texts.h"
#include "foundation/core/errors.h"

#include <QAction>
#include <QPointer>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The designer's texts of the current language.
void loadLocale(Tpatern& p)
{
    // The rep_gen value of the current language row names the subfolder. With no active dataset or
    // no current row, the base folder is used.
    Dataset& lang = p.tbl_lang();
    const QString repGen = lang.active() && lang.recNo() >= 0 ? lang.field(u"rep_gen"_s).asString() : QString();
    p.fr_locale(Tpatern::appdir() + u"data/language/report generator/"_s + repGen);
}

void loadTemplate(Report& r, const QString& filepath)
{
    // A missing file is no error: the report keeps what it holds.
    if (!filepath.isEmpty())
        r.loadFromFile(filepath);
}

} // namespace

// Made on first use with this object as its parent.
ReportServices& Tpatern::reports()
{
    if (!reports_)
        reports_ = new ReportServices(this);
    return *reports_;
}

// Locale, template, functions, prepare, preview. Functions are added after loading so the check
// against the template's own names sees that template.
void Tpatern::frloadshow(Report& frrep, const QString& filepath)
{
    loadLocale(*this);
    loadTemplate(frrep, filepath);
    fr_add_func(frrep);
    frrep.prepareReport();
    reports().preview(frrep, nullptr);
}

void Tpatern::frloaddesign(Report& frrep, const QString& filepath)
{
    loadLocale(*this);
    loadTemplate(frrep, filepath);
    fr_add_func(frrep);
    reports().design(frrep, nullptr);
}

void Tpatern::frloadprint(Report& frrep, const QString& filepath, bool shdialog, const QString& aprinter, int acopies)
{
    loadLocale(*this);
    loadTemplate(frrep, filepath);
    fr_add_func(frrep);
    frrep.prepareReport();
    // An empty printer name keeps the template's printer. The copy count is always set.
    if (!aprinter.isEmpty())
        frrep.printerName = aprinter;
    frrep.copies = acopies;
    reports().print(frrep, shdialog, nullptr);
}

// Unlike the other loaders, no locale is loaded here. The filter is given the target file and its
// dialog is turned off before the pages are exported.
void Tpatern::fr_export(const QString& frfile, Report& frrep, ReportExportFilter& afilter, const QString& exp_file)
{
    loadTemplate(frrep, frfile);
    fr_add_func(frrep);
    frrep.prepareReport();
    afilter.fileName = exp_file;
    afilter.showDialog = false;
    reports().exportPages(frrep, afilter, exp_file);
}

void Tpatern::fr_locale(const QString& masir)
{
    // A missing trailing slash is added, so "x/ar" gives "x/ar/frxrcClass.xml" and the three
    // others.
    const QString dir = masir.endsWith(u'/') ? masir : masir + u'/';
    for (const QString& f : {u"frxrcClass.xml"_s, u"frxrcDesgn.xml"_s, u"frxrcExports.xml"_s, u"frxrcInsp.xml"_s})
        reports().loadResources(dir + f);
}

void Tpatern::fr_add_func(Report& frrep)
{
    // The template's own queries run on the program's connection.
    if (!frrep.connection)
        frrep.connection = &con;
    const QStringList own = frrep.scriptItemNames(1000);
    for (const auto& f : report_texts::kFunctions) {
        const QString name = QString::fromUtf16(f.name);
        // Exact names: a template's own function of that name keeps its place.
        if (own.contains(name, Qt::CaseSensitive) || frrep.findFunction(name))
            continue;
        frrep.addFunction(QString::fromUtf16(f.declaration), report_texts::kCategory, QString::fromUtf16(f.description));
    }
    // Reset on every call, so each script function call reaches fr_func_res.
    frrep.onUserFunction = [this](const QString& n, const QVariantList& p) { return repUserFunction(n, p); };
}

QVariant Tpatern::repUserFunction(const QString& MethodName, const QVariantList& Params)
{
    return fr_func_res(MethodName, Params);
}

QVariant Tpatern::fr_func_res(const QString& MethodName, const QVariantList& Params)
{
    // A missing parameter is an invalid QVariant, which reads as 0 or an empty text.
    const auto arg = [&](int i) { return i < Params.size() ? Params[i] : QVariant(); };
    const QString& m = MethodName;
    if (m == u"NUMSTR"_s) {
        // Truncated towards zero, written as a whole number in decimal digits.
        const double v = arg(0).toDouble();
        // Values at or beyond about the qint64 limit, and NaN or infinities, are refused before
        // conversion. For example, 12.7 sends 12 and -3.9 sends -3.
        if (!std::isfinite(v) || std::fabs(v) >= 9.2e18)
            throw RuntimeError(u"NUMSTR: %1 is no whole number of the range"_s.arg(arg(0).toString()));
        // Only digits and a sign are inlined here; the text arguments below are bound instead.
        return datasetretunstr(u"select dbo.f_numstr("_s + QString::number(qint64(std::trunc(v))) + u") as str "_s);
    }
    if (m == u"TARIKHSTR"_s)
        return datasetretunstr(u"select dbo.f_tarikhstr(?) as str "_s, {arg(0).toString()});
    if (m == u"SRVTARIKH"_s)
        return serverdate();
    if (m == u"SRVZAMAN"_s)
        return servertime();
    if (m == u"TARIKHADD"_s)
        return dateader(arg(0).toString(), arg(1).toInt());
    if (m == u"TARIKHBETWEEN"_s)
        return datasetretunadad(u"select dbo.f_datebettween(?,?) as adad"_s, {arg(0).toString(), arg(1).toString()});
    if (m == u"TIMEBETWEEN"_s)
        return datasetretunadad(u"select dbo.f_timebettween(?,?) as adad"_s, {arg(0).toString(), arg(1).toString()});
    if (m == u"LANGSTR"_s)
        return lang_str(arg(0).toString());
    // ARZPAYE, ARZREP and any other name: no answer.
    return {};
}

// Aliases are rebuilt from scratch as "name=displayName". Fields for which substr_exist finds "id"
// in the display name get no alias.
void Tpatern::frlink(ReportDbDataset& linker)
{
    linker.fieldAliases.clear();
    if (Dataset* ds = linker.dataSet())
        for (int i = 0; i < ds->fieldCount(); ++i) {
            const FieldDef& f = ds->fieldDef(i);
            if (!substr_exist(f.displayName(), u"id"_s))
                linker.fieldAliases << f.name + u'=' + f.displayName();
        }
    linker.enabled = true;
}

void Tpatern::fr_setcaps(QObject* aform)
{
    if (!aform)
        return;
    // The database-bound report datasets only; report datasets of other kinds stay as they are.
    for (ReportDbDataset* d : aform->findChildren<ReportDbDataset*>())
        frlink(*d);
}

void Tpatern::fr_set_watermark(Report& arep)
{
    try {
        // Each page gets a memo named watermark1, watermark2 and so on. If a page already holds
        // that name, the suffixes _2, _3 and onwards are tried until one is free.
        for (std::size_t i = 0; i < arep.prepared.size(); ++i) {
            report::PreparedPage& page = arep.prepared[i];
            report::ReportObject o;
            o.kind = report::ObjectKind::Memo;
            o.name = u"watermark%1"_s.arg(i + 1);
            for (int n = 2; std::any_of(page.objects.begin(), page.objects.end(), [&](const auto& x) { return x.name == o.name; }); ++n)
                o.name = u"watermark%1_%2"_s.arg(i + 1).arg(n);
            // A strip 20 wide and 200 tall, placed just left of the page edge and 400 px above the
            // paper bottom, with its text rotated 90 degrees.
            o.rect = QRectF(-20, page.page.paperHeightPx() - 400, 20, 200);
            o.text = iniapp_www;
            o.rotation = 90;
            o.wordWrap = false;
            o.font = {u"Arial"_s, 7, true, false};
            page.objects.push_back(o);
        }
    } catch (...) {
        // The stamp never stops a report.
    }
    // Called even when stamping stopped partway, so the pages stamped so far are shown.
    arep.pagesChanged();
}

void Tpatern::fr_add_prew_but(Report& arep, const QString& cap, int AWidth, int Aleft, QAction* act)
{
    // The button holds a QPointer, so a deleted action is skipped instead of triggered.
    QPointer<QAction> a(act);
    arep.addPreviewButton({cap, AWidth, Aleft, [a] {
                               if (a)
                                   a->trigger();
                           }});
}
