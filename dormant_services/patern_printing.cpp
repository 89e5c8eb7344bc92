// Tpatern: the fax through HylaFAX's sendfax and the fax printer, printing through CUPS (lp,
// lpstat, lpoptions) and the default printer. Office documents, which neither CUPS nor
// sendfax reads, go as PDFs that LibreOffice makes of them.
#include "dormant_services/device_programs.h"
#include "dormant_services/device_settings.h"
#include "dormant_services/device_texts.h"
#include "dormant_services/office_convert.h"
#include "foundation/core/errors.h"
#include "foundation/patern_texts.h"
#include "foundation/upatern.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>

using namespace Qt::StringLiterals;
using namespace device_texts;

namespace {

// A program that is missing or fails ends the command with its own message.
QString runOrFail(Tpatern& p, const QString& program, const QStringList& args)
{
    const ProgramRun r = device_programs::run(program, args);
    if (!r.error.isEmpty())
        p.raiser(r.error);
    return r.output;
}

// The name under which CUPS knows the printer `name`, letter case ignored; empty when none.
QString findPrinter(Tpatern& p, const QString& name)
{
    const QString listed = runOrFail(p, u"lpstat"_s, {u"-e"_s});
    for (const QString& line : listed.split(u'\n', Qt::SkipEmptyParts)) {
        const QString printer = line.trimmed();
        if (printer.compare(name, Qt::CaseInsensitive) == 0)
            return printer;
    }
    return {};
}

QString findPrinterOrFail(Tpatern& p, const QString& name)
{
    const QString printer = findPrinter(p, name);
    if (printer.isEmpty())
        p.raiser(kPrinterNotFound + u'\r' + name);
    return printer;
}

bool isOfficeDocument(const QString& file)
{
    static const QStringList kinds{u"doc"_s, u"docx"_s, u"docm"_s, u"dotx"_s, u"rtf"_s, u"odt"_s, u"xls"_s, u"xlsx"_s,
                                   u"xlsm"_s, u"ods"_s, u"ppt"_s, u"pptx"_s, u"ppsx"_s, u"odp"_s};
    return kinds.contains(QFileInfo(file).suffix(), Qt::CaseInsensitive);
}

// The file as the print and fax programs take it: an Office document as a PDF in a working
// folder that lives as long as this does, any other file as it is.
class Printable {
public:
    Printable(Tpatern& p, const QString& file) : path_(file)
    {
        if (!isOfficeDocument(file))
            return;
        if (!office_convert::available())
            p.raiser(kProgramMissing + office_convert::kProgram);
        work_ = std::make_unique<QTemporaryDir>(Tpatern::tempdir() + u"print-XXXXXX"_s);
        if (!work_->isValid())
            p.raiser(work_->errorString());
        path_ = work_->filePath(u"document.pdf"_s);
        if (const QString e = office_convert::convert(file, u"pdf"_s, path_, p.officeTimeoutMs); !e.isEmpty())
            p.raiser(e);
    }
    const QString& path() const { return path_; }

private:
    QString path_;
    std::unique_ptr<QTemporaryDir> work_;
};

void printOn(Tpatern& p, const QString& printer, const QString& file)
{
    const Printable doc(p, file);
    runOrFail(p, u"lp"_s, {u"-d"_s, printer, u"--"_s, doc.path()});
}

// Waits in pauses of `tenths` tenths of a second, window alive, until one of the files exists;
// the printer's software gets the configured time, then the command ends with a message.
void waitForFiles(Tpatern& p, const QStringList& files, int tenths, const QString& printer)
{
    QDeadlineTimer deadline(qint64(DeviceSettings::load().printerWaitSeconds) * 1000);
    for (;;) {
        for (const QString& f : files) {
            if (QFileInfo::exists(f))
                return;
        }
        if (deadline.hasExpired())
            p.raiser(kPrinterNoAnswer + u'\r' + printer);
        p.sys_sleep(tenths, true);
    }
}

} // namespace

QString Tpatern::send_fax_to_windows(const QString& ano, const QString& afile, const QString& Aname,
                                     const QString& asharh)
{
    if (ano.isEmpty())
        raiser(kNoNumber);
    if (afile.isEmpty() || !QFileInfo(afile).isFile())
        raiser(kNoFile);
    const QString senderName = datasetretunstr(u"SELECT fax_name AS str FROM tbl_pub_options "_s);
    const QString senderNumber = datasetretunstr(u"SELECT fax_no AS str FROM tbl_pub_options "_s);
    // sendfax takes "name@number"; a name holding "@" would be read as part of the address.
    const QString name = QString(Aname).remove(u'@').trimmed();
    // The job takes the options given before its destination.
    QStringList args{u"-n"_s, u"-r"_s, asharh};
    if (!senderName.isEmpty())
        args << u"-f"_s << senderName;
    if (!senderNumber.isEmpty())
        args << u"-S"_s << senderNumber;
    const Printable doc(*this, afile);
    args << u"-d"_s << (name.isEmpty() ? ano : name + u'@' + ano) << u"--"_s << doc.path();
    const ProgramRun r = device_programs::run(u"sendfax"_s, args);
    if (!r.error.isEmpty()) {
        traybaloon(kFaxFailed + u'\r' + r.error, patern_texts::kAttention);
        return {};
    }
    QString result;
    static const QRegularExpression job(u"request id is (\\S+)"_s);
    for (auto it = job.globalMatch(r.output); it.hasNext();) {
        result = it.next().captured(1);
        traybaloon(kFaxJob + result, patern_texts::kAttention);
    }
    return result;
}

void Tpatern::sendfax(const QString& no, const QString& afile)
{
    if (no.isEmpty() || !QFileInfo(afile).isFile())
        return;
    traybaloon(kFaxSending, kFaxMaking, true);
    QFile::remove(tempdir() + kFaxTiff);
    QFile::remove(tempdir() + kFaxFinished);
    print_file(afile, kFaxPrinter);
    waitForFiles(*this, {tempdir() + kFaxFinished}, 1, kFaxPrinter);
    traybaloon(kFaxQueued, kFaxDone, true);
}

void Tpatern::print_file(const QString& afile, const QString& printer_name)
{
    const qint64 mode = datasetretunadad(u"SELECT isnull(send_printer,0)  as adad FROM tbl_pub_options"_s);
    if (mode == 0) {
        printOn(*this, findPrinterOrFail(*this, printer_name), afile);
        sys_sleep(5, true);
    } else if (mode == 1) {
        // Straight to the fax printer: the user's default printer is never changed, not even
        // for the moment of the print, so nothing else printed then goes to the fax.
        printOn(*this, findPrinterOrFail(*this, kFaxPrinter), afile);
        sys_sleep(5, true);
    }
}

void Tpatern::print_pdf(const QString& af)
{
    QFile::remove(tempdir() + kPdfFinished);
    printOn(*this, findPrinterOrFail(*this, kPdfPrinter), af);
    waitForFiles(*this, {tempdir() + kPdfResult, tempdir() + kPdfFinished}, 5, kPdfPrinter);
}

QString Tpatern::GetDefaultPrinter()
{
    // "system default destination: NAME", or "no system default destination".
    const QString out = runOrFail(*this, u"lpstat"_s, {u"-d"_s}).trimmed();
    const qsizetype colon = out.indexOf(u':');
    if (colon < 0)
        return {};
    return out.mid(colon + 1).trimmed().left(255);
}

void Tpatern::SetDefaultPrinter(const QString& NewDefPrinter)
{
    runOrFail(*this, u"lpoptions"_s, {u"-d"_s, NewDefPrinter});
}
