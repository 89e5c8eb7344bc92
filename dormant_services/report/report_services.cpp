/*
 * Owns one Report and a fixed set of export filters. Each filter is a QObject child made through
 * make with a kind and an object name. filters() finds them again by looking up direct children,
 * so any filter given this object as its parent also appears in the preview's export menu.
 * loadResources fills the resources from StrRes elements, and exportPages gives the prepared pages
 * to report_export::write, falling back to report_office_export when that returns false.
 */
#include "dormant_services/report/report_services.h"

#include "dormant_services/report/report_texts.h"
#include "foundation/core/errors.h"

#include <QFile>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

ReportServices::ReportServices(QObject* parent) : QObject(parent), rep(new Report(this))
{
    rep->setObjectName(u"rep"_s);
    // One empty A4 page with 10 mm margins.
    rep->tmpl.page = tarahi.page;
    // With this name, print uses the system's default printer.
    rep->printerName = report_texts::kDefaultPrinter;
    const auto make = [this](ReportExportKind k, const QString& name) { return new ReportExportFilter(k, name, this); };
    pdfer = make(ReportExportKind::Pdf, u"pdfer"_s);
    htmler = make(ReportExportKind::Html, u"htmler"_s);
    xlser = make(ReportExportKind::Xls, u"xlser"_s);
    exlser = make(ReportExportKind::Xlsx, u"exlser"_s);
    bifer = make(ReportExportKind::Biff, u"bifer"_s);
    xmler = make(ReportExportKind::Xml, u"xmler"_s);
    rtfer = make(ReportExportKind::Rtf, u"rtfer"_s);
    docxer = make(ReportExportKind::Docx, u"docxer"_s);
    odser = make(ReportExportKind::Ods, u"odser"_s);
    odter = make(ReportExportKind::Odt, u"odter"_s);
    ppter = make(ReportExportKind::Pptx, u"ppter"_s);
    HTML5Diver = make(ReportExportKind::Html5Div, u"HTML5Diver"_s);
    HTML4Diver = make(ReportExportKind::Html4Div, u"HTML4Diver"_s);
    // HTML4Diver does not embed pictures, unlike the filter's default.
    HTML4Diver->embedPictures = false;
    csv = make(ReportExportKind::Csv, u"csv"_s);
    txter = make(ReportExportKind::Text, u"txter"_s);
    // txter and stexer share the Text kind and differ only in name.
    stexer = make(ReportExportKind::Text, u"stexer"_s);
    dbfer = make(ReportExportKind::Dbf, u"dbfer"_s);
    bmper = make(ReportExportKind::Bmp, u"bmper"_s);
    jpjer = make(ReportExportKind::Jpeg, u"jpjer"_s);
    tiffer = make(ReportExportKind::Tiff, u"tiffer"_s);
    gifer = make(ReportExportKind::Gif, u"gifer"_s);
    marixer = make(ReportExportKind::DotMatrix, u"marixer"_s);
    mailer = make(ReportExportKind::Mail, u"mailer"_s);
}

QList<ReportExportFilter*> ReportServices::filters() const
{
    // Direct children only, in child order, which is also the order of the export menu.
    return findChildren<ReportExportFilter*>(QString(), Qt::FindDirectChildrenOnly);
}

void ReportServices::loadResources(const QString& file)
{
    QFile f(file);
    // A file that is missing or cannot be opened is ignored, and the texts loaded so far stay.
    if (!f.open(QIODevice::ReadOnly))
        return;
    QXmlStreamReader r(&f);
    while (!r.atEnd()) {
        // Only StrRes elements count, each mapping its Name to its Text.
        if (r.readNext() == QXmlStreamReader::StartElement && r.name() == u"StrRes"_s)
            resources.insert(r.attributes().value(u"Name"_s).toString(), r.attributes().value(u"Text"_s).toString());
    }
    // Malformed XML throws, but entries read before the fault are kept.
    if (r.hasError())
        throw RuntimeError(u"The report texts \"%1\" cannot be read (line %2): %3"_s.arg(file).arg(r.lineNumber()).arg(r.errorString()));
}

void ReportServices::exportPages(const Report& r, const ReportExportFilter& f, const QString& file)
{
    if (file.isEmpty())
        throw RuntimeError(u"The export has no file name"_s);
    // A false result means report_export::write did not handle this filter, so the office exporter
    // takes it.
    if (!report_export::write(r.prepared, f, file))
        report_office_export(*this, r.prepared, f, file);
}
