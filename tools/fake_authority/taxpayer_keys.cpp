#include "tools/fake_authority/taxpayer_keys.h"

#include "tools/fake_authority/record_folder.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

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
    if (record_)
        record_->copy(path, u"taxpayer_keys/"_s + fiscalId + u".pem"_s);
    return f.readAll();
}

void TaxpayerKeys::recordAll() const
{
    if (!record_ || !record_->active())
        return;
    const QStringList files = QDir(dir_).entryList({u"*.pem"_s}, QDir::Files, QDir::Name);
    for (const QString& name : files)
        record_->copy(dir_ + u'/' + name, u"taxpayer_keys/"_s + name);
}
