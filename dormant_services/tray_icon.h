#pragma once
// The notification-area icon of the shared services and its balloon notices. Where the
// desktop has no notification area, a balloon of the shown icon becomes one of the program's
// own notices, so its message is still seen.
#include <QObject>
#include <QString>

#include <functional>

class QSystemTrayIcon;

class TrayIcon final : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(QObject* parent = nullptr);

    static bool available();

    // The application's icon, shown or hidden.
    void setShown(bool show);
    bool shown() const { return shown_; }

    // An information balloon for 2 seconds; nothing while the icon is hidden.
    void showBalloon(const QString& title, const QString& msg);

    // The system's default beep; tests count the beeps here.
    std::function<void()> beep;
    // Where a balloon goes when there is no notification area.
    std::function<void(const QString& title, const QString& msg)> fallback;

signals:
    void clicked();

private:
    QSystemTrayIcon* icon_ = nullptr; // null where there is no notification area
    bool shown_ = false;
};
