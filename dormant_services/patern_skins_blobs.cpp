// Tpatern: skins (Qt style sheets under appdir/skins) and files kept in blob fields.
#include "foundation/upatern.h"

#include "dormant_services/rights_texts.h"
#include "dormant_services/statement_parts.h"
#include "foundation/core/app_paths.h"
#include "foundation/core/errors.h"
#include "foundation/patern_texts.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

using namespace Qt::StringLiterals;
using namespace statement_parts;

namespace {

// Reads the whole file into memory; a file that cannot be opened throws with its path and the
// reason.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw RuntimeError(u"Cannot open file \"%1\". %2"_s.arg(path, f.errorString()));
    return f.readAll();
}

// Writes the blob under a name the database holds, reduced to one component of `folder`.
QString writeBlob(const Field& blob, const QString& folder, const QString& storedName)
{
    const QString path = folder + u'/' + app_paths::safeComponent(storedName);
    // QSaveFile writes to a temporary file and puts it under the path only at commit, so a failed
    // write leaves no half-written file; any failing step throws.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(blob.value().toByteArray()) < 0 || !f.commit())
        throw RuntimeError(u"Cannot create file \"%1\". %2"_s.arg(path, f.errorString()));
    return path;
}

// Calls edit only when the row is not already being edited, so callers can use it freely before
// each change.
void editRow(Dataset& ds)
{
    if (!ds.editing())
        ds.edit();
}

} // namespace

void Tpatern::setskin(const QString& sk)
{
    // The name is reduced to one component so the file stays under skins; an empty name or an
    // unreadable file shows a message and keeps the current style sheet.
    QFile f(appdir() + u"skins/"_s + app_paths::safeComponent(sk));
    if (sk.isEmpty() || !f.open(QIODevice::ReadOnly)) {
        traybaloon(rights_texts::kSkinMissing, patern_texts::kAttention);
        return;
    }
    // Replaces the application's whole style sheet.
    qApp->setStyleSheet(QString::fromUtf8(f.readAll()));
}

void Tpatern::saveskin(const QString& sk)
{
    setskin(sk);
    execsql(u"update "_s + plainName(*this, trole, true) + u" set skin =?  where "_s + plainName(*this, fuid, false) +
                u"=?"_s,
            {sk, boundId(USER_ID)});
}

void Tpatern::blob_save(const Field& fmem, const Field& ffile, const QString& typ)
{
    const QString name = ffile.asString();
    if (name.isEmpty())
        return;
    const QString picked = sd_file(typ);
    if (picked.isEmpty())
        return; // a cancelled dialog writes nothing
    // Only the folder of the picked path is used, and the file takes the stored name: picking
    // "/home/u/out.pdf" for a stored "scan.pdf" writes "/home/u/scan.pdf".
    writeBlob(fmem, QFileInfo(picked).absolutePath(), name);
}

void Tpatern::blobsave(const Field& afield, const Field& afilenamefield)
{
    const QString suffix = QFileInfo(afilenamefield.asString()).suffix();
    // "a.pdf" gives the filter "*.pdf"; a name without a suffix gives "*".
    blob_save(afield, afilenamefield, suffix.isEmpty() ? u"*"_s : u"*."_s + suffix);
}

void Tpatern::blob_load(Field fmem, std::optional<Field> ffile, const QString& typ)
{
    const QString picked = op_file(typ, QString());
    if (picked.isEmpty())
        return;
    // The file is read before the row goes into editing, so an unreadable file leaves the row
    // untouched.
    const QByteArray content = readFile(picked);
    editRow(fmem.dataset());
    fmem.setValue(content);
    if (ffile)
        ffile->setValue(QFileInfo(picked).fileName());
}

void Tpatern::blobload(Dataset& adataset, const QString& afield, const QString& afilenamefield, const QString& filer)
{
    const QByteArray content = readFile(filer);
    editRow(adataset);
    adataset.field(afield).setValue(content);
    adataset.field(afilenamefield).setValue(QFileInfo(filer).fileName());
}

void Tpatern::blob_clear(Field fmem, Field ffile)
{
    editRow(fmem.dataset());
    fmem.clear();
    ffile.clear();
}

void Tpatern::blobclear(Dataset& adataset, const QString& afield, const QString& afilenamefield)
{
    editRow(adataset);
    adataset.field(afield).clear();
    adataset.field(afilenamefield).clear();
}

void Tpatern::blob_show(const Field& fmem, const Field& ffile)
{
    const QString name = ffile.asString();
    if (name.isEmpty())
        return;
    QString dir = tempdir();
    // writeBlob adds its own separator, so a trailing one is removed first.
    if (dir.endsWith(u'/'))
        dir.chop(1);
    openfile(writeBlob(fmem, dir, name), QString());
}

double Tpatern::GetBlobSize(const Field& Field)
{
    // Gives the size in kilobytes of 1024 bytes: 2048 bytes gives 2.0, and an empty or null value
    // gives 0.
    return double(Field.value().toByteArray().size()) / 1024.0;
}
