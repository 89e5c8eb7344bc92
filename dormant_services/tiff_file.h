#pragma once
// TIFF files through libtiff: the page count, and a multi-page writer over an open file.
#include <QString>

class QIODevice;
class QImage;

namespace tiff_file {

// The number of pages (directories) of the file; -1 when it is no readable TIFF (`error` says why).
int pageCount(const QString& file, QString* error);

// How a page is stored: black-and-white pages CCITT group 4, true-colour pages JPEG, all
// other pages PackBits.
enum class Compression { Group4,
                         Jpeg,
                         PackBits };
Compression compressionFor(const QImage& page);

} // namespace tiff_file

// Appends pages to a TIFF written into `device` (open for reading and writing), one directory each.
class TiffWriter final {
public:
    explicit TiffWriter(QIODevice* device);
    ~TiffWriter();
    TiffWriter(const TiffWriter&) = delete;
    TiffWriter& operator=(const TiffWriter&) = delete;

    // False with `error` set when the page cannot be written.
    bool addPage(const QImage& page, quint16 xDpi, quint16 yDpi, QString* error);
    // Writes the last directory and closes the TIFF (the device stays open).
    bool finish(QString* error);

private:
    struct Impl;
    Impl* d;
};
