#pragma once
// The notices of the program: frameless windows at the bottom left of the screen that do not
// take the focus, close themselves after 8 seconds unless pinned, and carry pin and close
// buttons. A carriage return in a text starts a new line; long lines wrap.
#include <QFrame>
#include <QList>
#include <QPointer>

class QLabel;
class QTimer;
class QToolButton;

class AlertWindow final : public QFrame {
    Q_OBJECT
public:
    AlertWindow(const QString& caption, const QString& text, int displayMs = kDisplayMs, QWidget* parent = nullptr);
    static constexpr int kDisplayMs = 8000;
    // The widest a notice's text grows before its lines wrap.
    static constexpr int kMaxTextWidth = 480;

    QString caption() const;
    QString text() const; // as shown: one line break per line
    int displayMs() const;
    bool pinned() const { return pinned_; }
    void setPinned(bool on);

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    QLabel* caption_;
    QLabel* text_;
    QToolButton* pin_;
    QTimer* timer_;
    bool pinned_ = false;
};

class AlertManager final : public QObject {
    Q_OBJECT
public:
    static AlertManager& instance();
    AlertWindow* show(const QString& caption, const QString& text);
    void closeAll();
    QList<AlertWindow*> windows() const;
    // How long the notices shown from now on stay; tests shorten it.
    void setDisplayMs(int ms) { displayMs_ = ms; }
    int displayMs() const { return displayMs_; }

private:
    void arrange();
    int displayMs_ = AlertWindow::kDisplayMs;
    QList<QPointer<AlertWindow>> windows_;
};
