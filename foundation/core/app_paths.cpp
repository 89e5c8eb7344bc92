#include "foundation/core/app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace app_paths {
namespace {

QString withSlash(QString p)
{
    if (!p.endsWith(u'/'))
        p += u'/';
    return p;
}

} // namespace

QString appDir()
{
    const QString home = qEnvironmentVariable("TAVRIX_HOME");
    if (!home.isEmpty()) {
        QDir().mkpath(home);
        return withSlash(QDir(home).absolutePath());
    }
    const QString exeDir = QCoreApplication::applicationDirPath();
    if (!exeDir.isEmpty() && QFileInfo(exeDir).isWritable())
        return withSlash(exeDir);
    const QString user = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(user);
    return withSlash(user);
}

QString tempDir()
{
    const QString dir = appDir() + u"temp/"_s;
    QDir d;
    if (!d.exists(dir) && d.mkdir(dir))
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return dir;
}

QString dataDir()
{
    return appDir() + u"data/"_s;
}

QString safeComponent(const QString& name)
{
    QString out;
    for (QChar c : name) {
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c == u':')
            out += u'_';
        else
            out += c;
    }
    out = out.trimmed();
    if (out.isEmpty() || out == u"."_s || out == u".."_s)
        out = u"_"_s;
    return out;
}

} // namespace app_paths
