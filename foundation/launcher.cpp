/*
 * Each DesktopLauncher method passes its arguments straight to its Qt call and returns that call's
 * success flag.
 */
#include "foundation/launcher.h"

#include <QDesktopServices>
#include <QProcess>

bool DesktopLauncher::openUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

bool DesktopLauncher::startDetached(const QString& program, const QStringList& args)
{
    return QProcess::startDetached(program, args);
}
