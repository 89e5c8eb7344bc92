// Tpatern: the program's temporary folders, their size and their clean-up.
#include "foundation/upatern.h"

#include "db_maintenance/admin_texts.h"
#include "foundation/patern_texts.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QString withoutSlash(QString p)
{
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    return p;
}

// True when `dir` is `outer` or lies inside it.
bool within(const QString& dir, const QString& outer)
{
    const QString o = withoutSlash(outer);
    return dir == o || dir.startsWith(o == u"/"_s ? o : o + u'/');
}

// `dir` is one of the program's temporary folders as it should be: a real folder of this
// user (not a link that leads elsewhere) that holds neither the home folder nor the shared
// temporary folder.
bool isOurTempFolder(const QString& dir)
{
    const QFileInfo fi(withoutSlash(dir));
    const QString real = fi.canonicalFilePath();
    if (fi.isSymLink() || !fi.isDir() || real.isEmpty())
        return false;
    for (const QString& shared : {QDir::homePath(), QDir::tempPath(), QDir::rootPath()}) {
        const QString s = QFileInfo(shared).canonicalFilePath();
        if (!s.isEmpty() && within(s, real))
            return false;
    }
    struct stat st {};
    return lstat(QFile::encodeName(real).constData(), &st) == 0 && st.st_uid == geteuid();
}

qint64 bytesIn(const QDir& dir, bool subdir)
{
    qint64 total = 0;
    const auto files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QFileInfo& f : files)
        total += f.size();
    if (!subdir)
        return total;
    const auto dirs = dir.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& d : dirs)
        if (!d.fileName().startsWith(u'.'))
            total += bytesIn(QDir(d.absoluteFilePath()), true);
    return total;
}

} // namespace

QString Tpatern::GetTempDirectory()
{
    // Under the user's own cache folder, not the shared /tmp: no other user can place it.
    const QString dir =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + u"/belqor-tavrix/temp/"_s;
    if (QDir().mkpath(dir))
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return dir;
}

qint64 Tpatern::GetDirSize(const QString& dir, bool subdir)
{
    return bytesIn(QDir(dir), subdir) / 1048576;
}

void Tpatern::free_temp(bool ques, bool cleaner, bool defrag, int limit_mb)
{
    // The system's clean-up commands, disk clean-up and defragmenter have no safe
    // counterpart here: only the program's own folders are emptied.
    Q_UNUSED(cleaner);
    Q_UNUSED(defrag);
    const QString userTemp = GetTempDirectory();
    const QString ownTemp = tempdir();
    for (const QString& dir : {userTemp, ownTemp})
        if (!isOurTempFolder(dir))
            raiser(admin_texts::kTempNotOurs + patern_texts::kCR + dir);
    const qint64 size = GetDirSize(userTemp, true);
    if (limit_mb > 0 && size < limit_mb)
        return;
    if (ques)
        checkermsg(admin_texts::kFreeTempAsk + patern_texts::kCR + userTemp + u"  "_s + QString::number(size) +
                   u" MB"_s);
    adelfiles(userTemp, u"*.*"_s);
    adelfiles(ownTemp, u"*.*"_s);
}
