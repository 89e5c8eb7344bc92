#pragma once
// A launcher for tests: records every address it is asked to open and starts nothing.
#include "foundation/launcher.h"

#include <QList>
#include <QUrl>

struct RecordingLauncher final : Launcher {
    QList<QUrl>* urls;
    explicit RecordingLauncher(QList<QUrl>* u) : urls(u) {}
    bool openUrl(const QUrl& url) override
    {
        *urls << url;
        return true;
    }
    bool startDetached(const QString&, const QStringList&) override { return true; }
};
