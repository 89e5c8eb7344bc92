#include "dormant_services/window_system.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {
// A window that vanished between two requests is no failure of ours: Xlib's default handler
// would end the program.
int ignoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}

} // namespace

QByteArray x11Property(_XDisplay* d, unsigned long w, const char* name, unsigned long type, int* format)
{
    const Atom a = XInternAtom(d, name, True);
    if (a == 0)
        return {};
    Atom actual = 0;
    int fmt = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, a, 0, 1024, False, type, &actual, &fmt, &n, &after, &data) != Success || !data)
        return {};
    const int itemSize = fmt == 32 ? int(sizeof(long)) : fmt / 8;
    QByteArray bytes(reinterpret_cast<const char*>(data), int(n) * itemSize);
    XFree(data);
    if (format)
        *format = fmt;
    return bytes;
}

namespace {
// A Windows virtual key as an X key symbol; the extended flag picks the right-hand or keypad key.
KeySym keySymOf(quint16 vk, bool extended)
{
    if (vk >= 0x41 && vk <= 0x5A)
        return XK_a + (vk - 0x41);
    if (vk >= 0x30 && vk <= 0x39)
        return XK_0 + (vk - 0x30);
    if (vk >= 0x70 && vk <= 0x87)
        return XK_F1 + (vk - 0x70);
    if (vk >= 0x60 && vk <= 0x69)
        return XK_KP_0 + (vk - 0x60);
    switch (vk) {
    case 0x08: return XK_BackSpace;
    case 0x09: return XK_Tab;
    case 0x0D: return extended ? XK_KP_Enter : XK_Return;
    case 0x10: return XK_Shift_L;
    case 0x11: return extended ? XK_Control_R : XK_Control_L;
    case 0x12: return extended ? XK_Alt_R : XK_Alt_L;
    case 0x13: return XK_Pause;
    case 0x14: return XK_Caps_Lock;
    case 0x1B: return XK_Escape;
    case 0x20: return XK_space;
    case 0x21: return XK_Prior;
    case 0x22: return XK_Next;
    case 0x23: return XK_End;
    case 0x24: return XK_Home;
    case 0x25: return XK_Left;
    case 0x26: return XK_Up;
    case 0x27: return XK_Right;
    case 0x28: return XK_Down;
    case 0x2C: return XK_Print;
    case 0x2D: return XK_Insert;
    case 0x2E: return XK_Delete;
    case 0x5B: return XK_Super_L;
    case 0x5C: return XK_Super_R;
    case 0x5D: return XK_Menu;
    case 0x6A: return XK_KP_Multiply;
    case 0x6B: return XK_KP_Add;
    case 0x6D: return XK_KP_Subtract;
    case 0x6E: return XK_KP_Decimal;
    case 0x6F: return XK_KP_Divide;
    case 0x90: return XK_Num_Lock;
    case 0x91: return XK_Scroll_Lock;
    default: return NoSymbol;
    }
}
} // namespace

X11WindowSystem::X11WindowSystem(const QByteArray& displayName)
{
    display_ = XOpenDisplay(displayName.isEmpty() ? nullptr : displayName.constData());
    if (display_)
        XSetErrorHandler(ignoreXErrors);
}

X11WindowSystem::~X11WindowSystem()
{
    if (display_)
        XCloseDisplay(display_);
}

namespace {
bool hasWmState(Display* d, Window w)
{
    return !x11Property(d, w, "WM_STATE", AnyPropertyType).isEmpty();
}

QList<Window> childrenOf(Display* d, Window w)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    QList<Window> list;
    if (!XQueryTree(d, w, &root, &parent, &children, &n))
        return list;
    // The server lists them from the bottom of the stack up.
    for (unsigned int i = n; i-- > 0;)
        list << children[i];
    if (children)
        XFree(children);
    return list;
}

// The program's own window inside a window manager's frame: the first one below it, breadth
// first, that carries WM_STATE (which a window manager sets on every window it manages).
Window clientBelow(Display* d, Window frame)
{
    QList<Window> level = childrenOf(d, frame);
    for (int depth = 0; depth < 8 && !level.isEmpty(); ++depth) {
        QList<Window> next;
        for (const Window w : std::as_const(level)) {
            if (hasWmState(d, w))
                return w;
            next << childrenOf(d, w);
        }
        level = next;
    }
    return 0;
}
} // namespace

QList<WindowSystem::Handle> X11WindowSystem::topLevelWindows()
{
    QList<Handle> list;
    if (!display_)
        return list;
    // A reparenting window manager puts each program window in an untitled frame of its own:
    // the frame stands in the stacking order, the program's window (with its title) below it.
    // Without a window manager nothing carries WM_STATE and the root's children are the windows.
    // The server is held for the walk: a window the manager moves into a new frame meanwhile
    // would otherwise be in neither the old frame nor the listed ones.
    XGrabServer(display_);
    for (const Window top : childrenOf(display_, DefaultRootWindow(display_))) {
        if (hasWmState(display_, top)) {
            list << Handle(top);
            continue;
        }
        const Window client = clientBelow(display_, top);
        list << Handle(client ? client : top);
    }
    XUngrabServer(display_);
    XFlush(display_);
    return list;
}

QString X11WindowSystem::title(Handle w)
{
    if (!display_)
        return {};
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    QString t = QString::fromUtf8(x11Property(display_, Window(w), "_NET_WM_NAME", utf8));
    if (t.isEmpty()) {
        char* name = nullptr;
        if (XFetchName(display_, Window(w), &name) && name) {
            t = QString::fromLocal8Bit(name);
            XFree(name);
        }
    }
    return t.left(255);
}

bool X11WindowSystem::exists(Handle w)
{
    if (!display_ || w == 0)
        return false;
    XWindowAttributes a;
    return XGetWindowAttributes(display_, Window(w), &a) != 0;
}

qint64 X11WindowSystem::processOf(Handle w)
{
    if (!display_)
        return 0;
    int format = 0;
    const QByteArray pid = x11Property(display_, Window(w), "_NET_WM_PID", XA_CARDINAL, &format);
    if (format != 32 || pid.size() < int(sizeof(long)))
        return 0;
    return qint64(*reinterpret_cast<const long*>(pid.constData()));
}

void X11WindowSystem::requestClose(Handle w)
{
    if (!exists(w))
        return;
    const Atom protocols = XInternAtom(display_, "WM_PROTOCOLS", False);
    const Atom del = XInternAtom(display_, "WM_DELETE_WINDOW", False);
    Atom* list = nullptr;
    int n = 0;
    bool polite = false;
    if (XGetWMProtocols(display_, Window(w), &list, &n)) {
        for (int i = 0; i < n; ++i)
            polite = polite || list[i] == del;
        XFree(list);
    }
    if (!polite) {
        // A window that takes no close request is left to the caller's next step.
        return;
    }
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = Window(w);
    e.xclient.message_type = protocols;
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(del);
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, Window(w), False, NoEventMask, &e);
    XFlush(display_);
}

WindowSystem::Handle X11WindowSystem::foreground()
{
    if (!display_)
        return 0;
    int format = 0;
    const QByteArray active =
        x11Property(display_, DefaultRootWindow(display_), "_NET_ACTIVE_WINDOW", XA_WINDOW, &format);
    if (format == 32 && active.size() >= int(sizeof(long)))
        if (const long w = *reinterpret_cast<const long*>(active.constData()))
            return Handle(w);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    return focus == PointerRoot ? 0 : Handle(focus);
}

void X11WindowSystem::activate(Handle w)
{
    if (!exists(w))
        return;
    XRaiseWindow(display_, Window(w));
    XSetInputFocus(display_, Window(w), RevertToParent, CurrentTime);
    // With a window manager the request goes through it.
    const Atom active = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = Window(w);
    e.xclient.message_type = active;
    e.xclient.format = 32;
    e.xclient.data.l[0] = 1;
    XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(display_, False);
}

void X11WindowSystem::sendKeys(const QList<KeyEvent>& events)
{
    if (!display_)
        return;
    for (const KeyEvent& k : events) {
        const KeyCode code = XKeysymToKeycode(display_, keySymOf(k.key, k.extended));
        if (code != 0)
            XTestFakeKeyEvent(display_, code, k.down ? True : False, CurrentTime);
    }
    XSync(display_, False);
}

void X11WindowSystem::embed(Handle child, Handle parent)
{
    if (!exists(child) || !exists(parent))
        return;
    // No title bar or frame: the Motif hints every window manager reads.
    struct {
        unsigned long flags, functions, decorations;
        long inputMode;
        unsigned long status;
    } hints{2, 0, 0, 0, 0};
    const Atom motif = XInternAtom(display_, "_MOTIF_WM_HINTS", False);
    XChangeProperty(display_, Window(child), motif, motif, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&hints), 5);
    XReparentWindow(display_, Window(child), Window(parent), 0, 0);
    XMapWindow(display_, Window(child));
    XSync(display_, False);
}
