// The export kinds above the core: TIFF through libtiff, and the office formats converted by
// LibreOffice headless from what the core writes (HTML, XLSX or PDF), with a profile of its
// own in a working folder and a bounded wait.
#include "dormant_services/report/report_services.h"

#include "dormant_services/office_convert.h"
#include "dormant_services/report/report_render.h"
#include "dormant_services/tiff_file.h"
#include "foundation/core/app_paths.h"
#include "foundation/core/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// Puts a finished file under the target's name, replacing an older one only now.
void moveInto(const QString& from, const QString& file)
{
    // The old file is removed first so the rename cannot be refused for an existing target. If the
    // rename fails, for example across file systems, a copy is tried instead.
    QFile::remove(file);
    if (!QFile::rename(from, file) && !QFile::copy(from, file))
        throw RuntimeError(u"Cannot create file \"%1\"."_s.arg(file));
}

// Renders each page as a 96 dpi image into a ".part" file beside the target. The file is moved
// into place only if every page and the final write succeeded; otherwise the partial file is
// deleted and the error is reported.
void writeTiff(const report::PreparedPages& pages, const QString& file)
{
    const QString part = file + u".part"_s;
    QFile out(part);
    if (!out.open(QIODevice::ReadWrite | QIODevice::Truncate))
        throw RuntimeError(u"Cannot create file \"%1\". %2"_s.arg(file, out.errorString()));
    QString error;
    bool ok = true;
    {
        TiffWriter w(&out);
        // `ok &&` short-circuits: after the first failed page no more pages are rendered, and
        // `error` keeps that first message.
        for (const report::PreparedPage& pg : pages)
            ok = ok && w.addPage(report_render::pageImage(pg), 96, 96, &error);
        ok = ok && w.finish(&error);
    }
    out.close();
    if (!ok) {
        QFile::remove(part);
        throw RuntimeError(u"Cannot create file \"%1\". %2"_s.arg(file, error));
    }
    moveInto(part, file);
}

// Describes how one office format is made: which core export is written first, under which name in
// the working folder, which import filter to force, and the target as extension:filter.
struct Conversion {
    ReportExportKind source; // what the core writes first
    QString sourceName;
    QString inFilter; // empty: LibreOffice chooses
    QString target;   // extension:filter
};

// Word-processing formats go through HTML, spreadsheet formats through XLSX, and slides through
// PDF opened with the PDF import filter. Xls and Biff share one conversion, and any kind not
// listed gets none.
std::optional<Conversion> conversionFor(ReportExportKind k)
{
    const QString html = u"HTML (StarWriter)"_s;
    switch (k) {
    case ReportExportKind::Docx: return Conversion{ReportExportKind::Html, u"report.html"_s, html, u"docx:MS Word 2007 XML"_s};
    case ReportExportKind::Odt: return Conversion{ReportExportKind::Html, u"report.html"_s, html, u"odt:writer8"_s};
    case ReportExportKind::Rtf: return Conversion{ReportExportKind::Html, u"report.html"_s, html, u"rtf:Rich Text Format"_s};
    case ReportExportKind::Xls:
    case ReportExportKind::Biff: return Conversion{ReportExportKind::Xlsx, u"report.xlsx"_s, {}, u"xls:MS Excel 97"_s};
    case ReportExportKind::Ods: return Conversion{ReportExportKind::Xlsx, u"report.xlsx"_s, {}, u"ods:calc8"_s};
    case ReportExportKind::Pptx:
        return Conversion{ReportExportKind::Pdf, u"report.pdf"_s, u"impress_pdf_import"_s, u"pptx:Impress MS PowerPoint 2007 XML"_s};
    default: return std::nullopt;
    }
}

void convert(const ReportServices& s, const report::PreparedPages& pages, const Conversion& c, const QString& file)
{
    // A configured program takes precedence over a search of PATH; either way it must exist and be
    // executable.
    const QString program = s.officeProgram.isEmpty() ? QStandardPaths::findExecutable(office_convert::kProgram) : s.officeProgram;
    if (program.isEmpty() || !QFileInfo(program).isExecutable())
        throw RuntimeError(u"LibreOffice (soffice) is not installed: the report cannot be written as %1"_s.arg(QFileInfo(file).suffix()));
    // The working folder and everything in it is deleted when `work` goes out of scope, including
    // when an error is thrown.
    QTemporaryDir work(app_paths::tempDir() + u"report-XXXXXX"_s);
    if (!work.isValid())
        throw RuntimeError(u"Cannot create a working folder. %1"_s.arg(work.errorString()));
    const QString source = work.filePath(c.sourceName);
    ReportExportFilter first(c.source, QString());
    report_export::write(pages, first, source);
    // A fresh profile inside the working folder, given as a file URL, keeps this run apart from
    // any other profile.
    QStringList args{u"--headless"_s, u"--norestore"_s, u"--nologo"_s, u"--nolockcheck"_s,
                     u"-env:UserInstallation="_s + QUrl::fromLocalFile(work.filePath(u"profile"_s)).toString()};
    if (!c.inFilter.isEmpty())
        args << u"--infilter="_s + c.inFilter;
    args << u"--convert-to"_s << c.target << u"--outdir"_s << work.filePath(u"out"_s) << source;
    QProcess p;
    // Output and error streams are merged so readAll can quote them if the conversion fails.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(30000))
        throw RuntimeError(u"LibreOffice did not start: %1"_s.arg(p.errorString()));
    // On timeout the process is killed and given 5 seconds to exit before the error is raised.
    if (!p.waitForFinished(s.officeTimeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        throw RuntimeError(u"LibreOffice did not finish the conversion in time"_s);
    }
    // The output is expected at out/report.<extension>, where the extension comes from the target;
    // "docx:MS Word 2007 XML" gives out/report.docx. A zero exit without that file still counts as
    // failure.
    const QString ext = c.target.section(u':', 0, 0);
    const QString made = work.filePath(u"out/report."_s + ext);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || !QFile::exists(made))
        throw RuntimeError(u"LibreOffice could not convert the report: %1"_s.arg(QString::fromLocal8Bit(p.readAll()).trimmed()));
    moveInto(made, file);
}

} // namespace

// TIFF is written directly. Other kinds are converted if conversionFor knows them, and anything
// else is refused with the filter's caption.
void report_office_export(const ReportServices& s, const report::PreparedPages& pages, const ReportExportFilter& f,
                          const QString& file)
{
    if (f.kind == ReportExportKind::Tiff)
        return writeTiff(pages, file);
    if (const std::optional<Conversion> c = conversionFor(f.kind))
        return convert(s, pages, *c, file);
    throw RuntimeError(u"Reports cannot be exported as %1 here"_s.arg(f.caption()));
}
