/*
 * Converts a file by running soffice headless into a temporary folder that holds both its profile
 * and its output, then copies the one file it made onto the target. The temporary folder and
 * everything in it is removed when convert returns, on every path.
 */
#include "dormant_services/office_convert.h"

#include "dormant_services/device_programs.h"
#include "dormant_services/office_texts.h"
#include "foundation/service_texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

using namespace Qt::StringLiterals;

bool office_convert::available()
{
    // Searches the PATH directories; it does not check that the program can run or convert.
    return !QStandardPaths::findExecutable(kProgram).isEmpty();
}

QString office_convert::convert(const QString& source, const QString& filter, const QString& target, int timeoutMs)
{
    const QFileInfo in(source);
    if (!in.isFile())
        return service_texts::kFileMissing + u'\r' + source;
    QTemporaryDir work;
    if (!work.isValid())
        return office_texts::kNotConverted + work.errorString();
    // The output folder is empty before the run, so any files in it afterwards are the ones
    // soffice wrote.
    const QString out = work.filePath(u"out"_s);
    const QStringList args{
        u"-env:UserInstallation="_s + QUrl::fromLocalFile(work.filePath(u"profile"_s)).toString(QUrl::FullyEncoded),
        u"--headless"_s, u"--invisible"_s, u"--norestore"_s, u"--nologo"_s, u"--nodefault"_s, u"--nolockcheck"_s,
        u"--convert-to"_s, filter, u"--outdir"_s, out,
        // An absolute path: a file name starting with "-" is never read as an option.
        in.absoluteFilePath()};
    const ProgramRun run = device_programs::run(kProgram, args, timeoutMs, true);
    if (!run.error.isEmpty())
        return run.error;
    // soffice ends well also when it could not load or convert the file: what counts is the
    // file it wrote.
    const QFileInfoList made = QDir(out).entryInfoList(QDir::Files);
    // No file means the conversion failed; more than one cannot be matched to the target, so it is
    // refused too.
    if (made.size() != 1)
        return office_texts::kNotConverted + source;
    QFile result(made.first().absoluteFilePath());
    // QSaveFile writes to a temporary file and replaces the target only on commit, so any failure
    // leaves an existing target unchanged.
    QSaveFile dest(target);
    if (!result.open(QIODevice::ReadOnly) || !dest.open(QIODevice::WriteOnly))
        return u"Cannot create file \"%1\". %2"_s.arg(target, dest.errorString());
    const QByteArray bytes = result.readAll();
    if (dest.write(bytes) != bytes.size() || !dest.commit())
        return u"Cannot create file \"%1\". %2"_s.arg(target, dest.errorString());
    return {};
}
