#include "foundation/core/app_paths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // Never the executable's folder: a build folder is deleted and rebuilt, the invoices are not.
    const QString user = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(user);
    return withSlash(user);
}

QString tempDir()
{
    const QString dir = appDir() + u"temp/"_s;
    QDir().mkdir(dir);
    // Working files may hold invoices and answers: an older folder open to others is closed too.
    // Opened without following a link, so a link put in its place never changes another folder.
    // (The name goes without its closing slash, which would make the link be followed.)
    const QByteArray path = QFile::encodeName(dir.chopped(1));
    const int fd = open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st {};
        if (fstat(fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & (S_IRWXG | S_IRWXO)))
            fchmod(fd, S_IRWXU);
        close(fd);
    }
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
