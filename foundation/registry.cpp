#include "foundation/registry.h"

#include "foundation/core/errors.h"
#include "foundation/core/secret_box.h"

#include <QSettings>
#include <memory>

using namespace Qt::StringLiterals;

namespace registry {
namespace {

QString keyOf(const QString& addr, const QString& name)
{
    QString path = addr;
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
    return s->status() == QSettings::NoError && s->isWritable();
}

QString readProtected(const QString& addr, const QString& name)
{
    const QString stored = read(addr, name);
    if (stored.isEmpty())
        return {};
    return SecretBox::forUser().unprotect(stored).value_or(stored);
}

bool writeProtected(const QString& addr, const QString& name, const QString& plain)
{
    try {
        return write(addr, name, SecretBox::forUser().protect(plain));
    } catch (const RuntimeError&) {
        return false;
    }
}

} // namespace registry
