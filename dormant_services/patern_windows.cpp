// Tpatern: other programs' windows through the desktop's window system: find by title,
// close (and end their process), send a key chord, and embed a program's window.
#include "foundation/upatern.h"

#include "dormant_services/window_system.h"
#include "foundation/core/errors.h"
#include "foundation/patern_texts.h"
#include "foundation/service_texts.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QWidget>

#include <csignal>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
// Whether the process belongs to this program's user.
bool ownedByUser(qint64 pid)
{
    QFile status(u"/proc/"_s + QString::number(pid) + u"/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (QByteArray line; !(line = status.readLine()).isEmpty();)
        if (line.startsWith("Uid:"))
            return line.mid(4).simplified().split(' ').value(0).toUInt() == getuid();
    return false;
}

void pauseMs(int ms)
{
    QThread::msleep(ulong(ms));
    QCoreApplication::processEvents();
}
} // namespace

WindowSystem& Tpatern::windowSystem()
{
    if (!windows_)
        windows_ = std::make_shared<X11WindowSystem>();
    return *windows_;
}

void Tpatern::KillProcess(WindowHandle hWindowHandle)
{
    WindowSystem& ws = windowSystem();
    if (!ws.exists(hWindowHandle))
        return;
    ws.requestClose(hWindowHandle);
    // The window has at most five seconds to close on its own.
    QElapsedTimer t;
    t.start();
    while (ws.exists(hWindowHandle) && t.elapsed() < 5000)
        pauseMs(100);
    if (ws.exists(hWindowHandle)) {
        const qint64 pid = ws.processOf(hWindowHandle);
        // Never this program itself, nor a process of another user.
        if (pid > 1 && pid != getpid() && ownedByUser(pid))
            ::kill(pid_t(pid), SIGKILL);
    }
    sys_sleep(5, true);
}

bool Tpatern::FindWindowByTitle(const QString& WindowTitle)
{
    if (WindowTitle.isEmpty())
        return false;
    WindowSystem& ws = windowSystem();
    for (const WindowHandle w : ws.topLevelWindows())
        if (ws.title(w).contains(WindowTitle, Qt::CaseSensitive))
            return true;
    return false;
}

void Tpatern::PostKeyEx32(quint16 key, unsigned shift, bool specialkey)
{
    struct Modifier {
        quint16 vk;
        unsigned state;
    };
    static constexpr Modifier kModifiers[] = {{0x11, ssCtrl}, {0x10, ssShift}, {0x12, ssAlt}};
    QList<WindowSystem::KeyEvent> events;
    for (const Modifier& m : kModifiers)
        if (shift & m.state)
            events.append({m.vk, true, false});
    events.append({key, true, specialkey});
    events.append({key, false, specialkey});
    for (int i = int(std::size(kModifiers)) - 1; i >= 0; --i)
        if (shift & kModifiers[i].state)
            events.append({kModifiers[i].vk, false, false});
    windowSystem().sendKeys(events);
}

void Tpatern::postkeytohandel(WindowHandle ahandle, quint16 key, unsigned shift, bool specialkey)
{
    // The chord asked for is what is sent: a caller that names a key means that key.
    windowSystem().activate(ahandle);
    PostKeyEx32(key, shift, specialkey);
    sys_sleep(20, true);
}

Tpatern::WindowHandle Tpatern::showfileinobject(const QString& afile, QWidget* obj, int waitMs)
{
    WindowSystem& ws = windowSystem();
    const WindowHandle before = ws.foreground();
    const QList<WindowHandle> known = ws.topLevelWindows();
    if (!QFileInfo::exists(afile))
        raiser(service_texts::kFileMissing + patern_texts::kCR + afile);
    openfile(afile, QString());
    if (!ws.available() || !obj)
        return 0;
    // The started program's window: the new foreground window, or (without a window manager
    // to focus it) a new top-level window.
    QElapsedTimer t;
    t.start();
    WindowHandle found = 0;
    while (!found && t.elapsed() < waitMs) {
        pauseMs(100);
        const WindowHandle fg = ws.foreground();
        if (fg != 0 && fg != before && fg != WindowHandle(obj->winId()))
            found = fg;
        for (const WindowHandle w : ws.topLevelWindows())
            if (!found && !known.contains(w) && !ws.title(w).isEmpty())
                found = w;
    }
    if (found)
        ws.embed(found, WindowHandle(obj->winId()));
    return found;
}
