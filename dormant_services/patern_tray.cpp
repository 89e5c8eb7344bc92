// Tpatern: the notification-area icon and the per-user switches and timer period.
#include "foundation/upatern.h"

#include "dormant_services/tray_icon.h"
#include "foundation/core/errors.h"
#include "foundation/core/text_rules.h"
#include "foundation/guard.h"

#include <QAbstractButton>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Creates the icon on first use, with this object as its parent, so every later call reuses the
// same one. Its fallback receives title then message and passes them to traybaloon in the reverse
// order. Clicks go through guard to trayiconClick.
TrayIcon* trayOf(Tpatern& p)
{
    if (!p.trayicon) {
        p.trayicon = new TrayIcon(&p);
        p.trayicon->fallback = [&p](const QString& title, const QString& msg) { p.traybaloon(msg, title); };
        QObject::connect(p.trayicon, &TrayIcon::clicked, &p, [&p] { guard([&] { p.trayiconClick(p.trayicon); }); });
    }
    return p.trayicon;
}

} // namespace

void Tpatern::balloon(const QString& amsg, const QString& atitle, bool abeep)
{
    // An empty message returns before trayOf runs, so no icon is made for it.
    if (amsg.isEmpty())
        return;
    TrayIcon* icon = trayOf(*this);
    icon->showBalloon(atitle, amsg);
    if (abeep && icon->beep)
        icon->beep();
}

void Tpatern::tray(bool show)
{
    trayOf(*this)->setShown(show);
}

void Tpatern::trayiconClick(QObject* Sender)
{
    Q_UNUSED(Sender)
    if (!tray_button)
        return;
    // A click that fails changes nothing here.
    try {
        tray_button->click();
    } catch (...) {
    }
}

// An absent or empty value reads as off. A value that text::toSwitch rejects throws rather than
// defaulting.
bool Tpatern::reg_check_read(const QString& key)
{
    const QString v = regread(reg_addr, key);
    if (v.isEmpty())
        return false;
    bool ok = false;
    const bool on = text::toSwitch(v, &ok);
    if (!ok)
        throw RuntimeError(u"'%1' is not a valid boolean value"_s.arg(v));
    return on;
}

// Seconds from the registry, returned in milliseconds. Empty reads as 0, and anything below 10
// becomes 20, giving 20000. "45" gives 45000. A huge value is capped at 2147483 seconds.
int Tpatern::timer_val()
{
    QString v = regread(reg_addr, u"timer"_s);
    if (v.isEmpty())
        v = u"0"_s;
    bool ok = false;
    int n = v.toInt(&ok);
    if (!ok)
        throw RuntimeError(u"'%1' is not a valid integer value"_s.arg(v));
    if (n < 10)
        n = 20;
    // The period in milliseconds must fit a timer's.
    constexpr int kMaxSeconds = std::numeric_limits<int>::max() / 1000;
    return qMin(n, kMaxSeconds) * 1000;
}
