/*
 * Tests the keyboard and focus services of Tpatern: tab orders worked out from layout or from
 * position, a control's distance from the screen edges, keypad keys that scale money values, the
 * focus colours of date pickers, and finding the editor that has the focus. One Tpatern with
 * ScriptedUi installed serves every test, and each test builds its own form. Tests that press real
 * keys show and activate their form first, because QTest key clicks only move focus in an active
 * window.
 */
#include "dormant_services/tab_order.h"
#include "foundation/core/errors.h"
#include "foundation/db_editors.h"
#include "foundation/sh_date_edit.h"
#include "foundation/upatern.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Gives every line edit the same fixed width, so the laid-out form's controls differ only in where
// they are placed.
QLineEdit* edit(QWidget* parent, const QString& name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setFixedWidth(120);
    return e;
}

// The names of the widgets the Tab key visits, starting from `first`.
QStringList tabWalk(QWidget* first, int steps)
{
    // Records the focus widget before each Tab, so the first name is `first` itself and the last
    // Tab pressed is never recorded.
    first->setFocus(Qt::OtherFocusReason);
    QStringList names;
    for (int i = 0; i < steps; ++i) {
        QWidget* now = QApplication::focusWidget();
        names << (now ? now->objectName() : u"(none)"_s);
        // The click goes to the widget that has the focus, so the walk follows Qt's tab chain as
        // the ordering service left it.
        QTest::keyClick(now, Qt::Key_Tab);
    }
    return names;
}

} // namespace

class TestKeyboardFocus : public QObject {
    Q_OBJECT
    std::unique_ptr<Tpatern> p;

private slots:
    void initTestCase()
    {
        p = std::make_unique<Tpatern>();
        // Installed once for the whole test case, so notices and prompts from every test go
        // through the scripted UI.
        ScriptedUi::install(*p);
    }

    // A right-to-left form laid out in a grid, its controls made in a scrambled order: the
    // Tab key goes along each row from the right, the rows from the top, and into the panel.
    void tabOrderOfLaidOutForm()
    {
        QWidget form;
        // In right-to-left, grid column 1 sits to the right of column 2; the check below confirms
        // that before any order is tested.
        form.setLayoutDirection(Qt::RightToLeft);
        auto* grid = new QGridLayout(&form);
        auto* panel = new QGroupBox(u"panel"_s, &form);
        panel->setObjectName(u"panel"_s);
        auto* inner = new QHBoxLayout(panel);
        // The creation order is scrambled on purpose (p_left before p_right, b_right before
        // a_left), so the expected order cannot come from the parent's child list.
        QLineEdit* p2 = edit(panel, u"p_left"_s);
        QLineEdit* p1 = edit(panel, u"p_right"_s);
        inner->addWidget(p1); // right-to-left: the first one is at the right
        inner->addWidget(p2);
        QLineEdit* b1 = edit(&form, u"b_right"_s);
        QLineEdit* a2 = edit(&form, u"a_left"_s);
        auto* label = new QLabel(u"label"_s, &form);
        label->setObjectName(u"label"_s);
        QLineEdit* b2 = edit(&form, u"b_left"_s);
        QLineEdit* a1 = edit(&form, u"a_right"_s);
        grid->addWidget(label, 0, 0);
        grid->addWidget(a1, 0, 1);
        grid->addWidget(a2, 0, 2);
        grid->addWidget(b1, 1, 1);
        grid->addWidget(b2, 1, 2);
        // The panel spans all three columns of the last row, so it comes after both rows of line
        // edits.
        grid->addWidget(panel, 2, 0, 1, 3);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QVERIFY(a1->x() > a2->x());

        p->Taborders(&form);

        // Seven names for six controls: the seventh is a_right again, which shows the chain wraps,
        // and the label is never visited.
        QCOMPARE(tabWalk(a1, 7), (QStringList{u"a_right"_s, u"a_left"_s, u"b_right"_s, u"b_left"_s, u"p_right"_s,
                                              u"p_left"_s, u"a_right"_s}));
        // Orders are counted within each parent: a1..b2 take 0 to 3 and the panel 4, its two edits
        // 0 and 1 inside it, and the unfocusable label -1.
        QCOMPARE(tab_order::orderOf(a1), 0);
        QCOMPARE(tab_order::orderOf(panel), 4);
        QCOMPARE(tab_order::orderOf(p1), 0);
        QCOMPARE(tab_order::orderOf(p2), 1);
        QCOMPARE(tab_order::orderOf(label), -1);
    }

    // Controls placed by hand, in the order the parent holds them: their tab orders.
    void tabOrderByPosition_data()
    {
        QTest::addColumn<QList<QRect>>("places");
        QTest::addColumn<QList<int>>("orders");
        QTest::newRow("one row, equal widths: the rightmost first")
            << QList<QRect>{{200, 10, 100, 20}, {10, 10, 100, 20}} << QList<int>{0, 1};
        QTest::newRow("the rightmost first whatever the parent's order")
            << QList<QRect>{{10, 10, 100, 20}, {200, 10, 100, 20}} << QList<int>{1, 0};
        // The key is width minus left, ascending: 400-100=300 and 50-300=-250, so the second
        // control is first, although by its right edge (350 against 500) it would be second.
        QTest::newRow("width minus left, not the right edge")
            << QList<QRect>{{100, 10, 400, 20}, {300, 10, 50, 20}} << QList<int>{1, 0};
        // The row at y=10 takes 0; at y=11 the keys are 100-200=-100 and 100-10=90, so the control
        // at x=200 takes 1 and the one at x=10 takes 2.
        QTest::newRow("one pixel higher is a row before")
            << QList<QRect>{{10, 11, 100, 20}, {300, 10, 100, 20}, {200, 11, 100, 20}} << QList<int>{2, 0, 1};
        QTest::newRow("equal places keep the parent's order")
            << QList<QRect>{{10, 10, 100, 20}, {10, 10, 100, 20}, {10, 10, 100, 20}} << QList<int>{0, 1, 2};
    }
    void tabOrderByPosition()
    {
        QFETCH(QList<QRect>, places);
        QFETCH(QList<int>, orders);
        QWidget form;
        QList<QWidget*> controls;
        for (const QRect& r : places) {
            auto* e = new QLineEdit(&form);
            e->setGeometry(r);
            controls << e;
        }
        // Hidden and disabled controls are numbered like the others.
        controls.first()->setEnabled(false);
        controls.last()->hide();
        FixTabOrder(&form);
        QList<int> got;
        for (QWidget* c : controls)
            got << tab_order::orderOf(c);
        QCOMPARE(got, orders);
    }

    void distanceFromTheScreenEdges()
    {
        QWidget form;
        auto* e = new QLineEdit(&form);
        e->setGeometry(30, 40, 100, 20);
        const QRect screen = form.screen()->geometry();
        // With y=40 the expected value is the screen height minus 40, and with x=30 it is the
        // screen width minus 30.
        QCOMPARE(p->win_control_y(e), screen.height() - 40);
        QCOMPARE(p->win_control_x(e), screen.width() - 30);
        try {
            // A widget with no parent makes the service throw RuntimeError, and the message must
            // name the missing parent window.
            p->win_control_y(&form);
            QFAIL("a window has no parent");
        } catch (const RuntimeError& err) {
            QVERIFY2(err.message().contains(u"has no parent window"_s), qPrintable(err.message()));
        }
    }

    void currencyKeys_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("keypad");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("expected");
        const int div = Qt::Key_Slash, mul = Qt::Key_Asterisk;
        QTest::newRow("2500 divided") << 2500.0 << div << true << QString() << 2.5;
        QTest::newRow("999.4 stays") << 999.4 << div << true << QString() << 999.4;
        // 999.6 is divided by 1000 while 999.4 is not; 999.5 and 1000.5 are both divided, as the
        // row names say they round to the even 1000.
        QTest::newRow("999.6 divided") << 999.6 << div << true << QString() << 0.9996;
        QTest::newRow("999.5 rounds to the even 1000") << 999.5 << div << true << QString() << 0.9995;
        QTest::newRow("1000.5 rounds to the even 1000") << 1000.5 << div << true << QString() << 1.0005;
        QTest::newRow("5 multiplied") << 5.0 << mul << true << QString() << 5000.0;
        // Multiplying stops at 10^12: just under it is scaled to 999999999999000, while 1e12
        // itself is left alone.
        QTest::newRow("just under 10^12 multiplied") << 999999999999.0 << mul << true << QString() << 999999999999000.0;
        QTest::newRow("10^12 stays") << 1e12 << mul << true << QString() << 1e12;
        QTest::newRow("main keyboard slash") << 2500.0 << div << false << QString() << 2500.0;
        QTest::newRow("main keyboard asterisk") << 5.0 << mul << false << QString() << 5.0;
        QTest::newRow("other keypad key") << 2500.0 << int(Qt::Key_Plus) << true << QString() << 2500.0;
        QTest::newRow("zero never scaled") << 0.0 << mul << true << QString() << 0.0;
        QTest::newRow("negative never scaled") << -5000.0 << div << true << QString() << -5000.0;
        // An editor whose vclKind is TcxCalcEdit is never scaled, while one marked TcxCurrencyEdit
        // behaves like the plain spin box.
        QTest::newRow("calculator editor") << 2500.0 << div << true << u"TcxCalcEdit"_s << 2500.0;
        QTest::newRow("currency editor named so") << 2500.0 << div << true << u"TcxCurrencyEdit"_s << 2.5;
    }
    void currencyKeys()
    {
        QFETCH(double, value);
        QFETCH(int, key);
        QFETCH(bool, keypad);
        QFETCH(QString, kind);
        QFETCH(double, expected);
        QDoubleSpinBox e;
        // Six decimals keep results such as 0.9996 from being rounded by the spin box, and the
        // wide range holds 999999999999000 without clamping.
        e.setDecimals(6);
        e.setRange(-1e16, 1e16);
        if (!kind.isEmpty())
            e.setProperty("vclKind", kind);
        e.setValue(value);
        int k = key;
        p->curKeyDown(&e, k, keypad ? Qt::KeypadModifier : Qt::NoModifier);
        QCOMPARE(e.value(), expected);
        // curKeyDown takes the key by reference; leaving it unchanged means the key is not
        // swallowed.
        QCOMPARE(k, key); // the key goes on to the editor
    }

    void datePickerFocusColours()
    {
        ShDateEdit plain;
        DbDateEdit aware;
        const QColor window = QApplication::palette(&plain).color(QPalette::Base);
        // While focused, both kinds of date editor take this yellow Base colour; on exit they go
        // back to the application palette's Base.
        const QColor select(255, 255, 81);
        p->sh_p_enter(&plain);
        p->sh_db_p_enter(&aware);
        QCOMPARE(plain.palette().color(QPalette::Base), select);
        QCOMPARE(aware.palette().color(QPalette::Base), select);
        p->sh_p_exit(&plain);
        p->sh_db_p_exit(&aware);
        QCOMPARE(plain.palette().color(QPalette::Base), window);
        QCOMPARE(aware.palette().color(QPalette::Base), window);
        QCOMPARE(Tpatern::cureditformat(), u"0,"_s);
    }

    void theEditorWithTheFocus()
    {
        QWidget form;
        auto* layout = new QVBoxLayout(&form);
        auto* money = new QDoubleSpinBox(&form);
        auto* combo = new QComboBox(&form);
        combo->setEditable(true);
        auto* line = new QLineEdit(&form);
        auto* button = new QPushButton(u"b"_s, &form);
        for (QWidget* w : {static_cast<QWidget*>(money), static_cast<QWidget*>(combo), static_cast<QWidget*>(line),
                           static_cast<QWidget*>(button)})
            layout->addWidget(w);
        // Before the form is shown nothing has the focus, so no editor is found.
        QCOMPARE(Tpatern::GetEditor(), nullptr);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));

        const QList<std::pair<QWidget*, QWidget*>> cases{
            {money, money}, {combo->lineEdit(), combo}, {line, line}, {button, nullptr}};
        for (const auto& [focus, editor] : cases) {
            focus->setFocus(Qt::OtherFocusReason);
            QTRY_VERIFY(focus->hasFocus());
            QCOMPARE(Tpatern::GetEditor(), editor);
        }
    }
};

TAVRIX_TEST_MAIN(TestKeyboardFocus)
#include "test_keyboard_focus.moc"
