// Tpatern: toolbar buttons, menus and showing windows.
#include "foundation/upatern.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QToolBar>

using namespace Qt::StringLiterals;

namespace {

// Ends a local event loop when the watched window is hidden (closed) or destroyed.
class CloseWatch final : public QObject {
public:
    // The watch is a child of the window, so it is destroyed with it, and its destructor quits the
    // loop; deleting the window therefore also ends the wait.
    CloseWatch(QWidget* w, QEventLoop* loop) : QObject(w), loop_(loop) { w->installEventFilter(this); }
    ~CloseWatch() override { loop_->quit(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Returning false lets the Hide event still reach the window.
        if (event->type() == QEvent::Hide && watched == parent())
            loop_->quit();
        return false;
    }

private:
    QEventLoop* loop_;
};

// A submenu's own action counts as an entry, so a menu holding only hidden submenus counts zero.
int visibleEntries(const QMenu* m)
{
    int n = 0;
    for (const QAction* a : m->actions())
        if (a->isVisible() && !a->isSeparator())
            ++n;
    return n;
}

// The multi-document area of a frame window (or the area itself).
QMdiArea* mdiArea(QWidget* mdi)
{
    if (auto* area = qobject_cast<QMdiArea*>(mdi))
        return area;
    // findChild searches the whole subtree and returns the first area found.
    return mdi->findChild<QMdiArea*>();
}

} // namespace

void Tpatern::butvis(QAction* abut, bool acses)
{
    if (abut)
        abut->setVisible(acses);
}

void Tpatern::butpaint(QAction* abut, const QString& acap)
{
    if (!abut)
        return;
    // An empty caption hides the button instead of showing it blank.
    if (acap.isEmpty()) {
        abut->setVisible(false);
        return;
    }
    abut->setVisible(true);
    abut->setText(acap);
}

void Tpatern::paint_submenu(QWidget* aform)
{
    if (!aform)
        return;
    // findChildren walks the object tree in order, each menu before the menus it holds.
    for (QMenu* m : aform->findChildren<QMenu*>()) {
        // Made visible again first, so a menu hidden earlier shows once it has entries.
        m->menuAction()->setVisible(true);
        if (visibleEntries(m) == 0)
            m->menuAction()->setVisible(false);
    }
}

void Tpatern::dxbarssho(QWidget* amenu)
{
    if (!amenu)
        return;
    const QList<QToolBar*> bars = amenu->findChildren<QToolBar*>();
    // Starts at 1: the first toolbar found is left as it is.
    for (qsizetype i = 1; i < bars.size(); ++i)
        bars[i]->setVisible(true);
}

// Shows the window modally and returns only once it is closed, hidden or destroyed. A dialog uses
// its own exec(); any other window runs a local loop.
void Tpatern::modal_form(QWidget* f)
{
    QWidget* w = f ? f : QApplication::activeWindow();
    if (!w)
        return;
    // A child window of a multi-document frame becomes a window of its own, owned by the frame.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget())) {
        QWidget* frame = sub->mdiArea() ? sub->mdiArea()->window() : nullptr;
        // Detaching the widget first keeps it alive when the subwindow is deleted later.
        sub->setWidget(nullptr);
        w->setParent(frame, Qt::Window);
        sub->deleteLater();
    }
    w->hide();
    w->setWindowFlag(Qt::WindowStaysOnTopHint, false);
    if (auto* d = qobject_cast<QDialog*>(w)) {
        d->exec();
        return;
    }
    const Qt::WindowModality before = w->windowModality();
    w->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    // The window may be destroyed during the loop. Its watch then goes with it, so neither the
    // delete nor the restore of the old modality may run.
    QPointer<QWidget> alive(w);
    auto* watch = new CloseWatch(w, &loop);
    w->show();
    // A window that did not become visible would never send Hide, so the loop is skipped rather
    // than left waiting.
    if (w->isVisible())
        loop.exec(QEventLoop::DialogExec);
    if (alive) {
        delete watch;
        w->setWindowModality(before);
    }
}

// Matches subwindows by name prefix with case counted, so "Order" finds "OrderList" and an empty
// taform matches any subwindow. A minimized frame or a frame without an area gives false.
bool Tpatern::check_form_show(QWidget* mdi, const QString& taform)
{
    if (!mdi || mdi->window()->windowState().testFlag(Qt::WindowMinimized))
        return false;
    QMdiArea* area = mdiArea(mdi);
    if (!area)
        return false;
    for (QMdiSubWindow* sub : area->subWindowList()) {
        const QString name = sub->widget() ? sub->widget()->objectName() : sub->objectName();
        if (name.startsWith(taform, Qt::CaseSensitive))
            return true;
    }
    return false;
}
