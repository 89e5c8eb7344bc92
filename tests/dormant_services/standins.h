#pragma once
// Stand-in programs for the tests of the device services: small shell scripts put first on
// PATH, each recording its arguments (one call a line, arguments separated by "|") in a log.
#include "foundation/core/install_settings.h"

#include <QDir>
#include <QSettings>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

struct StandIns {
    QTemporaryDir dir;
    QByteArray oldPath = qgetenv("PATH");

    StandIns() { qputenv("PATH", bin().toUtf8() + ':' + oldPath); }
    ~StandIns() { qputenv("PATH", oldPath); }

    QString bin() const { return dir.path() + QStringLiteral("/bin"); }
    QString log(const QString& program) const { return dir.path() + QLatin1Char('/') + program + QStringLiteral(".log"); }

    // Writes `body` as the script `name`; the script logs its call first.
    void add(const QString& name, const QByteArray& body)
    {
        QDir().mkpath(bin());
        QFile f(bin() + QLatin1Char('/') + name);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The script's own tools stay reachable when the test empties PATH.
        f.write("#!/bin/sh\nPATH=\"$PATH:/usr/bin:/bin\"\n(IFS='|'; printf '%s\\n' \"$*\") >> '" + log(name).toUtf8() +
                "'\n" + body + '\n');
        f.close();
        QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    void remove(const QString& name)
    {
        QFile::remove(bin() + QLatin1Char('/') + name);
    }

    // The calls of `program` so far, one a line.
    QStringList calls(const QString& program) const
    {
        QFile f(log(program));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    void clearLogs()
    {
        for (const QString& f : QDir(dir.path()).entryList({QStringLiteral("*.log")}, QDir::Files))
            QFile::remove(dir.path() + QLatin1Char('/') + f);
    }

    // Runs with PATH holding the stand-ins alone, so a program not stood in is missing.
    void onlyStandIns() { qputenv("PATH", bin().toUtf8()); }
    void restorePath() { qputenv("PATH", bin().toUtf8() + ':' + oldPath); }
};

// Sets a value of the installation settings' [devices] section.
inline void setDeviceSetting(const QString& key, const QVariant& value)
{
    QSettings ini(InstallSettings::defaultFile(), QSettings::IniFormat);
    ini.setValue(QStringLiteral("devices/") + key, value);
    ini.sync();
}
