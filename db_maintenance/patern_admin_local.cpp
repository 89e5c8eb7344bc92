// Tpatern: this computer's name, address and internet state, the program's regional
// formats, and the fixed commands in a terminal here.
#include "foundation/upatern.h"

#include "db_maintenance/admin_texts.h"
#include "foundation/patern_texts.h"

#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QSysInfo>

using namespace Qt::StringLiterals;

QString Tpatern::GetComputerNetName()
{
    const QString name = QSysInfo::machineHostName();
    return name.isEmpty() ? admin_texts::kUnknownComputer : name;
}

QString Tpatern::get_ip()
{
    const QHostInfo info = QHostInfo::fromName(QHostInfo::localHostName());
    QString last;
    for (const QHostAddress& a : info.addresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            last = a.toString();
    return last;
}

bool Tpatern::internet_acs()
{
    // The system reports a way out when it has a default route through an interface that
    // is up (IPv4 or IPv6), other than the loopback.
    QFile v4(u"/proc/net/route"_s);
    if (v4.open(QIODevice::ReadOnly)) {
        v4.readLine(); // the heading
        while (!v4.atEnd()) {
            const QList<QByteArray> f = v4.readLine().simplified().split(' ');
            constexpr uint kUp = 0x1;
            if (f.size() >= 4 && f[0] != "lo" && f[1] == "00000000" && (f[3].toUInt(nullptr, 16) & kUp))
                return true;
        }
    }
    QFile v6(u"/proc/net/ipv6_route"_s);
    if (v6.open(QIODevice::ReadOnly)) {
        while (!v6.atEnd()) {
            const QList<QByteArray> f = v6.readLine().simplified().split(' ');
            constexpr uint kUp = 0x1;
            if (f.size() >= 10 && f[9] != "lo" && f[1] == "00" && (f[8].toUInt(nullptr, 16) & kUp))
                return true;
        }
    }
    return false;
}

void Tpatern::datetimestyleset(bool set_win)
{
    // There is no system-wide user locale to set here: the program keeps its own formats,
    // which it takes in place of the system's while they are set.
    Q_UNUSED(set_win);
    const QString decimal = isnull(regread(reg_addr, u"decimalseprator"_s), u"/"_s);
    formats.set = true;
    formats.shortDate = formats.longDate = u"yyyy/MM/dd"_s;
    formats.shortTime = u"HH:mm"_s;
    formats.longTime = u"HH:mm:ss"_s;
    formats.dateSeparator = u'/';
    formats.timeSeparator = u':';
    formats.decimalSeparator = decimal.at(0);
    formats.thousandSeparator = QChar(0x060C);
    formats.currency.clear();
    formats.currencyDecimals = 0;
    traybaloon(admin_texts::kRegionalDone, patern_texts::kAttention);
}

void Tpatern::cmd_exe(SystemCommand commander)
{
    const QString text = systemCommandText(commander);
    if (!launcher().startDetached(u"x-terminal-emulator"_s, {u"-e"_s, u"sh"_s, u"-c"_s, text}))
        launcher().startDetached(u"sh"_s, {u"-c"_s, text});
}
