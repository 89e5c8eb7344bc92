#pragma once
// How the program hands files, folders and web addresses to the desktop and starts other
// programs: never through a shell. Tests put a recording launcher in its place.
#include <QString>
#include <QStringList>
#include <QUrl>

class Launcher {
public:
    virtual ~Launcher() = default;
    // Opens an http, https or file address with the user's program for it.
    virtual bool openUrl(const QUrl& url) = 0;
    // Starts a program with its arguments, detached from this process.
    virtual bool startDetached(const QString& program, const QStringList& args) = 0;
};

// The production launcher: QDesktopServices and QProcess.
class DesktopLauncher final : public Launcher {
public:
    bool openUrl(const QUrl& url) override;
    bool startDetached(const QString& program, const QStringList& args) override;
};
