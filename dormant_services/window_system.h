#pragma once
// The desktop's top-level windows, as the window services of the shared services object use
// them. The X11 one talks to the X server named by DISPLAY (or the one it is given); without
// a server every window is "not found" and nothing is sent.
#include <QByteArray>
#include <QList>
#include <QString>

class WindowSystem {
public:
    using Handle = quint64;
    struct KeyEvent {
        quint16 key = 0; // a Windows virtual key code
        bool down = true;
        bool extended = false;
        bool operator==(const KeyEvent&) const = default;
    };

    virtual ~WindowSystem() = default;
    virtual bool available() const = 0;
    // From the top of the stacking order down.
    virtual QList<Handle> topLevelWindows() = 0;
    virtual QString title(Handle w) = 0;
    virtual bool exists(Handle w) = 0;
    // The process that owns the window (0 when unknown).
    virtual qint64 processOf(Handle w) = 0;
    // Asks the window to close, as its close box does.
    virtual void requestClose(Handle w) = 0;
    virtual Handle foreground() = 0;
    virtual void activate(Handle w) = 0;
    // Keyboard input for whatever window has the focus.
    virtual void sendKeys(const QList<KeyEvent>& events) = 0;
    // Makes `child` a frameless window inside `parent`.
    virtual void embed(Handle child, Handle parent) = 0;
};

class X11WindowSystem final : public WindowSystem {
public:
    // An empty name is DISPLAY.
    explicit X11WindowSystem(const QByteArray& displayName = {});
    ~X11WindowSystem() override;
    X11WindowSystem(const X11WindowSystem&) = delete;
    X11WindowSystem& operator=(const X11WindowSystem&) = delete;

    bool available() const override { return display_ != nullptr; }
    QList<Handle> topLevelWindows() override;
    QString title(Handle w) override;
    bool exists(Handle w) override;
    qint64 processOf(Handle w) override;
    void requestClose(Handle w) override;
    Handle foreground() override;
    void activate(Handle w) override;
    void sendKeys(const QList<KeyEvent>& events) override;
    void embed(Handle child, Handle parent) override;

private:
    struct _XDisplay* display_ = nullptr;
};

// A property of an X window as bytes (8-bit items, or 32-bit ones as longs), empty when absent.
QByteArray x11Property(struct _XDisplay* d, unsigned long window, const char* name, unsigned long type,
                       int* format = nullptr);
