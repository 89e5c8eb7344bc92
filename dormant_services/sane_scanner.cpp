/*
 * Scans pages from a SANE device and passes each one, with its resolution, to a callback. acquire
 * opens a Session whose destructor closes the library, so a throw at any step releases the device.
 * It picks the device, optionally sets the scan source, and reads the resolution once. Each page
 * then goes through sane_start, the frame parameters, readFrame and toImage. Only a feeder source
 * repeats, up to the configured page limit. Every failure throws RuntimeError starting with
 * kScanFailed, or kNoScanner when no device is found.
 */
#include "dormant_services/sane_scanner.h"

#include "dormant_services/device_settings.h"
#include "dormant_services/device_texts.h"
#include "foundation/core/errors.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <cstring>

using namespace Qt::StringLiterals;
using namespace device_texts;

namespace {

// A device that sends nothing for this long has stopped.
constexpr int kSilenceMs = 60000;

[[noreturn]] void fail(SANE_Status st)
{
    throw RuntimeError(kScanFailed + QString::fromUtf8(sane_strstatus(st)));
}

// h is set only after a successful open. The destructor cancels and closes that handle before
// sane_exit, because the handle is only valid within the initialised library. Copying is deleted
// so the exit runs once.
struct Session {
    SANE_Handle h = nullptr;
    Session() { sane_init(nullptr, nullptr); }
    ~Session()
    {
        if (h) {
            sane_cancel(h);
            sane_close(h);
        }
        sane_exit();
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
};

// The device is chosen in this order: the settings, then the SANE_DEFAULT_DEVICE variable, then
// the first device SANE lists, network devices included since local_only is false.
QByteArray deviceName(const DeviceSettings& s)
{
    if (!s.scanDevice.isEmpty())
        return s.scanDevice.toUtf8();
    const QByteArray env = qgetenv("SANE_DEFAULT_DEVICE");
    if (!env.isEmpty())
        return env;
    const SANE_Device** list = nullptr;
    if (sane_get_devices(&list, SANE_FALSE) == SANE_STATUS_GOOD && list && list[0])
        return QByteArray(list[0]->name);
    throw RuntimeError(kNoScanner);
}

int findOption(SANE_Handle h, const char* name)
{
    SANE_Int count = 0;
    // Option 0 holds the number of options, so the search starts at 1. -1 means either not found
    // or the count could not be read.
    if (sane_control_option(h, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        return -1;
    for (int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
        if (d && d->name && std::strcmp(d->name, name) == 0)
            return i;
    }
    return -1;
}

QString stringOption(SANE_Handle h, const char* name)
{
    const int i = findOption(h, name);
    const SANE_Option_Descriptor* d = i < 0 ? nullptr : sane_get_option_descriptor(h, i);
    if (!d || d->type != SANE_TYPE_STRING || !SANE_OPTION_IS_ACTIVE(d->cap))
        return {};
    // The buffer is the option's declared size, zero-filled. The value is taken up to its first
    // NUL.
    QByteArray v(d->size, '\0');
    if (sane_control_option(h, i, SANE_ACTION_GET_VALUE, v.data(), nullptr) != SANE_STATUS_GOOD)
        return {};
    return QString::fromUtf8(v.constData());
}

void setSource(SANE_Handle h, const QString& source)
{
    const int i = findOption(h, SANE_NAME_SCAN_SOURCE);
    const SANE_Option_Descriptor* d = i < 0 ? nullptr : sane_get_option_descriptor(h, i);
    if (!d || d->type != SANE_TYPE_STRING)
        throw RuntimeError(kScanFailed + source);
    QByteArray v = source.toUtf8();
    // The buffer is at least the option's size and always has room for a terminating NUL. With
    // size 32, "ADF" is padded to 32 bytes.
    v.resize(qMax(qsizetype(d->size), v.size() + 1), '\0');
    const SANE_Status st = sane_control_option(h, i, SANE_ACTION_SET_VALUE, v.data(), nullptr);
    if (st != SANE_STATUS_GOOD)
        fail(st);
}

quint16 resolution(SANE_Handle h)
{
    const int i = findOption(h, SANE_NAME_SCAN_RESOLUTION);
    const SANE_Option_Descriptor* d = i < 0 ? nullptr : sane_get_option_descriptor(h, i);
    SANE_Word w = 0;
    // The value is read into one SANE_Word, so an option smaller than that is not read.
    if (!d || d->size < SANE_Int(sizeof w) ||
        sane_control_option(h, i, SANE_ACTION_GET_VALUE, &w, nullptr) != SANE_STATUS_GOOD)
        return 72;
    const double dpi = d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : double(w);
    // Fixed-point values are unfixed first. A reading outside 1..65535 falls back to 72, and 300.5
    // dpi becomes 300.
    return dpi >= 1 && dpi <= 65535 ? quint16(dpi) : quint16(72);
}

// Reads one frame; the window stays alive while a non-blocking device has nothing yet.
QByteArray readFrame(SANE_Handle h, bool nonBlocking)
{
    QByteArray data;
    // Reads in 64 KiB chunks until EOF. Each chunk that carries bytes restarts the silence timer.
    QByteArray buf(64 * 1024, '\0');
    QDeadlineTimer silence(kSilenceMs);
    for (;;) {
        SANE_Int len = 0;
        const SANE_Status st = sane_read(h, reinterpret_cast<SANE_Byte*>(buf.data()), SANE_Int(buf.size()), &len);
        if (st == SANE_STATUS_EOF)
            return data;
        if (st != SANE_STATUS_GOOD)
            fail(st);
        if (len > 0) {
            data.append(buf.constData(), len);
            silence.setRemainingTime(kSilenceMs);
        } else if (nonBlocking) {
            if (silence.hasExpired())
                throw RuntimeError(kScanFailed + QString::fromUtf8(sane_strstatus(SANE_STATUS_IO_ERROR)));
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }
}

// The frame as an image: 1-bit grey (1 is black), 8- or 16-bit grey, 8- or 16-bit colour.
QImage toImage(const SANE_Parameters& p, const QByteArray& data)
{
    const int bpl = p.bytes_per_line;
    const int width = p.pixels_per_line;
    if (bpl <= 0 || width <= 0)
        throw RuntimeError(kScanFailed + u"parameters"_s);
    // Only whole lines are kept. With 100 bytes a line, 2550 bytes give 25 lines and the last 50
    // bytes are dropped.
    const int lines = int(data.size() / bpl);
    if (lines <= 0)
        throw RuntimeError(kScanFailed + u"no lines"_s);
    const auto* src = reinterpret_cast<const uchar*>(data.constData());
    const bool colour = p.format == SANE_FRAME_RGB;
    if (!colour && p.format != SANE_FRAME_GRAY)
        throw RuntimeError(kScanFailed + u"frame format"_s);
    QImage img;
    if (!colour && p.depth == 1) {
        img = QImage(width, lines, QImage::Format_Mono);
        // Index 0 is white and index 1 is black, matching SANE's 1-is-black line art.
        img.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    } else if (!colour && p.depth == 8) {
        img = QImage(width, lines, QImage::Format_Grayscale8);
    } else if (!colour && p.depth == 16) {
        img = QImage(width, lines, QImage::Format_Grayscale16);
    } else if (colour && p.depth == 8) {
        img = QImage(width, lines, QImage::Format_RGB888);
    } else if (colour && p.depth == 16) {
        img = QImage(width, lines, QImage::Format_RGBX64);
    } else {
        throw RuntimeError(kScanFailed + u"depth %1"_s.arg(p.depth));
    }
    // QImage pads each line to 4 bytes, so the copy takes the smaller length. An RGB888 width of
    // 1001 gives 3003 SANE bytes against 3004 in QImage, and 3003 are copied.
    const int copy = qMin(bpl, int(img.bytesPerLine()));
    for (int y = 0; y < lines; ++y) {
        uchar* dst = img.scanLine(y);
        if (colour && p.depth == 16) {
            // Three native 16-bit samples a pixel into RGBX64's four.
            const auto* s = reinterpret_cast<const quint16*>(src + qsizetype(y) * bpl);
            auto* d = reinterpret_cast<quint16*>(dst);
            // The bound keeps every read of three samples inside the line's bpl bytes.
            for (int x = 0; x < width && (x * 3 + 2) * 2 < bpl; ++x) {
                d[4 * x] = s[3 * x];
                d[4 * x + 1] = s[3 * x + 1];
                d[4 * x + 2] = s[3 * x + 2];
                d[4 * x + 3] = 0xffff;
            }
        } else {
            std::memcpy(dst, src + qsizetype(y) * bpl, size_t(copy));
        }
    }
    return img;
}

} // namespace

void sane_scanner::acquire(const DeviceSettings& settings, const PageSink& onPage)
{
    Session s;
    const QByteArray name = deviceName(settings);
    const SANE_Status opened = sane_open(name.constData(), &s.h);
    if (opened != SANE_STATUS_GOOD) {
        // Clearing the handle keeps the Session destructor from cancelling or closing a device
        // that never opened.
        s.h = nullptr;
        fail(opened);
    }
    if (!settings.scanSource.isEmpty())
        setSource(s.h, settings.scanSource);
    // The source is read back from the device, so feeder detection follows the device's actual
    // setting. Any value containing "feeder" or "adf" counts as a feeder.
    const QString source = stringOption(s.h, SANE_NAME_SCAN_SOURCE);
    const bool feeder = source.contains(u"feeder"_s, Qt::CaseInsensitive) ||
                        source.contains(u"adf"_s, Qt::CaseInsensitive);
    const quint16 dpi = resolution(s.h);
    // A page limit of zero or less scans nothing.
    for (int page = 0; page < settings.scanMaxPages; ++page) {
        const SANE_Status st = sane_start(s.h);
        // An empty feeder ends the scan normally. On a flatbed, the same status is an error.
        if (st == SANE_STATUS_NO_DOCS && feeder)
            break;
        if (st != SANE_STATUS_GOOD)
            fail(st);
        // Non-blocking I/O is used only when the backend accepts it. Otherwise readFrame blocks in
        // sane_read.
        const bool nonBlocking = sane_set_io_mode(s.h, SANE_TRUE) == SANE_STATUS_GOOD;
        SANE_Parameters p{};
        const SANE_Status ps = sane_get_parameters(s.h, &p);
        if (ps != SANE_STATUS_GOOD)
            fail(ps);
        // A frame that is not the last one means separate colour passes, which toImage cannot
        // join, so it is refused.
        if (!p.last_frame)
            throw RuntimeError(kScanFailed + u"three-pass"_s);
        const QImage img = toImage(p, readFrame(s.h, nonBlocking));
        onPage(img, dpi, dpi);
        // A flatbed yields exactly one page per call.
        if (!feeder)
            break;
    }
}
