// Tpatern: scanning through SANE into one PDF or TIFF file, and the page count of a TIFF.
#include "dormant_services/device_settings.h"
#include "dormant_services/device_texts.h"
#include "dormant_services/sane_scanner.h"
#include "dormant_services/scan_info.h"
#include "dormant_services/tiff_file.h"
#include "foundation/core/errors.h"
#include "foundation/upatern.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>

using namespace Qt::StringLiterals;
using namespace device_texts;

int Tpatern::tif_page_count(const QString& afile)
{
    const QFileInfo info(afile);
    // Exactly ".tif": ".TIF" and ".tiff" count as no TIFF.
    if (!info.isFile() || !afile.endsWith(u".tif"_s, Qt::CaseSensitive))
        return 0;
    QString error;
    const int n = tiff_file::pageCount(afile, &error);
    if (n < 0)
        throw RuntimeError(kTiffUnreadable + afile + u'\r' + error);
    return n;
}

QString Tpatern::scan(int typ)
{
    // Only the two types have a working file; any other scans nothing.
    if (typ != 0 && typ != 1)
        return {};
    QString result;
    TScanInfo info;
    info.MultiPage = true;
    info.FileName = tempdir() + (typ == 0 ? kPdfScan : kTifScan);
    info.Stream = std::make_unique<QFile>(info.FileName);
    if (!info.Stream->open(QIODevice::ReadWrite | QIODevice::Truncate))
        throw RuntimeError(kScanFileFailed + info.FileName + u'\r' + info.Stream->errorString());
    info.Graphic = ScanGraphic::forFile(info.FileName, info.Stream.get());
    // The device is closed by acquire on every way out; the graphic and the stream go with `info`.
    sane_scanner::acquire(DeviceSettings::load(), [this, &info](const QImage& page, quint16 x, quint16 y) {
        OnAcquire(page, x, y, info);
    });
    QString error;
    if (!info.Graphic->finish(&error))
        throw RuntimeError(kScanFileFailed + info.FileName + u'\r' + error);
    info.Stream->close();
    if (info.ImageCount > 0)
        result = info.FileName;
    return result;
}

void Tpatern::OnAcquire(const QImage& DibHandle, quint16 XDpi, quint16 YDpi, TScanInfo& CallBackData)
{
    QString error;
    if (!CallBackData.Graphic || !CallBackData.Graphic->addPage(DibHandle, XDpi, YDpi, &error))
        throw RuntimeError(kScanFileFailed + CallBackData.FileName + u'\r' + error);
    ++CallBackData.ImageCount;
    QCoreApplication::processEvents();
}
