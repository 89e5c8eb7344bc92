// Tpatern: folder deletion inside the program's folders, the help viewer, programs and files
// through the desktop (argument lists, never a shell) and the latest version on the site.
#include "foundation/upatern.h"

#include "dormant_services/helper_texts.h"
#include "foundation/core/text_rules.h"
#include "foundation/patern_texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

using namespace Qt::StringLiterals;
using namespace helper_texts;

void Tpatern::DeleteDirectory(const QString& DirName)
{
    if (DirName.trimmed().isEmpty())
        raiser(kFolderRefused + DirName);
    const QFileInfo fi(DirName);
    if (!fi.exists() || !fi.isDir())
        return;
    // Only a folder strictly inside the program's home folder: never the root, the user's
    // home or the program's folder itself, also not through a link that leads elsewhere.
    const QString target = fi.canonicalFilePath();
    const QString home = QFileInfo(appdir()).canonicalFilePath();
    const bool inside = !home.isEmpty() && target.startsWith(home + u'/') && target != QDir::homePath() &&
                        target != QDir::rootPath();
    if (!inside)
        raiser(kFolderRefused + DirName);
    QDir(target).removeRecursively(); // the outcome is not reported
}

void Tpatern::showhelppart(const QString& chmfile, const QString& apart)
{
    if (apart.isEmpty())
        return;
    // The compiled help viewer the scripts install opens the page itself; without it the
    // desktop's viewer of the file opens it at its first page.
    const QString viewer = QStandardPaths::findExecutable(u"xchm"_s);
    const bool shown = viewer.isEmpty()
                           ? launcher().openUrl(QUrl::fromLocalFile(QFileInfo(chmfile).absoluteFilePath()))
                           : launcher().startDetached(viewer, {chmfile + u"#xchm:/"_s + apart + u".htm"_s});
    if (!shown)
        traybaloon(kNoHelpViewer + chmfile, patern_texts::kAttention);
}

void Tpatern::showfile_ex(const QString& averb, const QString& afile, const QString& apar, int awin_state)
{
    Q_UNUSED(awin_state) // the desktop decides how a started program shows
    const QFileInfo fi(afile);
    const QString verb = averb.trimmed().toLower();
    if (verb == u"print"_s)
        launcher().startDetached(u"lp"_s, {fi.absoluteFilePath()});
    else if (fi.isFile() && fi.isExecutable())
        // The parameters become the program's arguments, split as a command line is but never
        // read by a shell.
        launcher().startDetached(fi.absoluteFilePath(), QProcess::splitCommand(apar));
    else if (fi.exists())
        launcher().openUrl(QUrl::fromLocalFile(fi.absoluteFilePath()));
    else if (afile.contains(u"://"_s))
        open_url(afile); // web pages only; a missing file starts nothing
    sys_sleep(3, true);
}

QString Tpatern::www_ver()
{
    const QString file = tempdir() + u"ver.txt"_s;
    QFile::remove(file);
    dl_file(httper, u"http://"_s + iniapp_www + u"/downlod/ver.txt"_s, file, false, downloadBounds.versionFile);
    if (!QFileInfo::exists(file))
        return {};
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return text::trim(QString::fromUtf8(f.readLine()));
}
