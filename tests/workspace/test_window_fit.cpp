// Every top-level window of the program on a 1366x768 laptop screen: its frame lies inside
// the screen, it opens centred on the main window, and pages whose editors do not fit scroll
// instead of making the window taller than the screen.
#include "db_maintenance/u_databasetoll.h"
#include "foundation/app_style.h"
#include "tax_exchange/u_fm_token.h"
#include "tax_exchange/u_header_payams.h"
#include "tax_exchange/u_sys.h"
#include "tests/database/invoice_fixture.h"
#include "tests/workspace/main_window_fixture.h"
#include "workspace/u_debugger.h"
#include "workspace/u_header_edit.h"
#include "workspace/u_ref.h"
#include "workspace/u_riz.h"
#include "workspace/u_tree.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QTemporaryDir>

#include <functional>

using namespace Qt::StringLiterals;
using main_fixture::Program;

namespace {

const QRect kLaptop(0, 0, 1366, 768);

struct WindowRow {
    const char* name;
    std::function<QWidget*(Program&)> open;
};

QList<WindowRow> windowRows()
{
    return {
        {"exchange window Tfm_sys", [](Program&) -> QWidget* { return new Tfm_sys; }},
        {"companies and keys Tfm_token", [](Program&) -> QWidget* { return new Tfm_token; }},
        {"send records Tfm_header_payams", [](Program&) -> QWidget* { return new Tfm_header_payams; }},
        {"derivation tree Tfm_tree", [](Program& p) -> QWidget* { return new Tfm_tree(p.w.get()); }},
        {"validation findings Tfm_debugger", [](Program& p) -> QWidget* { return new Tfm_debugger(p.w.get()); }},
        {"reference lists Tfm_ref", [](Program& p) -> QWidget* { return new Tfm_ref(p.w.get()); }},
        {"line items Tfm_riz", [](Program& p) -> QWidget* { return new Tfm_riz(p.w.get()); }},
        {"header editor Tfm_header_edit", [](Program& p) -> QWidget* { return new Tfm_header_edit(p.w.get()); }},
        {"database tool Tfm_database_tool",
         [](Program& p) -> QWidget* { return new Tfm_database_tool(p.w.get()); }},
    };
}

// A scroll bar's drawing options, as the bar itself makes them for its style.
struct BarOption : QScrollBar {
    static QStyleOptionSlider of(const QScrollBar* bar)
    {
        QStyleOptionSlider o;
        (bar->*(&BarOption::initStyleOption))(&o);
        return o;
    }
};

// Where a bar draws its thumb: -1 at the left end of its groove, 1 at the right end, 0 between.
int thumbEnd(const QScrollBar* bar)
{
    const QStyleOptionSlider o = BarOption::of(bar);
    const QRect groove = bar->style()->subControlRect(QStyle::CC_ScrollBar, &o, QStyle::SC_ScrollBarGroove, bar);
    const QRect thumb = bar->style()->subControlRect(QStyle::CC_ScrollBar, &o, QStyle::SC_ScrollBarSlider, bar);
    if (thumb.left() <= groove.left() + 1)
        return -1;
    if (thumb.right() >= groove.right() - 1)
        return 1;
    return 0;
}

// A window of the table, shown, and freed at the end of the case unless it freed itself.
struct OpenWindow {
    QPointer<QWidget> w;
    explicit OpenWindow(QWidget* window) : w(window) {}
    ~OpenWindow() { delete w.data(); }
    bool shown() const
    {
        if (!w)
            return false;
        w->show();
        return QTest::qWaitForWindowExposed(w);
    }
    QWidget* operator->() const { return w; }
};

QString rectText(const QRect& r)
{
    return u"%1,%2 %3x%4"_s.arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class TestWindowFit : public QObject {
    Q_OBJECT

    QString db;
    std::unique_ptr<PgSession> s;

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), kLaptop);
        QString err;
        s = PgSession::onNewDatabase(u"window_fit"_s, &err, &db);
        QVERIFY2(s, qPrintable(err));
        QDir().mkpath(app_paths::dataDir());
        fixture::addInvoice(*s, fixture::addCompany(*s));
        app_style::apply(*qApp);
    }
    void init() { main_fixture::storeLogin(db); }

    // The main window itself, at its designed size, fits and stands in the middle.
    void mainWindowFits()
    {
        Program prog;
        prog.start();
        QVERIFY(QTest::qWaitForWindowExposed(prog.w.get()));
        const QRect frame = prog.w->frameGeometry();
        QVERIFY2(kLaptop.contains(frame), qPrintable(rectText(frame)));
        QVERIFY(qAbs(frame.center().x() - kLaptop.center().x()) <= 2);
    }

    void windowFits_data()
    {
        QTest::addColumn<int>("row");
        const QList<WindowRow> rows = windowRows();
        for (int i = 0; i < rows.size(); ++i)
            QTest::newRow(rows[i].name) << i;
    }
    void windowFits()
    {
        QFETCH(int, row);
        Program prog;
        prog.start();
        QVERIFY2(prog.ui->errors.isEmpty(), qPrintable(prog.ui->errors.join(u'\n')));
        QVERIFY(QTest::qWaitForWindowExposed(prog.w.get()));
        // The clerk has moved the main window off the middle, towards the top left.
        prog.w->resize(900, 600);
        prog.w->move(40, 20);
        QTRY_COMPARE(prog.w->frameGeometry().topLeft(), QPoint(40, 20));

        const OpenWindow window(windowRows().at(row).open(prog));
        QVERIFY(window.shown());
        const QRect frame = window->frameGeometry();
        QVERIFY2(kLaptop.contains(frame), qPrintable(rectText(frame)));
        // Centred on the main window, as far as the screen lets it be.
        const QPoint want = prog.w->frameGeometry().center();
        const QPoint got = frame.center();
        const bool pinnedX = frame.left() == kLaptop.left() || frame.right() == kLaptop.right();
        const bool pinnedY = frame.top() == kLaptop.top() || frame.bottom() == kLaptop.bottom();
        QVERIFY2((pinnedX || qAbs(got.x() - want.x()) <= 2) && (pinnedY || qAbs(got.y() - want.y()) <= 2),
                 qPrintable(rectText(frame) + u" around "_s + rectText(prog.w->frameGeometry())));
        // Its layout asks for no more than the screen: pages scroll where they do not fit.
        QVERIFY2(window->minimumSizeHint().height() <= frame.height(),
                 qPrintable(u"needs %1"_s.arg(window->minimumSizeHint().height())));
        const auto insideScroll = [](const QWidget* w) {
            for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
                if (qobject_cast<const QScrollArea*>(p))
                    return true;
            return false;
        };
        for (QTabWidget* tabs : window.w->findChildren<QTabWidget*>()) {
            for (int i = 0; i < tabs->count(); ++i) {
                QWidget* page = tabs->widget(i);
                const bool scrolls = page->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
                QVERIFY2(scrolls || insideScroll(tabs), qPrintable(tabs->objectName() + u'/' + page->objectName()));
            }
        }
    }

    // Every horizontal scroll bar of a window, on every page, starts where what it scrolls
    // starts: a right-to-left grid, page or memo with its thumb at the right end, a
    // left-to-right one (the exchange window's logs and templates, the database tool) at the
    // left; a memo shows the start of its first line. Memos hold a Persian line, a left-to-right
    // line and a Persian one, each wider than the memo, as the exchange window's logs do.
    void scrollBarsStartAtTheStart_data() { windowFits_data(); }
    void scrollBarsStartAtTheStart()
    {
        QFETCH(int, row);
        Program prog;
        prog.start();
        QVERIFY(QTest::qWaitForWindowExposed(prog.w.get()));
        const OpenWindow window(windowRows().at(row).open(prog));
        QVERIFY(window.shown());
        window->resize(360, 500); // narrower than what the pages and grids hold
        const QString persian = u"-------------------------دریافت اطلاعات سرور "_s + u"پیام سامانه "_s.repeated(12);
        const QString json = u"{\"message\": \"token expired\", \"path\": \"/req/api/self-tsp/sync/"_s +
                             u"GET_TOKEN\", \"code\": 12345678901234567890}"_s.repeated(3);
        const QString text = persian + u'\n' + json + u'\n' + persian;
        for (QPlainTextEdit* m : window.w->findChildren<QPlainTextEdit*>())
            m->setPlainText(text);
        for (QTextEdit* m : window.w->findChildren<QTextEdit*>())
            m->setPlainText(text);
        int checked = 0;
        QStringList wrong;
        const auto checkBars = [&](const QString& page) {
            QCoreApplication::processEvents();
            for (QAbstractScrollArea* a : window.w->findChildren<QAbstractScrollArea*>()) {
                QScrollBar* bar = a->horizontalScrollBar();
                if (!a->isVisible() || !bar->isVisible() || bar->maximum() <= 0)
                    continue;
                const QString where = page + u' ' + QString::fromLatin1(a->metaObject()->className()) + u' ' +
                                      a->objectName() + u" at %1 of %2"_s.arg(bar->value()).arg(bar->maximum());
                if (thumbEnd(bar) != (a->isRightToLeft() ? 1 : -1))
                    wrong << u"thumb of "_s + where;
                if (auto* memo = qobject_cast<QPlainTextEdit*>(a)) {
                    const QRect start = memo->cursorRect(QTextCursor(memo->document()));
                    if (!memo->viewport()->rect().contains(start.center()))
                        wrong << u"first line's start of "_s + where;
                }
                ++checked;
            }
        };
        checkBars(u"first"_s);
        for (QTabWidget* tabs : window.w->findChildren<QTabWidget*>()) {
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                checkBars(tabs->objectName() + u'/' + tabs->widget(i)->objectName());
            }
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
        // Every window but the findings window (whose memo wraps and whose grid is narrow) has
        // a page, grid or memo wider than it is.
        QVERIFY(checked > 0 || QByteArray(windowRows().at(row).name).contains("Tfm_debugger"));
    }
};

int main(int argc, char** argv)
{
    test_env::prepare();
    // A laptop's screen in place of the offscreen platform's own.
    QTemporaryDir dir;
    const QString config = dir.path() + u"/screen.json"_s;
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly) ||
        f.write(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1366, "height": 768, "logicalDpi": 96}]})") <
            0)
        return 1;
    f.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestWindowFit tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "test_window_fit.moc"
