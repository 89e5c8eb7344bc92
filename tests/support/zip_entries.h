#pragma once
// Zip archives for tests, written and read with libzip directly: entry names and bytes exactly
// as given, so a test can build a package the program did not make.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QMap>
#include <QString>

#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace zip_entries {

// False when the archive could not be written.
inline bool write(const QString& path, const QList<std::pair<QString, QByteArray>>& entries)
{
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z)
        return false;
    for (const auto& [name, data] : entries) {
        void* copy = std::malloc(size_t(qMax<qsizetype>(data.size(), 1)));
        std::memcpy(copy, data.constData(), size_t(data.size()));
        zip_source_t* src = zip_source_buffer(z, copy, zip_uint64_t(data.size()), 1);
        if (!src || zip_file_add(z, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            zip_discard(z);
            return false;
        }
    }
    return zip_close(z) == 0;
}

// Every file entry by name; empty when the archive cannot be read.
inline QMap<QString, QByteArray> read(const QString& path)
{
    QMap<QString, QByteArray> out;
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!z)
        return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        if (zip_stat_index(z, zip_uint64_t(i), 0, &st) != 0)
            continue;
        zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
        QByteArray data(qsizetype(st.size), '\0');
        if (f && zip_fread(f, data.data(), st.size) == zip_int64_t(st.size))
            out.insert(QString::fromUtf8(st.name), data);
        if (f)
            zip_fclose(f);
    }
    zip_discard(z);
    return out;
}

} // namespace zip_entries
