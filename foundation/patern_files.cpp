// Tpatern: file and folder pickers, the shell's open of files, folders and addresses, and
// files by pattern or in use.
#include "foundation/upatern.h"

#include "foundation/core/text_rules.h"
#include "foundation/patern_texts.h"
#include "foundation/service_texts.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

QString Tpatern::op_folder()
{
    // A cancelled dialog is a cancel: empty text, never a folder the caller would write into.
    QString d = ui().pickFolder();
    if (d.isEmpty())
        return {};
    if (!d.endsWith(u'/'))
        d += u'/';
    return d;
}

QString Tpatern::op_file(const QString& typ, const QString& adir)
{
    return ui().openFile(typ, adir);
}

QString Tpatern::sd_file(const QString& typ)
{
    const QString f = ui().saveFile(typ);
    if (f.isEmpty() || typ == u"*.*"_s)
        return f;
    // The pattern's extension is added as the dialog's caller expects, even when typed.
    static const QRegularExpression ext(u"\\*(\\.[^\\s;,()*]+)"_s);
    const auto m = ext.match(typ);
    return m.hasMatch() ? f + m.captured(1) : f;
}

void Tpatern::openfile(const QString& af, const QString& apar)
{
    const QString check = apar.isEmpty() ? af : apar;
    if (af.isEmpty() || !QFileInfo::exists(check))
        raiser(service_texts::kFileMissing + patern_texts::kCR + af);
    const QString file = QFileInfo(check).absoluteFilePath();
    const bool opened = apar.isEmpty() ? launcher().openUrl(QUrl::fromLocalFile(file))
                                       : launcher().startDetached(af, {apar}); // `af` opens `apar`
    // The file is there all the same: the user is told where, to open it by hand.
    if (!opened)
        traybaloon(service_texts::kOpenFailed + patern_texts::kCR + file, patern_texts::kAttention);
}

void Tpatern::open_explorer(const QString& apath)
{
    // The file explorer's command line: optional switches ("/select,", "/e,", ...) before a path.
    QString p = text::trim(apath);
    static const QRegularExpression sw(u"^/(select|e|n|root),\\s*"_s, QRegularExpression::CaseInsensitiveOption);
    for (auto m = sw.match(p); m.hasMatch(); m = sw.match(p))
        p = p.mid(m.capturedLength());
    if (p.size() >= 2 && p.startsWith(u'"') && p.endsWith(u'"'))
        p = p.mid(1, p.size() - 2);
    QFileInfo fi(p.isEmpty() ? QDir::homePath() : p);
    const QString folder = fi.isDir() ? fi.absoluteFilePath() : fi.absolutePath();
    launcher().openUrl(QUrl::fromLocalFile(folder));
}

void Tpatern::open_url(const QString& addr)
{
    const QString a = text::trim(addr);
    if (a.isEmpty())
        return;
    QUrl url(a, QUrl::StrictMode);
    if (url.scheme().isEmpty() || (url.scheme().size() == 1 && a.at(1) == u':')) {
        if (QFileInfo::exists(a))
            url = QUrl::fromLocalFile(QFileInfo(a).absoluteFilePath());
        else
            url = QUrl(u"http://"_s + a, QUrl::StrictMode);
    }
    // Only web pages and local files: no other handler is reached from an address.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http"_s && scheme != u"https"_s && scheme != u"file"_s))
        return;
    launcher().openUrl(url);
}

void Tpatern::adelfiles(const QString& apath, const QString& ext)
{
    if (apath.isEmpty())
        return;
    // "*.*" means every file, also those without a dot.
    const QString pattern = ext == u"*.*"_s ? u"*"_s : ext;
    QStringList files;
    QDirIterator it(apath, {pattern}, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    for (const QString& f : std::as_const(files)) {
        QFile::remove(f); // a file that cannot be deleted is skipped
        QCoreApplication::processEvents();
    }
}

bool Tpatern::IsFileInUse(const QString& fName)
{
    const QFileInfo fi(fName);
    if (!fi.exists())
        return false;
    {
        QFile f(fName);
        if (!f.open(QIODevice::ReadWrite))
            return true;
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (fcntl(f.handle(), F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK)
            return true;
    }
    // Linux has no exclusive opens: a file is in use while any process holds it open.
    const QString target = fi.canonicalFilePath();
    const QStringList pids = QDir(u"/proc"_s).entryList({u"[0-9]*"_s}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        const QDir fds(u"/proc/"_s + pid + u"/fd"_s);
        for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            if (QFile::symLinkTarget(fds.filePath(fd)) == target)
                return true;
    }
    return false;
}

void Tpatern::file_use_wait(const QString& af, int awaiter_sec)
{
    if (!QFileInfo::exists(af))
        return;
    for (int i = 0; i < awaiter_sec * 10; ++i) {
        if (!IsFileInUse(af))
            return;
        sys_sleep(1, true);
    }
}
