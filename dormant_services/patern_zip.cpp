// Tpatern: zip archives of files (libzip), and their extraction into one folder only.
#include "foundation/upatern.h"

#include "dormant_services/file_mask.h"
#include "dormant_services/helper_texts.h"
#include "foundation/core/errors.h"
#include "foundation/core/zip_parts.h"
#include "foundation/patern_texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;
using namespace helper_texts;

namespace {
using zip_parts::openError;
using zip_parts::ZipHandle;

QString zipError(zip_t* z)
{
    return QString::fromUtf8(zip_strerror(z));
}

// Called by libzip during zip_close with this object as user data. The fraction 0..1 becomes a
// percentage, so 0.374 gives 37.
void saveProgress(zip_t*, double progress, void* ud)
{
    bool abort = false;
    try {
        static_cast<Tpatern*>(ud)->zipperArchiveSaveProgress(nullptr, int(std::lround(progress * 100)), abort);
    } catch (...) { // nothing may leave through the library's C code
    }
}

// The path inside `folder` an entry names, or empty when the name would leave the folder.
QString entryTarget(const QString& folder, const QString& name)
{
    // Refuses empty and absolute names, backslashes and NUL characters.
    if (name.isEmpty() || name.startsWith(u'/') || name.contains(u'\\') || name.contains(QChar(0)))
        return {};
    // Any ".." part is refused, even one like "a/../b" that would stay inside.
    for (const QString& part : name.split(u'/', Qt::SkipEmptyParts))
        if (part == u".."_s)
            return {};
    // Comparing against folder plus '/' rejects a sibling such as "/x/out2" for folder "/x/out".
    // It also rejects a name that cleans to the folder itself.
    const QString target = QDir::cleanPath(folder + u'/' + name);
    return target.startsWith(folder + u'/') ? target : QString();
}
} // namespace

// a_ref is a file mask. The archive's own path is left out, so an archive written inside the
// folder it packs is not packed into itself.
void Tpatern::zip_file(const QString& a_ref, const QString& afile)
{
    // A new archive each time, never entries added to an old one.
    QFile::remove(afile);
    const QString archive = QFileInfo(afile).absoluteFilePath();
    QFileInfoList files;
    for (const QFileInfo& f : file_mask::matchingFiles(a_ref))
        if (f.absoluteFilePath() != archive)
            files << f;
    if (files.isEmpty()) {
        // libzip writes no file for an archive without entries: the empty archive is its end
        // record alone, which every zip reader opens as an archive of nothing.
        QSaveFile out(afile);
        // 22 bytes: the end-of-central-directory signature followed by 18 zero bytes for its
        // counts, sizes and comment length.
        const QByteArray endRecord = QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');
        if (!out.open(QIODevice::WriteOnly) || out.write(endRecord) != endRecord.size() || !out.commit())
            throw RuntimeError(u"Cannot create file \"%1\". %2"_s.arg(afile, out.errorString()));
    } else {
        int code = 0;
        ZipHandle z(zip_open(QFile::encodeName(afile).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code));
        if (!z)
            throw RuntimeError(u"Cannot create file \"%1\". %2"_s.arg(afile, openError(code)));
        for (const QFileInfo& f : std::as_const(files)) {
            zip_source_t* src = zip_source_file(z.get(), QFile::encodeName(f.absoluteFilePath()).constData(), 0, -1);
            if (!src)
                throw RuntimeError(zipError(z.get()));
            // Entries are named by the file name alone. With ZIP_FL_OVERWRITE, two matched files
            // of the same name leave only the later one. libzip keeps the source only on success,
            // so a failed add frees it here.
            if (zip_file_add(z.get(), f.fileName().toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
                zip_source_free(src);
                throw RuntimeError(zipError(z.get()));
            }
        }
        // The callback fires at steps of 1% while zip_close writes.
        zip_register_progress_callback_with_state(z.get(), 0.01, saveProgress, nullptr, this);
        // zip_close writes the archive and frees it on success, which is why the handle is then
        // released rather than freed again.
        if (zip_close(z.get()) != 0)
            throw RuntimeError(zipError(z.get()));
        z.release();
    }
    // FileSize gives kilobytes. Dividing by 1024 gives megabytes to four places, so 2048 KB shows
    // "2 mb". A missing file's -1 shows as 0.
    const double mb = std::round(FileSize(afile) / 1024.0 * 10000.0) / 10000.0;
    traybaloon(kZipped + afile + patern_texts::kCR + QString::number(qMax(mb, 0.0), 'g', 15) + u" mb"_s,
               patern_texts::kAttention);
}

void Tpatern::unzip_file(const QString& afile, const QString& folder)
{
    int code = 0;
    ZipHandle z(zip_open(QFile::encodeName(afile).constData(), ZIP_RDONLY, &code));
    if (!z)
        throw RuntimeError(u"Cannot open file \"%1\". %2"_s.arg(afile, openError(code)));
    // The folder is made first because canonicalFilePath is empty for a path that does not exist.
    // The canonical form resolves links so the entry checks compare real paths.
    QDir().mkpath(folder);
    const QString root = QFileInfo(folder).canonicalFilePath();
    const zip_int64_t n = zip_get_num_entries(z.get(), 0);
    // Every name is checked before anything is written: a refused archive leaves nothing.
    QStringList targets;
    for (zip_int64_t i = 0; i < n; ++i) {
        const QString name = QString::fromUtf8(zip_get_name(z.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS));
        const QString target = entryTarget(root, name);
        if (target.isEmpty())
            raiser(kZipEntryOutside + name);
        targets << target;
    }
    for (zip_int64_t i = 0; i < n; ++i) {
        const QString& target = targets[int(i)];
        const QString name = QString::fromUtf8(zip_get_name(z.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS));
        // Names ending in '/' are folder entries and only create their folder.
        if (name.endsWith(u'/')) {
            QDir().mkpath(target);
            continue;
        }
        QDir().mkpath(QFileInfo(target).absolutePath());
        std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> in(zip_fopen_index(z.get(), zip_uint64_t(i), 0), zip_fclose);
        if (!in)
            throw RuntimeError(zipError(z.get()));
        // QSaveFile writes under its final name only on commit. An entry that fails is not left
        // half written, though entries extracted before it remain.
        QSaveFile out(target);
        if (!out.open(QIODevice::WriteOnly))
            throw RuntimeError(u"Cannot create file \"%1\". %2"_s.arg(target, out.errorString()));
        char buf[65536];
        // zip_fread returns 0 at the end of the entry and a negative number on a read error.
        for (zip_int64_t got; (got = zip_fread(in.get(), buf, sizeof buf)) != 0;) {
            if (got < 0 || out.write(buf, got) != got)
                throw RuntimeError(u"Cannot extract \"%1\" from \"%2\""_s.arg(name, afile));
        }
        if (!out.commit())
            throw RuntimeError(u"Cannot create file \"%1\". %2"_s.arg(target, out.errorString()));
    }
}

// The percentage goes to prog_pos with 100 as the whole.
void Tpatern::zipperArchiveSaveProgress(QObject* Sender, int Progress, bool& Abort)
{
    Q_UNUSED(Sender)
    Q_UNUSED(Abort)
    prog_pos(Progress, 100, true, kZipSave);
}
