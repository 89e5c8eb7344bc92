#pragma once
// Files under tests/tax_exchange/data of the source tree (TAVRIX_SOURCE_DIR at test time).
#include <QFile>
#include <QString>
#include <QtGlobal>

namespace test_data {

// The file's UTF-8 text without its final line feed.
inline QString text(const QString& name)
{
    QFile f(qEnvironmentVariable("TAVRIX_SOURCE_DIR") + QStringLiteral("/tests/tax_exchange/data/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing data file %s", qPrintable(f.fileName()));
    QString t = QString::fromUtf8(f.readAll());
    if (t.endsWith(u'\n'))
        t.chop(1);
    return t;
}

// A golden document: kept with line feeds for readability, the document's own line breaks
// being carriage returns alone.
inline QString document(const QString& name)
{
    return text(name).replace(u'\n', u'\r');
}

} // namespace test_data
