#pragma once
// Files of the authority's state folder: written whole, private ones readable by the owner only.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Writes `bytes` to `path` atomically; a private file gets mode 0600. Returns an error text,
// empty on success.
QString writeStateFile(const QString& path, QByteArrayView bytes, bool privateFile);

// The whole file, or an empty array with `error` set.
QByteArray readStateFile(const QString& path, QString* error);
