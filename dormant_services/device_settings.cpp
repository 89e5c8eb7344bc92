/*
 * Reads the [devices] section of the installation's settings file into DeviceSettings, keeping
 * each struct default when a key is missing or not a positive number.
 */
#include "dormant_services/device_settings.h"

#include "foundation/core/install_settings.h"

#include <QSettings>

using namespace Qt::StringLiterals;

namespace {

// "300" gives 300, while "0", "-5", "abc" or a missing key give `def`.
int positive(const QSettings& ini, const QString& key, int def)
{
    bool ok = false;
    const int v = ini.value(key).toInt(&ok);
    return ok && v > 0 ? v : def;
}

} // namespace

DeviceSettings DeviceSettings::load()
{
    DeviceSettings s;
    QSettings ini(InstallSettings::defaultFile(), QSettings::IniFormat);
    // QSettings reads "a, b" as a list and "a" as a text; both come out as a list here.
    for (const QString& port : ini.value(u"devices/modem_ports"_s).toStringList()) {
        // Blank entries are dropped and the rest trimmed: "/dev/ttyACM0, ,/dev/ttyUSB0" gives two
        // ports.
        if (!port.trimmed().isEmpty())
            s.modemPorts << port.trimmed();
    }
    s.modemBaud = positive(ini, u"devices/modem_baud"_s, s.modemBaud);
    // A missing key gives an empty text, which keeps the struct's meaning of "no choice made".
    s.scanDevice = ini.value(u"devices/scan_device"_s).toString().trimmed();
    s.scanSource = ini.value(u"devices/scan_source"_s).toString().trimmed();
    s.scanMaxPages = positive(ini, u"devices/scan_max_pages"_s, s.scanMaxPages);
    s.printerWaitSeconds = positive(ini, u"devices/printer_wait_seconds"_s, s.printerWaitSeconds);
    return s;
}
