/*
 * Connects libtiff to Qt. pageCount opens a file by name, while TiffWriter drives libtiff over a
 * QIODevice through the callback functions below. An Options object, owned by each open TIFF,
 * sends libtiff's errors into a QString and drops its warnings, so each call can report the first
 * message libtiff gave. addPage converts a page to mono, RGB or grayscale according to its
 * compression, writes it row by row and closes its directory; finish flushes and closes the TIFF.
 */
#include "dormant_services/tiff_file.h"

#include <QFile>
#include <QIODevice>
#include <QImage>

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// libtiff's messages go into the caller's error text, never to standard error.
int keepMessage(TIFF*, void* user, const char* module, const char* fmt, va_list ap)
{
    // Only the first error since the text was last cleared is kept, and a longer message is cut to
    // fit the 512-byte buffer.
    if (user) {
        char buf[512];
        std::vsnprintf(buf, sizeof buf, fmt, ap);
        auto* text = static_cast<QString*>(user);
        if (text->isEmpty())
            *text = QString::fromUtf8(module ? module : "") + u": "_s + QString::fromUtf8(buf);
    }
    return 1;
}

int ignoreMessage(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

// Owns one libtiff option set; copying is deleted because each copy would free the same set.
struct Options {
    TIFFOpenOptions* o = TIFFOpenOptionsAlloc();
    explicit Options(QString* error)
    {
        TIFFOpenOptionsSetErrorHandlerExtR(o, keepMessage, error);
        TIFFOpenOptionsSetWarningHandlerExtR(o, ignoreMessage, nullptr);
    }
    ~Options() { TIFFOpenOptionsFree(o); }
    Options(const Options&) = delete;
    Options& operator=(const Options&) = delete;
};

QIODevice* dev(thandle_t h)
{
    return static_cast<QIODevice*>(h);
}

tmsize_t readProc(thandle_t h, void* buf, tmsize_t size)
{
    return dev(h)->read(static_cast<char*>(buf), size);
}

tmsize_t writeProc(thandle_t h, void* buf, tmsize_t size)
{
    return dev(h)->write(static_cast<const char*>(buf), size);
}

// Turns an offset and whence into an absolute position. On a 100-byte device, SEEK_END with 20
// gives 120, so 20 zero bytes are written before the seek there.
toff_t seekProc(thandle_t h, toff_t off, int whence)
{
    QIODevice* d = dev(h);
    qint64 pos = qint64(off);
    if (whence == SEEK_CUR)
        pos += d->pos();
    else if (whence == SEEK_END)
        pos += d->size();
    // Past the end is allowed: libtiff writes there next.
    if (pos > d->size() && d->isWritable()) {
        if (!d->seek(d->size()))
            return toff_t(-1);
        const QByteArray gap(int(pos - d->size()), '\0');
        d->write(gap);
    }
    return d->seek(pos) ? toff_t(pos) : toff_t(-1);
}

// Closes nothing: the device belongs to the caller and stays open after TIFFClose.
int closeProc(thandle_t)
{
    return 0;
}

toff_t sizeProc(thandle_t h)
{
    return toff_t(dev(h)->size());
}

// Refusing a mapping makes libtiff read through readProc instead.
int mapProc(thandle_t, void**, toff_t*)
{
    return 0;
}

void unmapProc(thandle_t, void*, toff_t) {}

} // namespace

int tiff_file::pageCount(const QString& file, QString* error)
{
    QString message;
    Options options(&message);
    TIFF* tif = TIFFOpenExt(QFile::encodeName(file).constData(), "r", options.o);
    if (!tif) {
        if (error)
            *error = message.isEmpty() ? file : message;
        return -1;
    }
    const int n = TIFFNumberOfDirectories(tif);
    TIFFClose(tif);
    return n;
}

tiff_file::Compression tiff_file::compressionFor(const QImage& page)
{
    switch (page.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return Compression::Group4;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
        return Compression::Jpeg;
    default:
        return Compression::PackBits;
    }
}

// message is declared before options, so it already exists when options takes its address, and it
// outlives the handler.
struct TiffWriter::Impl {
    QString message;
    Options options{&message};
    TIFF* tif = nullptr;
};

// A failed open leaves tif null, which addPage then reports as an error.
TiffWriter::TiffWriter(QIODevice* device) : d(new Impl)
{
    d->tif = TIFFClientOpenExt("scan", "w", device, readProc, writeProc, seekProc, closeProc, sizeProc,
                               mapProc, unmapProc, d->options.o);
}

TiffWriter::~TiffWriter()
{
    if (d->tif)
        TIFFClose(d->tif);
    delete d;
}

bool TiffWriter::addPage(const QImage& page, quint16 xDpi, quint16 yDpi, QString* error)
{
    // Cleared so that the error text describes this page only.
    d->message.clear();
    TIFF* tif = d->tif;
    if (!tif) {
        *error = d->message.isEmpty() ? u"TIFF"_s : d->message;
        return false;
    }
    const tiff_file::Compression c = tiff_file::compressionFor(page);
    QImage img;
    int samples = 1;
    int bits = 8;
    int photometric = PHOTOMETRIC_MINISBLACK;
    if (c == tiff_file::Compression::Group4) {
        img = page.convertToFormat(QImage::Format_Mono);
        bits = 1;
        // Bit 0 is the table's first colour: white or black as the page says.
        photometric = qGray(img.color(0)) >= 128 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK;
    } else if (c == tiff_file::Compression::Jpeg || !page.isGrayscale()) {
        // Pages meant for JPEG, and any non-gray page that falls to PackBits, are stored as 8-bit
        // RGB.
        img = page.convertToFormat(QImage::Format_RGB888);
        samples = 3;
        photometric = PHOTOMETRIC_RGB;
    } else {
        // The remaining grayscale pages are stored as one 8-bit sample.
        img = page.convertToFormat(QImage::Format_Grayscale8);
    }
    const auto w = uint32_t(img.width());
    const auto h = uint32_t(img.height());
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(samples));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(photometric));
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(xDpi ? xDpi : 72));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(yDpi ? yDpi : 72));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    switch (c) {
    case tiff_file::Compression::Group4:
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        // The whole group 4 page is one strip.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
        break;
    case tiff_file::Compression::Jpeg:
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
        TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 85);
        // JPEG strips hold whole blocks of 8 rows.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(16));
        break;
    case tiff_file::Compression::PackBits:
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
        break;
    }
    // Packed bytes per row: 1700 mono pixels give (1700+7)/8 = 213, and 1700 RGB pixels give 5100.
    const qsizetype rowBytes = (qsizetype(w) * samples * bits + 7) / 8;
    QByteArray row(rowBytes, '\0');
    for (uint32_t y = 0; y < h; ++y) {
        // TIFFWriteScanline takes a writable buffer, so each row is copied out of the image's
        // read-only scan line.
        memcpy(row.data(), img.constScanLine(int(y)), size_t(rowBytes));
        if (TIFFWriteScanline(tif, row.data(), y, 0) < 0) {
            *error = d->message.isEmpty() ? u"TIFFWriteScanline"_s : d->message;
            return false;
        }
    }
    // Closes this page's directory, so the next addPage starts a new page.
    if (!TIFFWriteDirectory(tif)) {
        *error = d->message.isEmpty() ? u"TIFFWriteDirectory"_s : d->message;
        return false;
    }
    return true;
}

bool TiffWriter::finish(QString* error)
{
    if (!d->tif)
        return true;
    d->message.clear();
    // Errors from flushing or closing arrive in message through the handler.
    TIFFFlush(d->tif);
    TIFFClose(d->tif);
    // Null afterwards, so the destructor closes nothing and a second finish returns true.
    d->tif = nullptr;
    if (!d->message.isEmpty()) {
        *error = d->message;
        return false;
    }
    return true;
}
