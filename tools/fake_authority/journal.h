#pragma once
// The journal: one JSON line per request received, flushed at once so that a test can read it
// while the server runs. Several files may get the same lines (the --journal file and the
// record folder's copy).
#include "tax_exchange/core/json_value.h"

#include <QFile>
#include <QString>
#include <memory>
#include <mutex>
#include <vector>

class Journal {
public:
    // Returns an error text, empty on success.
    QString addFile(const QString& path);
    void write(const exchange::JsonValue& line);

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<QFile>> files_;
};
