#pragma once
// The devices of this installation, section [devices] of appdir/data/settings.ini: the serial
// ports that may hold a modem (no other port is ever opened), the scanner and the bounds of
// the waits for the printers and the scanner.
#include <QString>
#include <QStringList>

struct DeviceSettings {
    QStringList modemPorts; // e.g. /dev/ttyACM0; each must be a character device under /dev/
    int modemBaud = 115200;
    QString scanDevice; // a SANE device name; empty: SANE_DEFAULT_DEVICE, else the first found
    QString scanSource; // empty: the device's own default source
    int scanMaxPages = 100;
    int printerWaitSeconds = 120; // for the fax printer's and the PDF printer's files

    static DeviceSettings load();
};
