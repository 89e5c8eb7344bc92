#pragma once
// Telephone lines over AT voice modems on serial ports: one line per configured port, and no
// other port is ever opened. The active line reports the modem's result codes as call states.
#include "dormant_services/phone_line.h"

#include <QStringList>

class QSocketNotifier;

class AtModemPhone final : public PhoneLine {
    Q_OBJECT
public:
    enum Error { NoError = 0,
                 PortError = 1,
                 NoAnswer = 2,
                 BadLine = 3,
                 ModemError = 4 };

    // `ports` are the configured serial ports (DeviceSettings::modemPorts).
    explicit AtModemPhone(QStringList ports, int baud = 115200, QObject* parent = nullptr);
    // The configured ports of this installation.
    explicit AtModemPhone(QObject* parent = nullptr);
    ~AtModemPhone() override;

    int lineCount() const override;
    QString lineName(int id) const override;
    int lineCaps(int id, TLineCaps* caps) override;
    QString errorText(int error) const override;
    void hangUp() override;

    // Opens the line and listens to it (lsActivated, or lsError with the error number);
    // deactivate closes it (lsDeactivated).
    void activate(int id);
    void deactivate();
    int activeLine() const { return active_; }

private:
    int openPort(int id, int* error) const;
    // Sends one command and reads its answer lines until OK; false on ERROR or silence.
    bool command(int fd, const QByteArray& cmd, QList<QByteArray>* lines, int* error);
    void readActive();
    void resultCode(const QByteArray& line);

    QStringList ports_;
    int baud_;
    int active_ = -1;
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QByteArray pending_;
    int rings_ = 0;
};
