/*
 * Keeps one instance's record folder. open picks a fresh, unique subfolder, and the writing
 * methods then place files in it under one mutex; each of them does nothing while no folder was
 * opened. copy and keepTaxpayerKey never lose what is kept: copy skips names already present, and
 * keepTaxpayerKey moves a replaced key aside.
 */
#include "tools/fake_authority/record_folder.h"

#include "tools/fake_authority/state_files.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

// Keeps ASCII letters, digits, '-' and '_', turns every other character into '_', then cuts the
// result to 80 characters. For example "my test/1" becomes "my_test_1", and an empty name becomes
// "authority".
QString safeComponent(const QString& s)
{
    QString out;
    for (const QChar c : s)
        out += (c.isLetterOrNumber() && c.unicode() < 128) || c == u'-' || c == u'_' ? c : u'_';
    return out.left(80).isEmpty() ? u"authority"_s : out.left(80);
}

} // namespace

QString RecordFolder::open(const QString& root, const QString& name)
{
    if (root.isEmpty())
        return {};
    const QString base = safeComponent(name) + u'-' +
                         QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss-zzz"_s) + u'-' +
                         QString::number(QCoreApplication::applicationPid());
    QDir dir(root);
    QString candidate = base;
    // When the name is taken, the suffixes -2, -3, ... are tried in turn until one is free.
    for (int n = 2; dir.exists(candidate); ++n)
        candidate = base + u'-' + QString::number(n);
    if (!dir.mkpath(candidate + u"/taxpayer_keys"_s))
        return u"cannot make the record folder under "_s + root;
    // dir_ is set only after the folder exists, so active() stays false after a failed open.
    dir_ = dir.absoluteFilePath(candidate);
    return {};
}

void RecordFolder::copy(const QString& source, const QString& relativeName)
{
    if (!active())
        return;
    std::lock_guard lock(mutex_);
    const QString target = dir_ + u'/' + relativeName;
    if (QFileInfo::exists(target))
        return;
    QString error;
    const QByteArray bytes = readStateFile(source, &error);
    // A source that cannot be read is skipped without error. Names ending in private.pem or
    // _key.pem are written readable by the owner only.
    if (error.isEmpty())
        writeStateFile(target, bytes, source.endsWith(u"private.pem"_s) || source.endsWith(u"_key.pem"_s));
}

void RecordFolder::writePrivate(const QString& relativeName, QByteArrayView bytes)
{
    if (!active())
        return;
    std::lock_guard lock(mutex_);
    writeStateFile(dir_ + u'/' + relativeName, bytes, true);
}

void RecordFolder::keepTaxpayerKey(const QString& fiscalId, QByteArrayView pem)
{
    if (!active())
        return;
    std::lock_guard lock(mutex_);
    const QString keys = dir_ + u"/taxpayer_keys/"_s;
    const QString current = keys + fiscalId + u".pem"_s;
    if (QFileInfo::exists(current)) {
        QString error;
        if (readStateFile(current, &error) == pem)
            return;
        // Example: with a.pem and a.1.pem already kept, a new, different key for a moves a.pem to
        // a.2.pem and is then written as a.pem.
        int n = 1;
        while (QFileInfo::exists(keys + fiscalId + u'.' + QString::number(n) + u".pem"_s))
            ++n;
        QFile::rename(current, keys + fiscalId + u'.' + QString::number(n) + u".pem"_s);
    }
    writeStateFile(current, pem, false);
}
