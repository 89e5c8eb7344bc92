/*
 * Reads and writes whole files of the state folder. Each failure is reported as a text that starts
 * with the path.
 */
#include "tools/fake_authority/state_files.h"

#include <QFile>
#include <QSaveFile>

using namespace Qt::StringLiterals;

QString writeStateFile(const QString& path, QByteArrayView bytes, bool privateFile)
{
    // QSaveFile writes to a temporary file and puts it in place only on commit, so a reader never
    // sees half a file. The rights are set before any byte is written.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return path + u": "_s + f.errorString();
    if (privateFile)
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (f.write(bytes.data(), bytes.size()) != bytes.size() || !f.commit())
        return path + u": "_s + f.errorString();
    return {};
}

QByteArray readStateFile(const QString& path, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = path + u": "_s + f.errorString();
        return {};
    }
    return f.readAll();
}
