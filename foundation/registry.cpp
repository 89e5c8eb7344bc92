/*
 * Keeps the program's per-user settings in a native-format QSettings store under a fixed
 * organization and application name, opened afresh on each call. A key joins an address and a
 * name. Writes are synced at once, and on success the file and its folder are made private. The
 * protected pair runs values through SecretBox.
 */
#include "foundation/registry.h"

#include "foundation/core/errors.h"
#include "foundation/core/process_setup.h"
#include "foundation/core/secret_box.h"

#include <QFileInfo>
#include <QSettings>
#include <memory>

using namespace Qt::StringLiterals;

namespace registry {
namespace {

QString keyOf(const QString& addr, const QString& name)
{
    QString path = addr;
    // For example, "\Main\" with "err_dialog" gives "/Main/", then "Main", then "Main/err_dialog";
    // an empty address leaves the bare name.
    path.replace(u'\\', u'/');
    while (path.startsWith(u'/'))
        path.remove(0, 1);
    while (path.endsWith(u'/'))
        path.chop(1);
    return path.isEmpty() ? name : path + u'/' + name;
}

std::unique_ptr<QSettings> store()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, u"belqor"_s, u"tavrix"_s);
}

} // namespace

QString read(const QString& addr, const QString& name)
{
    const QVariant v = store()->value(keyOf(addr, name));
    if (!v.isValid())
        return {};
    if (!v.canConvert<QString>() || v.typeId() == QMetaType::QStringList)
        throw RuntimeError(u"Invalid data type for '%1'"_s.arg(name));
    return v.toString();
}

bool write(const QString& addr, const QString& name, const QString& value)
{
    const auto s = store();
    s->setValue(keyOf(addr, name), value);
    s->sync();
    // A write counts only if the sync reported no error and the store is writable.
    const bool ok = s->status() == QSettings::NoError && s->isWritable();
    // The settings hold the login: an older file or folder open to others is closed.
    if (ok) {
        process_setup::makePrivate(QFileInfo(s->fileName()).absolutePath());
        process_setup::makePrivate(s->fileName());
    }
    return ok;
}

QString readProtected(const QString& addr, const QString& name)
{
    const QString stored = read(addr, name);
    if (stored.isEmpty())
        return {};
    // A value that does not unprotect comes back as stored, so entries kept in plain text still
    // read.
    return SecretBox::forUser().unprotect(stored).value_or(stored);
}

bool writeProtected(const QString& addr, const QString& name, const QString& plain)
{
    try {
        // A failure to protect is reported as a failed write.
        return write(addr, name, SecretBox::forUser().protect(plain));
    } catch (const RuntimeError&) {
        return false;
    }
}

} // namespace registry
