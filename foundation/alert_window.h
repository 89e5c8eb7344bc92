#pragma once
// The notices of the program: frameless windows at the bottom left of the screen that do not
// take the focus, close themselves after 8 seconds unless pinned, and carry pin and close
// buttons.
#include <QFrame>
#include <QList>
#include <QPointer>

class QLabel;
class QTimer;
class QToolButton;

class AlertWindow final : public QFrame {
    Q_OBJECT
public:
    AlertWindow(const QString& caption, const QString& text, QWidget* parent = nullptr);
    static constexpr int kDisplayMs = 8000;

    QString caption() const;
    QString text() const;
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

private:
    void arrange();
    QList<QPointer<AlertWindow>> windows_;
};
