// Every window of the program at its default size, with the program's font and direction:
// the text of every button fits the button, every grid column's caption fits its header
// section, and a wide right-to-left grid scrolls from the right. Each window is one row of
// the table below; every page of its page controls is walked.
#include "foundation/alert_window.h"
#include "foundation/app_style.h"
#include "foundation/db_navigator.h"
#include "foundation/grid_cell_view.h"
#include "foundation/grid_filter_proxy.h"
#include "foundation/grid_header.h"
#include "foundation/providers.h"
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

#include <QAbstractButton>
#include <QCheckBox>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTabWidget>
#include <QToolButton>

#include <functional>

using namespace Qt::StringLiterals;
using main_fixture::Program;

namespace {

// A window of the table: how the program opens it. What it returns is shown and laid out at
// its default size; the program owns it (or the window frees itself) unless `owned` is set.
struct WindowRow {
    const char* name;
    std::function<QWidget*(Program&)> open;
    bool owned = false; // the test deletes it
};

const QString kLongNotice = u"ارسال صورت حساب با خطا روبرو شد. شماره منحصر به فرد مالیاتی و کد اقتصادی "
                            u"فروشنده را بررسی کنید و دوباره تلاش کنید"_s;

QList<WindowRow> windowRows()
{
    return {
        {"main window", [](Program& p) -> QWidget* { return p.w.get(); }},
        {"navigator of the invoice list", [](Program& p) -> QWidget* { return p.w->findChild<DbNavigator*>(); }},
        {"exchange window Tfm_sys", [](Program&) -> QWidget* { return new Tfm_sys; }, true},
        {"companies and keys Tfm_token", [](Program&) -> QWidget* { return new Tfm_token; }, true},
        {"send records Tfm_header_payams", [](Program&) -> QWidget* { return new Tfm_header_payams; }, true},
        {"derivation tree Tfm_tree", [](Program& p) -> QWidget* { return new Tfm_tree(p.w.get()); }, true},
        {"validation findings Tfm_debugger", [](Program& p) -> QWidget* { return new Tfm_debugger(p.w.get()); }, true},
        {"reference lists Tfm_ref", [](Program& p) -> QWidget* { return new Tfm_ref(p.w.get()); }, true},
        {"line items Tfm_riz", [](Program& p) -> QWidget* { return new Tfm_riz(p.w.get()); }, true},
        {"header editor Tfm_header_edit", [](Program& p) -> QWidget* { return new Tfm_header_edit(p.w.get()); }, true},
        {"alert window", [](Program&) -> QWidget* { return AlertManager::instance().show(u"توجه"_s, kLongNotice); }},
        {"question box", [](Program&) -> QWidget* { return QtUiProvider::questionBox(kLongNotice).release(); }, true},
        {"error box", [](Program&) -> QWidget* { return QtUiProvider::errorBox(kLongNotice).release(); }, true},
    };
}

QString shownText(const QAbstractButton* b)
{
    QString t = b->text();
    t.replace(u"&&"_s, u"\x01"_s);
    t.remove(u'&');
    t.replace(u'\x01', u'&');
    return t;
}

// Where a button's text falls short of its room, as "name 'text': needs N, has M".
QString buttonShortfall(const QAbstractButton* b)
{
    const QString text = shownText(b);
    if (text.isEmpty())
        return {};
    const QStyle* st = b->style();
    int room = b->contentsRect().width();
    const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
    if (qobject_cast<const QCheckBox*>(b)) {
        room -= st->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, b) +
                st->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, b);
    } else if (qobject_cast<const QRadioButton*>(b)) {
        room -= st->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, b) +
                st->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, b);
    } else if (const auto* tb = qobject_cast<const QToolButton*>(b)) {
        if (tb->toolButtonStyle() == Qt::ToolButtonIconOnly && !tb->icon().isNull())
            return {};
        if (tb->toolButtonStyle() == Qt::ToolButtonTextBesideIcon)
            room -= icon;
        room -= st->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b);
        if (tb->popupMode() == QToolButton::MenuButtonPopup)
            room -= st->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, b);
    } else if (const auto* pb = qobject_cast<const QPushButton*>(b)) {
        // The style's own padding of a push button: its margin and both sides of its frame.
        room -= st->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b) +
                2 * st->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b) + icon;
        if (pb->menu())
            room -= st->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, b);
    }
    const int need = b->fontMetrics().size(Qt::TextShowMnemonic, b->text()).width();
    if (need <= room && b->fontMetrics().height() <= b->contentsRect().height())
        return {};
    return u"button %1 '%2': needs %3x%4, has %5x%6"_s.arg(b->objectName(), text)
        .arg(need)
        .arg(b->fontMetrics().height())
        .arg(room)
        .arg(b->contentsRect().height());
}

// Where a visible column's caption falls short of its section.
QStringList headerShortfalls(const QHeaderView* h)
{
    QStringList out;
    const QAbstractItemModel* m = h->model();
    if (!m || h->orientation() != Qt::Horizontal)
        return out;
    const QStyle* st = h->style();
    const int margin = 2 * st->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
    const bool wraps = h->defaultAlignment() & Qt::TextWordWrap;
    const auto* grid = qobject_cast<const GridHeader*>(h);
    for (int logical = 0; logical < h->count(); ++logical) {
        if (h->isSectionHidden(logical) || h->sectionSize(logical) == 0)
            continue;
        const QString caption = m->headerData(logical, Qt::Horizontal).toString().trimmed();
        if (caption.isEmpty())
            continue;
        int room = h->sectionSize(logical) - margin;
        if (grid && grid->filterButtonRect(logical).isValid())
            room -= grid->filterButtonRect(logical).width();
        if (h->isSortIndicatorShown() && h->sortIndicatorSection() == logical)
            room -= st->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, h);
        const QFontMetrics fm = h->fontMetrics();
        bool fits = fm.horizontalAdvance(caption) <= room && fm.height() <= h->height();
        if (!fits && wraps) {
            const QRect r = fm.boundingRect(QRect(0, 0, room, 10000), Qt::TextWordWrap, caption);
            fits = r.width() <= room && r.height() <= h->height() - margin / 2;
        }
        if (!fits)
            out << u"column '%1' (%2): needs %3, has %4 (header height %5)"_s.arg(caption)
                       .arg(logical)
                       .arg(fm.horizontalAdvance(caption))
                       .arg(room)
                       .arg(h->height());
    }
    return out;
}

// Every shortfall of the window as it is shown now.
QStringList shortfalls(const QWidget* root)
{
    QStringList out;
    QList<const QAbstractButton*> buttons;
    if (const auto* self = qobject_cast<const QAbstractButton*>(root))
        buttons << self;
    for (const QAbstractButton* b : root->findChildren<QAbstractButton*>())
        buttons << b;
    for (const QAbstractButton* b : std::as_const(buttons))
        if (b->isVisible() && b->width() > 0)
            if (const QString s = buttonShortfall(b); !s.isEmpty())
                out << s;
    for (const QHeaderView* h : root->findChildren<QHeaderView*>())
        if (h->isVisible())
            out << headerShortfalls(h);
    return out;
}

// Shows `page` of every page control above it, outermost first.
void showPage(QWidget* page)
{
    QList<QPair<QTabWidget*, QWidget*>> chain;
    for (QWidget* w = page; w; w = w->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr);
            tabs && tabs->indexOf(w) >= 0)
            chain.prepend({tabs, w});
    for (const auto& [tabs, w] : chain)
        tabs->setCurrentWidget(w);
}

} // namespace

class TestWindowFinish : public QObject {
    Q_OBJECT

    QString db;
    std::unique_ptr<PgSession> s;
    QFont font;
    Qt::LayoutDirection direction = Qt::LeftToRight;

private slots:
    void initTestCase()
    {
        QString err;
        s = PgSession::onNewDatabase(u"finish"_s, &err, &db);
        QVERIFY2(s, qPrintable(err));
        QDir().mkpath(app_paths::dataDir());
        const int co = fixture::addCompany(*s);
        for (int i = 0; i < 3; ++i)
            s->run(u"update tbl_page_header set tbill = '1234567' where id = ?"_s, {fixture::addInvoice(*s, co)});
        // The program's own font and direction, as the program starts with them.
        font = QApplication::font();
        direction = QApplication::layoutDirection();
        app_style::apply(*qApp);
    }
    void cleanupTestCase()
    {
        QApplication::setFont(font);
        QApplication::setLayoutDirection(direction);
    }
    void init() { main_fixture::storeLogin(db); }

    void textsFit_data()
    {
        QTest::addColumn<int>("row");
        const QList<WindowRow> rows = windowRows();
        for (int i = 0; i < rows.size(); ++i)
            QTest::newRow(rows[i].name) << i;
    }
    void textsFit()
    {
        QFETCH(int, row);
        const WindowRow w = windowRows().at(row);
        Program prog;
        prog.start();
        QVERIFY2(prog.ui->errors.isEmpty(), qPrintable(prog.ui->errors.join(u'\n')));
        QVERIFY(QTest::qWaitForWindowExposed(prog.w.get()));
        QPointer<QWidget> window = w.open(prog);
        QVERIFY(window);
        QPointer<QWidget> top = window->window();
        // Freed as the program frees them: closed first.
        const auto freeWindow = qScopeGuard([&] {
            AlertManager::instance().closeAll();
            if (top && top != prog.w.get())
                top->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (window && w.owned)
                delete window.data();
        });
        top->show();
        QVERIFY(QTest::qWaitForWindowExposed(top));
        QCOMPARE(window->layoutDirection(), Qt::RightToLeft);

        QStringList found = shortfalls(window);
        // Every page of every page control.
        for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
            for (int i = 0; i < tabs->count(); ++i) {
                if (!tabs->isTabVisible(i))
                    continue;
                showPage(tabs->widget(i));
                QCoreApplication::processEvents();
                for (const QString& f : shortfalls(window))
                    if (!found.contains(f))
                        found << tabs->objectName() + u'/' + tabs->widget(i)->objectName() + u": "_s + f;
            }
        }
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
    }

    // The questions' buttons carry their Persian captions without a mnemonic, which would
    // break the letters' joining, with room on both sides of the word and above and below it.
    void questionButtonsHaveRoom()
    {
        // The program's own Persian texts, as it ships them.
        QFile::remove(app_paths::dataDir() + u"farsi.qm"_s);
        QVERIFY(QFile::copy(QStringLiteral(TAVRIX_FARSI_QM), app_paths::dataDir() + u"farsi.qm"_s));
        const auto removeTexts = qScopeGuard([] { QFile::remove(app_paths::dataDir() + u"farsi.qm"_s); });
        Program prog;
        prog.start();
        QVERIFY2(prog.ui->errors.isEmpty(), qPrintable(prog.ui->errors.join(u'\n')));
        std::unique_ptr<QMessageBox> box = QtUiProvider::questionBox(kLongNotice);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        QStringList captions;
        for (QAbstractButton* b : box->buttons()) {
            captions << b->text();
            const QFontMetrics fm = b->fontMetrics();
            const int text = fm.horizontalAdvance(b->text());
            QVERIFY2(buttonShortfall(b).isEmpty(), qPrintable(buttonShortfall(b)));
            QVERIFY2(b->width() - text >= 4 * fm.averageCharWidth(),
                     qPrintable(u"%1: %2 of %3"_s.arg(b->text()).arg(text).arg(b->width())));
            QVERIFY(b->height() >= fm.height() + fm.height() / 2);
        }
        captions.sort();
        QCOMPARE(captions, (QStringList{u"بله"_s, u"خیر"_s}));
    }

    // A caption's own "&" is shown as written, not taken for a mnemonic.
    void menuCaptionsKeepTheirSigns()
    {
        Program prog;
        QAction* a = prog.action(u"b_set_temp_win"_s);
        QVERIFY(a);
        QString shown = a->text();
        shown.replace(u"&&"_s, u"\x01"_s);
        shown.remove(u'&');
        shown.replace(u'\x01', u'&');
        QCOMPARE(shown, u"بهینه سازی winddows & sql server"_s);
    }

    // The invoice list with every column shown is wider than the window: its scroll bar
    // starts at the right with the first columns in view, and scrolling on moves the handle
    // to the left and brings the later columns in from the left.
    void rightToLeftScrollBar()
    {
        Program prog;
        prog.start();
        QVERIFY(QTest::qWaitForWindowExposed(prog.w.get()));
        GridTableView* t = prog.table();
        const QStringList shown = t->visibleFields();
        for (const auto& c : t->columns())
            t->setColumnVisible(c.field, true);
        QCoreApplication::processEvents();
        GridCellView* cells = t->cells();
        QScrollBar* bar = cells->horizontalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->minimum());
        QCOMPARE(bar->layoutDirection(), Qt::RightToLeft);

        const auto handle = [bar] {
            QStyleOptionSlider opt;
            opt.initFrom(bar);
            opt.orientation = bar->orientation();
            opt.minimum = bar->minimum();
            opt.maximum = bar->maximum();
            opt.sliderPosition = opt.sliderValue = bar->value();
            opt.singleStep = bar->singleStep();
            opt.pageStep = bar->pageStep();
            opt.upsideDown = bar->invertedAppearance();
            opt.subControls = QStyle::SC_All;
            return bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, bar);
        };
        const QRect viewport = cells->viewport()->rect();
        const auto columnRect = [&](const QString& field) {
            return cells->visualRect(t->proxy()->index(0, t->sourceColumn(field)));
        };
        const QString first = t->visibleFields().first(), last = t->visibleFields().last();
        const QRect atStart = handle();
        QVERIFY2(atStart.right() >= bar->width() - bar->height() - 2,
                 qPrintable(u"handle %1..%2 of %3"_s.arg(atStart.left()).arg(atStart.right()).arg(bar->width())));
        QVERIFY(columnRect(first).right() >= viewport.right() - 2);

        // The keyboard's way on through the row is to the left: Left moves to the next column.
        cells->setFocus();
        cells->setCurrentIndex(t->proxy()->index(0, t->sourceColumn(first)));
        for (int i = 0; i < t->visibleFields().size() && bar->value() == bar->minimum(); ++i)
            QTest::keyClick(cells, Qt::Key_Left);
        QVERIFY(bar->value() > bar->minimum());
        QVERIFY(handle().left() < atStart.left());

        bar->setValue(bar->maximum());
        QVERIFY(handle().left() <= bar->height() + 2);
        QVERIFY(viewport.contains(columnRect(last).center()));
        QVERIFY(columnRect(last).left() <= 2);
        t->setDesignedColumns(shown);
    }
};

TAVRIX_TEST_MAIN(TestWindowFinish)
#include "test_window_finish.moc"
