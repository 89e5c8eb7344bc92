// The window services under an X server of the test's own (Xvfb), bare or with a reparenting
// window manager (openbox) on it: windows of another process found by title, closed or ended,
// key chords in their order, and a program's window embedded in one of ours; without a server
// every window is "not found".
#include "dormant_services/window_system.h"
#include "foundation/upatern.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QFile>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
void endChild(pid_t& pid)
{
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = 0;
    }
}

// An X server for this test program alone; it tells its display number through a pipe.
struct Xvfb {
    pid_t pid = 0;
    QByteArray display;

    bool start()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        pid = fork();
        if (pid == 0) {
            ::close(fds[0]);
            const int quiet = ::open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            dup2(quiet, 2);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        ::close(fds[1]);
        QByteArray out;
        char buf[32];
        for (ssize_t n; !out.contains('\n') && (n = ::read(fds[0], buf, sizeof buf)) > 0;)
            out.append(buf, int(n));
        ::close(fds[0]);
        if (out.trimmed().isEmpty()) {
            stop();
            return false;
        }
        display = ":" + out.trimmed();
        return true;
    }
    void stop() { endChild(pid); }
};
Xvfb xvfb;

// A window manager on the test's server: it has taken over when the root names it.
struct WindowManager {
    pid_t pid = 0;

    bool start(const char* program)
    {
        pid = fork();
        if (pid == 0) {
            const int quiet = ::open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            dup2(quiet, 2);
            execlp(program, program, "--sm-disable", static_cast<char*>(nullptr));
            _exit(127);
        }
        Display* d = XOpenDisplay(nullptr);
        if (!d)
            return false;
        const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
        bool running = false;
        for (QDeadlineTimer t(20000); !running && !t.hasExpired() && waitpid(pid, nullptr, WNOHANG) == 0;) {
            Atom type = 0;
            int format = 0;
            unsigned long n = 0, after = 0;
            unsigned char* data = nullptr;
            running = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &n,
                                         &after, &data) == Success &&
                      n == 1;
            if (data)
                XFree(data);
            if (!running)
                usleep(50000);
        }
        XCloseDisplay(d);
        if (!running)
            stop();
        return running;
    }
    void stop() { endChild(pid); }
};
WindowManager windowManager;
// Set when the run asks for a window manager and none could be started.
QByteArray windowManagerMissing;

// The other program of the tests: one titled window that closes when asked ("polite") or
// takes no close request ("stubborn").
int childWindow(const char* title, bool polite)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return 2;
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 10, 10, 200, 100, 0, 0, 0);
    XStoreName(d, w, title);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title), int(strlen(title)));
    const long pid = getpid();
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    Atom del = XInternAtom(d, "WM_DELETE_WINDOW", False);
    if (polite)
        XSetWMProtocols(d, w, &del, 1);
    XMapWindow(d, w);
    XFlush(d);
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        if (polite && e.type == ClientMessage && Atom(e.xclient.data.l[0]) == del) {
            XDestroyWindow(d, w);
            XCloseDisplay(d);
            return 0;
        }
    }
}

// Opening a file starts the other program with the window title.
struct WindowLauncher final : Launcher {
    QList<QProcess*>* children;
    explicit WindowLauncher(QList<QProcess*>* c) : children(c) {}
    bool openUrl(const QUrl& url) override
    {
        auto* child = new QProcess;
        child->start(QCoreApplication::applicationFilePath(),
                     {u"--child-window"_s, url.fileName(), u"polite"_s});
        *children << child;
        return true;
    }
    bool startDetached(const QString&, const QStringList&) override { return false; }
};
} // namespace

class TestWindows : public QObject {
    Q_OBJECT
    std::unique_ptr<Tpatern> p;
    QList<QProcess*> children;
    Display* own = nullptr;
    QTemporaryDir tmp;

    QProcess* startChild(const QString& title, bool polite)
    {
        auto* child = new QProcess;
        child->start(QCoreApplication::applicationFilePath(),
                     {u"--child-window"_s, title, polite ? u"polite"_s : u"stubborn"_s});
        children << child;
        return child;
    }
    // Key events of our own windows on the test's connection: pressed as +symbol, released as -.
    QHash<Window, QList<int>> keys;
    QSet<Window> mapped;
    void drain()
    {
        while (XPending(own)) {
            XEvent e;
            XNextEvent(own, &e);
            if (e.type == MapNotify)
                mapped << e.xmap.window;
            if (e.type == KeyPress || e.type == KeyRelease) {
                const int sym = int(XLookupKeysym(&e.xkey, 0));
                keys[e.xkey.window] << (e.type == KeyPress ? sym : -sym);
            }
        }
    }
    // A mapped window of ours that hears the keys sent to it.
    Window keyWindow()
    {
        const Window w = XCreateSimpleWindow(own, DefaultRootWindow(own), 0, 0, 100, 100, 0, 0, 0);
        XSelectInput(own, w, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
        XMapWindow(own, w);
        XSync(own, False);
        for (QDeadlineTimer t(10000); !mapped.contains(w) && !t.hasExpired();) {
            drain();
            QTest::qWait(10);
        }
        return w;
    }
    WindowSystem::Handle handleOf(const QString& title)
    {
        WindowSystem& ws = p->windowSystem();
        for (const auto w : ws.topLevelWindows())
            if (ws.title(w) == title)
                return w;
        return 0;
    }

private slots:
    void initTestCase()
    {
        p = std::make_unique<Tpatern>();
        ScriptedUi::install(*p);
        p->setLauncher(std::make_unique<WindowLauncher>(&children));
        if (xvfb.display.isEmpty())
            return;
        own = XOpenDisplay(nullptr);
        startChild(u"Invoice Viewer - فاکتور ۱۴۰۲"_s, true);
    }
    void cleanupTestCase()
    {
        for (QProcess* c : std::as_const(children)) {
            c->kill();
            c->waitForFinished();
            delete c;
        }
        if (own)
            XCloseDisplay(own);
    }
    void init()
    {
        if (!windowManagerMissing.isEmpty())
            QSKIP(windowManagerMissing.constData());
        if (!own && QByteArray(QTest::currentTestFunction()) != "withoutServer")
            QSKIP("no X server (Xvfb) for the window services");
    }

    void withoutServer()
    {
        Tpatern alone;
        ScriptedUi::install(alone);
        alone.setWindowSystem(std::make_shared<X11WindowSystem>(":59999"));
        alone.setLauncher(std::make_unique<WindowLauncher>(&children));
        QVERIFY(!alone.windowSystem().available());
        QVERIFY(!alone.FindWindowByTitle(u"x"_s));
        QVERIFY(alone.windowSystem().topLevelWindows().isEmpty());
        alone.PostKeyEx32(0x41, Tpatern::ssCtrl, false);
        alone.KillProcess(12345);
        const QString file = tmp.filePath(u"nothing here"_s);
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QWidget host;
        QCOMPARE(alone.showfileinobject(file, &host, 500), Tpatern::WindowHandle(0));
        const QByteArray display = qgetenv("DISPLAY");
        qputenv("DISPLAY", ":59999");
        const QString layout = Tpatern::GetLayoutShortName();
        if (display.isEmpty())
            qunsetenv("DISPLAY");
        else
            qputenv("DISPLAY", display);
        QCOMPARE(layout, u"?"_s);
    }

    // The language of the layout the keyboard types with, whatever the program's locale.
    void keyboardLayout()
    {
        if (QStandardPaths::findExecutable(u"setxkbmap"_s).isEmpty())
            QSKIP("no setxkbmap to give the server two layouts");
        const QLocale had;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(QProcess::execute(u"setxkbmap"_s, {u"-display"_s, QString::fromLatin1(xvfb.display), u"-layout"_s,
                                                    u"us,ir"_s}),
                 0);
        const QList<std::pair<unsigned, QString>> groups{{1, u"FA"_s}, {0, u"EN"_s}};
        for (const auto& [group, expected] : groups) {
            XkbLockGroup(own, XkbUseCoreKbd, group);
            XSync(own, False);
            QTRY_COMPARE_WITH_TIMEOUT(Tpatern::GetLayoutShortName(), expected, 10000);
        }
        QLocale::setDefault(had);
    }

    void findByTitle_data()
    {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("found");
        QTest::newRow("whole title") << u"Invoice Viewer - فاکتور ۱۴۰۲"_s << true;
        QTest::newRow("part") << u"Viewer - فاکتور"_s << true;
        QTest::newRow("other letter case") << u"invoice viewer"_s << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("absent") << u"Nothing Like It"_s << false;
    }
    void findByTitle()
    {
        QFETCH(QString, asked);
        QFETCH(bool, found);
        QTRY_VERIFY_WITH_TIMEOUT(p->FindWindowByTitle(u"Invoice Viewer"_s), 20000);
        QCOMPARE(p->FindWindowByTitle(asked), found);
    }

    void closeOrEnd_data()
    {
        QTest::addColumn<bool>("polite");
        QTest::newRow("closes when asked") << true;
        QTest::newRow("ended when it does not") << false;
    }
    void closeOrEnd()
    {
        QFETCH(bool, polite);
        const QString title = polite ? u"polite window"_s : u"stubborn window"_s;
        QProcess* child = startChild(title, polite);
        QTRY_VERIFY_WITH_TIMEOUT(handleOf(title) != 0, 20000);
        const auto w = handleOf(title);
        QCOMPARE(p->windowSystem().processOf(w), child->processId());
        p->KillProcess(w);
        // KillProcess runs the event loop, so the child may already be reaped.
        QTRY_COMPARE_WITH_TIMEOUT(child->state(), QProcess::NotRunning, 20000);
        QCOMPARE(child->exitStatus(), polite ? QProcess::NormalExit : QProcess::CrashExit);
        QVERIFY(!p->windowSystem().exists(w));
        QVERIFY(!p->FindWindowByTitle(title));
    }

    void keyChords_data()
    {
        QTest::addColumn<quint16>("key");
        QTest::addColumn<uint>("shift");
        QTest::addColumn<bool>("special");
        QTest::addColumn<QList<int>>("expected"); // key symbols, pressed as +, released as -
        QTest::newRow("ctrl shift s") << quint16(0x53) << uint(Tpatern::ssCtrl | Tpatern::ssShift) << false
                                      << QList<int>{XK_Control_L, XK_Shift_L, XK_s, -XK_s, -XK_Shift_L, -XK_Control_L};
        QTest::newRow("all three, f4") << quint16(0x73) << uint(Tpatern::ssCtrl | Tpatern::ssShift | Tpatern::ssAlt)
                                       << false
                                       << QList<int>{XK_Control_L, XK_Shift_L, XK_Alt_L, XK_F4, -XK_F4, -XK_Alt_L,
                                                     -XK_Shift_L, -XK_Control_L};
        QTest::newRow("special enter") << quint16(0x0D) << 0u << true << QList<int>{XK_KP_Enter, -XK_KP_Enter};
        QTest::newRow("plain digit") << quint16(0x37) << 0u << false << QList<int>{XK_7, -XK_7};
    }
    void keyChords()
    {
        QFETCH(quint16, key);
        QFETCH(uint, shift);
        QFETCH(bool, special);
        QFETCH(QList<int>, expected);
        const Window w = keyWindow();
        XSetInputFocus(own, w, RevertToParent, CurrentTime);
        XSync(own, False);
        p->PostKeyEx32(key, shift, special);
        QTRY_COMPARE_WITH_TIMEOUT((drain(), keys.value(w).size()), expected.size(), 10000);
        QCOMPARE(keys.value(w), expected);
        XDestroyWindow(own, w);
        XSync(own, False);
    }

    void chordGoesToTheWindowBroughtForward()
    {
        const Window had = keyWindow();
        const Window handed = keyWindow();
        XSetInputFocus(own, had, RevertToParent, CurrentTime);
        XSync(own, False);
        p->postkeytohandel(handed, 0x53, Tpatern::ssCtrl, false);
        const QList<int> expected{XK_Control_L, XK_s, -XK_s, -XK_Control_L};
        QTRY_COMPARE_WITH_TIMEOUT((drain(), keys.value(handed).size()), expected.size(), 10000);
        QCOMPARE(keys.value(handed), expected);
        QVERIFY(keys.value(had).isEmpty());
        XDestroyWindow(own, had);
        XDestroyWindow(own, handed);
        XSync(own, False);
    }

    void embedTheStartedProgram()
    {
        QWidget host;
        host.resize(400, 300);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const QString file = tmp.filePath(u"embedded viewer"_s);
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        const auto w = p->showfileinobject(file, &host, 20000);
        QVERIFY(w != 0);
        QCOMPARE(p->windowSystem().title(w), u"embedded viewer"_s);
        Window root = 0, parent = 0;
        Window* kids = nullptr;
        unsigned int n = 0;
        QTRY_VERIFY_WITH_TIMEOUT(XQueryTree(own, Window(w), &root, &parent, &kids, &n) && parent == Window(host.winId()),
                                 10000);
        if (kids)
            XFree(kids);
    }
};

int main(int argc, char** argv)
{
    if (argc >= 4 && qstrcmp(argv[1], "--child-window") == 0)
        return childWindow(argv[2], qstrcmp(argv[3], "polite") == 0);
    // "--window-manager NAME": the same tests with that window manager framing every window.
    const char* wm = nullptr;
    if (argc >= 3 && qstrcmp(argv[1], "--window-manager") == 0) {
        wm = argv[2];
        for (int i = 3; i <= argc; ++i)
            argv[i - 2] = argv[i];
        argc -= 2;
    }
    test_env::prepare();
    // Widgets go to the test's own X server, so that our windows are real X windows too.
    if (xvfb.start()) {
        qputenv("DISPLAY", xvfb.display);
        qputenv("QT_QPA_PLATFORM", "xcb");
        if (wm && !windowManager.start(wm))
            windowManagerMissing = "the window manager " + QByteArray(wm) + " could not start";
    }
    int rc = 0;
    {
        QApplication app(argc, argv);
        TestWindows tc;
        QTEST_SET_MAIN_SOURCE_PATH
        rc = QTest::qExec(&tc, argc, argv);
    }
    windowManager.stop();
    xvfb.stop();
    return rc;
}
#include "test_windows.moc"
