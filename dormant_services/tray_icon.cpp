/*
 * Wraps a QSystemTrayIcon that exists only where the desktop has a notification area. setShown
 * records the choice even without one, and showBalloon uses the icon, or else the fallback, only
 * while the icon is shown.
 */
#include "dormant_services/tray_icon.h"

#include <QApplication>
#include <QStyle>
#include <QSystemTrayIcon>

TrayIcon::TrayIcon(QObject* parent) : QObject(parent), beep([] { QApplication::beep(); })
{
    if (!available())
        return;
    icon_ = new QSystemTrayIcon(this);
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Other activation reasons, such as a double click or the context menu, emit nothing.
        if (reason == QSystemTrayIcon::Trigger)
            emit clicked();
    });
}

bool TrayIcon::available()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::setShown(bool show)
{
    shown_ = show;
    if (!icon_)
        return;
    QIcon icon = QApplication::windowIcon();
    // A style icon stands in when the application has no window icon.
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation);
    icon_->setIcon(icon);
    icon_->setVisible(show);
}

void TrayIcon::showBalloon(const QString& title, const QString& msg)
{
    if (!shown_)
        return;
    if (icon_)
        icon_->showMessage(title, msg, QSystemTrayIcon::Information, 2000);
    else if (fallback)
        fallback(title, msg);
}
