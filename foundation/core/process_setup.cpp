/*
 * Prepares the process and its data folder on Linux. harden tightens the file mask and turns off
 * core dumps, tuneAllocator and returnFreeMemory tune and shrink the glibc heap, and
 * provideDataFolder creates the data and temp folders and fills them from the shipped folder.
 * makePrivate serves these steps and restricts a path to its owner, but refuses a link or a path
 * owned by another user.
 */
#include "foundation/core/process_setup.h"

#include "foundation/core/app_paths.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <malloc.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace process_setup {
namespace {

// An empty digest when the file cannot be opened, so a missing data file never matches the shipped
// one and gets copied.
QByteArray digestOf(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result();
}

// Copies through a private temporary file, so a reader never sees half a file.
bool copyPrivate(const QString& from, const QString& to)
{
    QFile in(from);
    QSaveFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    if (out.write(in.readAll()) < 0 || !out.commit())
        return false;
    // After the commit the copy keeps only its owner's permission bits.
    return makePrivate(to);
}

} // namespace

bool harden()
{
    // Files and folders created afterwards get no group or other permission bits.
    umask(S_IRWXG | S_IRWXO);
    const rlimit none{0, 0};
    const bool noCore = setrlimit(RLIMIT_CORE, &none) == 0;
    const bool notDumpable = prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
    // True only when both calls succeed; the umask is set either way.
    return noCore && notDumpable;
}

void tuneAllocator()
{
    // Set, the threshold no longer moves; 1 MiB keeps the many small blocks in the heap.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
}

void returnFreeMemory()
{
    // A padding of 0 leaves no extra free space at the top of the heap.
    malloc_trim(0);
}

bool makePrivate(const QString& path)
{
    const QByteArray p = QFile::encodeName(path);
    struct stat st {};
    // A missing path, a link, or a path owned by another user is refused with false.
    if (lstat(p.constData(), &st) != 0 || S_ISLNK(st.st_mode) || st.st_uid != geteuid())
        return false;
    // A folder becomes 0700; a file keeps only its owner bits, so 0644 becomes 0600 and 0755
    // becomes 0700.
    const mode_t mode = S_ISDIR(st.st_mode) ? S_IRWXU : (st.st_mode & S_IRWXU);
    // chmod runs only when the mode differs.
    return (st.st_mode & 07777) == mode || chmod(p.constData(), mode) == 0;
}

QString shippedDir()
{
    return QCoreApplication::applicationDirPath() + u"/shipped/"_s;
}

QString provideDataFolder(const QString& shipped)
{
    const QString data = app_paths::dataDir();
    if (!QDir().mkpath(data))
        return u"پوشه داده های برنامه ساخته نشد: %1"_s.arg(data);
    makePrivate(data);
    // Called to create the temp folder and close it to others; its path is not needed here.
    app_paths::tempDir();

    QStringList missing;
    const QString settings = data + u"settings.ini"_s;
    // An existing settings file is never overwritten, so local edits survive a new installation.
    if (!QFileInfo::exists(settings)) {
        if (!QFileInfo::exists(shipped + u"settings.ini"_s) || !copyPrivate(shipped + u"settings.ini"_s, settings))
            missing << settings;
    }
    makePrivate(settings);
    const QString qm = data + u"farsi.qm"_s, shippedQm = shipped + u"farsi.qm"_s;
    // The translation is replaced whenever its SHA-256 differs from the shipped one; without a
    // shipped file it is left alone.
    if (QFileInfo::exists(shippedQm) && digestOf(qm) != digestOf(shippedQm) && !copyPrivate(shippedQm, qm))
        missing << qm;
    // An empty text means everything is in place.
    if (missing.isEmpty())
        return {};
    return u"فایل های برنامه در پوشه داده ها ساخته نشد:\r%1"_s.arg(missing.join(u'\r'));
}

} // namespace process_setup
