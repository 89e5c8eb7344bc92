/*
 * Exercises Tpatern's helpers for hiding and captioning toolbar actions, hiding menus that have
 * nothing visible left, revealing toolbars, showing a widget modally and checking for child
 * windows in a multi-document frame. The menu helpers create menus and actions owned by one form,
 * which paint_submenu then walks. ModalWatch polls a widget until it becomes visible during the
 * blocking modal call, records its modality, stay-on-top flag, window status and parent, then
 * closes it so the call can return. Each test builds its own widgets; only the Tpatern and its
 * installed ScriptedUi are shared between tests.
 */
#include "foundation/upatern.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/test_env.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The menu is owned by owner and its object name is its caption, so every menu made here sits
// among the form's children in the order it was created.
QMenu* menu(QWidget* owner, const QString& name, const QList<QAction*>& entries)
{
    auto* m = new QMenu(name, owner);
    m->setObjectName(name);
    m->addActions(entries);
    return m;
}

// A menu whose only action is this one has no visible entry.
QAction* hiddenAction(QObject* owner)
{
    auto* a = new QAction(u"hidden"_s, owner);
    a->setVisible(false);
    return a;
}

// Shown while the window is modal: what the window looked like then, before it is closed.
struct ModalWatch {
    // onTop starts true so that a watch which never fired cannot pass a check expecting the
    // stay-on-top flag to have been cleared.
    bool seen = false, modal = false, onTop = true, ownWindow = false;
    QWidget* parent = nullptr;
    // The timer is started before the modal call, but with no event loop running it first fires
    // inside that call's loop, so the snapshot shows the widget while it is modal. Parenting the
    // timer to w deletes it along with the widget. Stopping on the first visible tick records the
    // state only once.
    void closeWhenShown(QWidget* w)
    {
        auto* poll = new QTimer(w);
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, w, [this, w, poll] {
            if (!w->isVisible())
                return;
            poll->stop();
            seen = true;
            modal = w->isModal();
            onTop = w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            ownWindow = w->isWindow();
            parent = w->parentWidget();
            w->close();
        });
        poll->start();
    }
};

} // namespace

class TestMenusForms : public QObject {
    Q_OBJECT
    std::unique_ptr<Tpatern> p;

private slots:
    void initTestCase()
    {
        p = std::make_unique<Tpatern>();
        ScriptedUi::install(*p);
    }

    // An empty caption hides the action and keeps its old text; a non-empty caption sets the text
    // and shows the action. butvis then sets visibility alone.
    void barButtons()
    {
        QAction b(u"old"_s);
        p->butpaint(&b, QString());
        QVERIFY(!b.isVisible());
        QCOMPARE(b.text(), u"old"_s);
        p->butpaint(&b, u"x"_s);
        QVERIFY(b.isVisible());
        QCOMPARE(b.text(), u"x"_s);
        p->butvis(&b, false);
        QVERIFY(!b.isVisible());
        p->butvis(&b, true);
        QVERIFY(b.isVisible());
    }

    // A menu whose only entries are menus is hidden when those were hidden before it in the
    // window's order, and stays when they come after it.
    void submenuVisibilityOrder()
    {
        QWidget form;
        // Before: the inner menus are made (and walked) first.
        QMenu* emptyInner = menu(&form, u"empty_inner"_s, {});
        QMenu* hiddenInner = menu(&form, u"hidden_inner"_s, {hiddenAction(&form)});
        QMenu* outerAfter = menu(&form, u"outer_after"_s, {emptyInner->menuAction(), hiddenInner->menuAction()});
        // After: the outer menu comes first, its inner menu later.
        QMenu* outerBefore = menu(&form, u"outer_before"_s, {});
        QMenu* laterInner = menu(&form, u"later_inner"_s, {});
        outerBefore->addAction(laterInner->menuAction());
        // A menu with one visible button shows again; separators are no entries.
        auto* button = new QAction(u"b"_s, &form);
        QMenu* withButton = menu(&form, u"with_button"_s, {button});
        withButton->menuAction()->setVisible(false);
        QMenu* separatorsOnly = menu(&form, u"separators"_s, {});
        separatorsOnly->addSeparator();
        separatorsOnly->addAction(hiddenAction(&form));

        p->paint_submenu(&form);

        QVERIFY(!emptyInner->menuAction()->isVisible());
        QVERIFY(!hiddenInner->menuAction()->isVisible());
        QVERIFY(!outerAfter->menuAction()->isVisible());
        QVERIFY(outerBefore->menuAction()->isVisible());
        QVERIFY(!laterInner->menuAction()->isVisible());
        QVERIFY(withButton->menuAction()->isVisible());
        QVERIFY(!separatorsOnly->menuAction()->isVisible());
    }

    // The first toolbar stays hidden and all later ones are shown, so a window with a single
    // toolbar shows nothing.
    void barsButTheFirstShown()
    {
        QMainWindow one;
        QToolBar* only = one.addToolBar(u"only"_s);
        only->hide();
        p->dxbarssho(&one);
        QVERIFY(only->isHidden());

        QMainWindow three;
        QList<QToolBar*> bars;
        for (const QString& n : {u"bar0"_s, u"bar1"_s, u"bar2"_s}) {
            bars << three.addToolBar(n);
            bars.last()->hide();
        }
        p->dxbarssho(&three);
        QVERIFY(bars[0]->isHidden());
        QVERIFY(!bars[1]->isHidden());
        QVERIFY(!bars[2]->isHidden());
    }

    // The watch sees the widget modal and without its stay-on-top flag. Once the call returns, the
    // widget is closed and no longer modal.
    void modalDisplay()
    {
        // A stay-on-top window is shown as an ordinary modal one, and the call waits for its close.
        QWidget w;
        w.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        w.show();
        ModalWatch watch;
        watch.closeWhenShown(&w);
        p->modal_form(&w);
        QVERIFY(watch.seen);
        QVERIFY(watch.modal);
        QVERIFY(!watch.onTop);
        QVERIFY(!w.isVisible());
        QVERIFY(!w.isModal());

        // Without a window: the active one.
        QWidget active;
        active.show();
        active.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&active));
        ModalWatch second;
        second.closeWhenShown(&active);
        // With no widget given, modal_form uses the active window, which is why that window must
        // be active before the call.
        p->modal_form(nullptr);
        QVERIFY(second.seen);
        QVERIFY(second.modal);
    }

    // A child window of a multi-document frame leaves the frame and is shown as a window of
    // its own, still owned by the frame.
    void modalDisplayOfAFramesChild()
    {
        QMainWindow frame;
        auto* area = new QMdiArea(&frame);
        frame.setCentralWidget(area);
        auto* child = new QWidget;
        child->setObjectName(u"fm_riz"_s);
        area->addSubWindow(child)->show();
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        ModalWatch watch;
        watch.closeWhenShown(child);
        p->modal_form(child);
        QVERIFY(watch.seen);
        QVERIFY(watch.modal);
        QVERIFY(watch.ownWindow);
        QCOMPARE(watch.parent, &frame);
        // Polled, because the emptied sub-window leaves the area's list only after further events
        // are processed.
        QTRY_VERIFY(area->subWindowList().isEmpty());
    }

    // taform is matched as a case-sensitive prefix of a child's object name; a name longer than
    // any child's fails, and an empty name matches any child. A minimised frame gives false even
    // when a child matches.
    void childWindowTest_data()
    {
        QTest::addColumn<QString>("taform");
        QTest::addColumn<bool>("minimised");
        QTest::addColumn<bool>("expected");
        QTest::newRow("prefix") << u"fm_r"_s << false << true;
        QTest::newRow("whole name") << u"fm_tree"_s << false << true;
        QTest::newRow("no such child") << u"fm_x"_s << false << false;
        QTest::newRow("letter case counts") << u"FM_R"_s << false << false;
        QTest::newRow("longer than the name") << u"fm_riz_2"_s << false << false;
        QTest::newRow("empty: any child") << QString() << false << true;
        QTest::newRow("minimised frame") << u"fm_r"_s << true << false;
    }
    void childWindowTest()
    {
        QFETCH(QString, taform);
        QFETCH(bool, minimised);
        QFETCH(bool, expected);
        QMainWindow frame;
        auto* area = new QMdiArea(&frame);
        frame.setCentralWidget(area);
        for (const QString& n : {u"fm_riz"_s, u"fm_tree"_s}) {
            auto* w = new QWidget;
            w->setObjectName(n);
            area->addSubWindow(w);
        }
        frame.show();
        if (minimised)
            frame.setWindowState(Qt::WindowMinimized);
        QCOMPARE(p->check_form_show(&frame, taform), expected);
    }

    // With no sub-windows, even the empty name, which otherwise matches any child, gives false.
    void childWindowTestWithoutChildren()
    {
        QMainWindow frame;
        frame.setCentralWidget(new QMdiArea(&frame));
        QVERIFY(!p->check_form_show(&frame, QString()));
    }
};

TAVRIX_TEST_MAIN(TestMenusForms)
#include "test_menus_forms.moc"
