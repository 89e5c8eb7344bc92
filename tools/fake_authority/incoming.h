#pragma once
// One request as the authority's checks see it.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

struct Incoming {
    QString method;
    QString fullPath; // as requested
    QString base;     // "production" or "sandbox"; empty for a path under neither base
    QString path;     // the path after the base
    QString endpoint; // its last segment
    QList<QPair<QString, QString>> headers;
    QByteArray body;
    qint64 nowMs = 0;

    // The first header of that name (case ignored); null when absent.
    QString header(const QString& name) const
    {
        for (const auto& [n, v] : headers)
            if (n.compare(name, Qt::CaseInsensitive) == 0)
                return v.isNull() ? QStringLiteral("") : v;
        return {};
    }
};
