#pragma once
// The report components of the shared services object: the report `rep`, the designer's
// settings `tarahi`, the export filters by their component names, and the designer's texts.
// Printing and the office conversions go through hooks that tests replace.
#include "dormant_services/report/report.h"
#include "dormant_services/report/report_export.h"
#include "dormant_services/report/report_prepared_file.h"

#include <QHash>
#include <QObject>

#include <functional>

class QPrinter;
class QWidget;

struct ReportDesignerSettings {
    QString scriptLanguage = QStringLiteral("PascalScript");
    report::ReportFont font{QStringLiteral("Arial"), 13 * 72.0 / 96.0}; // 13 pixels
    report::PageSetup page;                                             // A4 portrait, 10 mm margins
    QString extension = QStringLiteral("fr3");
    bool rightToLeft = false;
};

class ReportServices : public QObject {
    Q_OBJECT
public:
    explicit ReportServices(QObject* parent = nullptr);

    Report* rep;
    ReportDesignerSettings tarahi;
    ReportExportFilter *pdfer, *htmler, *xlser, *exlser, *bifer, *xmler, *rtfer, *docxer, *odser, *odter, *ppter,
        *HTML5Diver, *HTML4Diver, *csv, *txter, *stexer, *dbfer, *bmper, *jpjer, *tiffer, *gifer, *marixer, *mailer;
    QList<ReportExportFilter*> filters() const;
    // The compressor and encryption components: how the preview saves a prepared report.
    ReportPreparedFileSettings preparedFile;

    // The designer's texts by resource name, loaded by fr_locale.
    QHash<QString, QString> resources;
    QString res(const QString& name, const QString& fallback) const { return resources.value(name, fallback); }
    // Reads resource files of the form <Resources><StrRes Name=".." Text=".."/></Resources>;
    // a missing file is skipped, a malformed one is a RuntimeError.
    void loadResources(const QString& file);

    // Called on every printer before it prints (tests send the pages to a file).
    std::function<void(QPrinter&)> printerSetup;
    // The LibreOffice program for the office formats (empty: soffice on PATH) and its bound.
    QString officeProgram;
    int officeTimeoutMs = 180000;

    // Writes the prepared pages of `r` through the filter into `file`; throws RuntimeError.
    void exportPages(const Report& r, const ReportExportFilter& f, const QString& file);
    // Prints the prepared pages; false when the print dialog was cancelled.
    bool print(Report& r, bool showDialog, QWidget* parent);
    // Shows the preview modally; `designer` edits the template from its edit button.
    void preview(Report& r, QWidget* parent);
    // Opens the designer modally on the report's template.
    void design(Report& r, QWidget* parent);
};

// Writes a kind the core does not write itself: TIFF, and the office formats through
// LibreOffice headless with a profile of its own. Throws RuntimeError.
void report_office_export(const ReportServices& s, const report::PreparedPages& pages, const ReportExportFilter& f,
                          const QString& file);
