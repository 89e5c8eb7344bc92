#pragma once
// Scanning through SANE: pages from one device, each handed over as an image with its
// resolution. A document feeder is read until it is empty (at most the configured number of
// pages); any other source gives one page.
#include <QImage>

#include <functional>

struct DeviceSettings;

namespace sane_scanner {

using PageSink = std::function<void(const QImage& page, quint16 xDpi, quint16 yDpi)>;

// Throws RuntimeError when no device is found, the device cannot be opened or a page fails;
// the device is closed again on every way out.
void acquire(const DeviceSettings& settings, const PageSink& onPage);

} // namespace sane_scanner
