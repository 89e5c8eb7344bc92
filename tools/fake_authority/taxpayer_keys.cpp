/*
 * Looks up a taxpayer's trusted public key by reading <fiscal id>.pem from the key folder at each
 * call. When a record is given, it also keeps every key it reads there. The fiscal id is checked
 * first so that a key path never leaves the folder.
 */
#include "tools/fake_authority/taxpayer_keys.h"

#include "tools/fake_authority/record_folder.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

// Only 1 to 64 ASCII letters and digits pass, so '/', '.' and '..' can never reach a file path.
bool TaxpayerKeys::isSafeFiscalId(const QString& fiscalId)
{
    if (fiscalId.isEmpty() || fiscalId.size() > 64)
        return false;
    for (const QChar c : fiscalId)
        if (c.unicode() >= 128 || !c.isLetterOrNumber())
            return false;
    return true;
}

std::optional<QByteArray> TaxpayerKeys::publicPem(const QString& fiscalId) const
{
    if (!isSafeFiscalId(fiscalId))
        return std::nullopt;
    const QString path = dir_ + u'/' + fiscalId + u".pem"_s;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The bytes checked are the bytes kept, even when the key changes meanwhile.
    const QByteArray pem = f.readAll();
    // The record keeps these same bytes, so what was checked and what was kept cannot differ.
    if (record_)
        record_->keepTaxpayerKey(fiscalId, pem);
    return pem;
}

void TaxpayerKeys::recordAll() const
{
    if (!record_ || !record_->active())
        return;
    const QStringList files = QDir(dir_).entryList({u"*.pem"_s}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        // chopped(4) drops ".pem". A file such as a.1.pem gives "a.1", which fails the check and
        // is skipped.
        const QString fiscalId = name.chopped(4);
        QFile f(dir_ + u'/' + name);
        if (isSafeFiscalId(fiscalId) && f.open(QIODevice::ReadOnly))
            record_->keepTaxpayerKey(fiscalId, f.readAll());
    }
}
