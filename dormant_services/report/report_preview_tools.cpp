// The preview's tools: the hand moves the page about, the magnifier zooms in where it is
// clicked (out with the right button), and the page is fitted to the window's width or whole.
#include "dormant_services/report/report_preview.h"

#include "dormant_services/report/report_services.h"
#include "foundation/guard.h"

#include <QActionGroup>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>

using namespace Qt::StringLiterals;

// Builds the Tools drop-down: three checkable tool entries in one QActionGroup, then the
// page-width and whole-page fits.
void ReportPreview::addToolsButton()
{
    auto* menu = new QMenu(this);
    auto* group = new QActionGroup(this);
    // Captures menu and group by reference; it is only called within this function.
    const auto tool = [&](const QString& name, const QString& text, Tool t) {
        QAction* a = menu->addAction(text);
        a->setObjectName(name);
        a->setCheckable(true);
        // The starting check follows tool_, which is Select unless it has been changed.
        a->setChecked(t == tool_);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, t] { setTool(t); });
    };
    tool(u"tool_select"_s, s_.res(u"prvSelectTool"_s, u"انتخاب"_s), Tool::Select);
    tool(u"tool_hand"_s, s_.res(u"prvHandTool"_s, u"دست"_s), Tool::Hand);
    tool(u"tool_magnifier"_s, s_.res(u"prvZoomTool"_s, u"ذره بین"_s), Tool::Magnifier);
    menu->addSeparator();
    QAction* width = menu->addAction(s_.res(u"prvPageWidth"_s, u"عرض صفحه"_s));
    width->setObjectName(u"tool_page_width"_s);
    onSignal(width, &QAction::triggered, this, &ReportPreview::pageWidthClick);
    QAction* whole = menu->addAction(s_.res(u"prvWholePage"_s, u"کل صفحه"_s));
    whole->setObjectName(u"tool_whole_page"_s);
    onSignal(whole, &QAction::triggered, this, &ReportPreview::wholePageClick);
    auto* b = new QToolButton(this);
    b->setObjectName(u"b_tools"_s);
    b->setText(s_.res(u"prvTools"_s, u"ابزار"_s));
    b->setMenu(menu);
    b->setPopupMode(QToolButton::InstantPopup);
    bar_->addWidget(b);
}

void ReportPreview::setTool(Tool t)
{
    tool_ = t;
    // The cursor is set on the page widget, so it shows only over the page.
    QWidget* page = scroll_->widget();
    page->setCursor(t == Tool::Hand ? Qt::OpenHandCursor : t == Tool::Magnifier ? Qt::CrossCursor
                                                                                : Qt::ArrowCursor);
}

void ReportPreview::pageWidthClick()
{
    if (page_ >= int(r_.prepared.size()))
        return;
    const double paper = r_.prepared[std::size_t(page_)].page.paperWidthPx();
    // 8 pixels are left free; for example, a viewport 802 wide on a 794 px paper gives (802-8)/794
    // = zoom 1.
    setZoom((scroll_->viewport()->width() - 8) / paper);
}

void ReportPreview::wholePageClick()
{
    if (page_ >= int(r_.prepared.size()))
        return;
    const auto& s = r_.prepared[std::size_t(page_)].page;
    const QSize room = scroll_->viewport()->size() - QSize(8, 8);
    // The smaller ratio makes the whole page fit; for example, room of 794x560 on a 794x1123 paper
    // gives min(1, 0.499) = 0.499.
    setZoom(qMin(room.width() / s.paperWidthPx(), room.height() / s.paperHeightPx()));
}

bool ReportPreview::eventFilter(QObject* watched, QEvent* e)
{
    // Only the page widget's events are handled, and only while a tool other than Select is
    // chosen.
    if (watched != scroll_->widget() || tool_ == Tool::Select)
        return QDialog::eventFilter(watched, e);
    // The cast lets through mouse events only; other events take the default path.
    auto* m = dynamic_cast<QMouseEvent*>(e);
    if (!m)
        return QDialog::eventFilter(watched, e);
    QScrollBar* h = scroll_->horizontalScrollBar();
    QScrollBar* v = scroll_->verticalScrollBar();
    if (tool_ == Tool::Hand) {
        if (e->type() == QEvent::MouseButtonPress) {
            // Global positions are used because the page moves under the mouse while it is
            // dragged; coordinates local to the widget would shift with each scroll.
            dragFrom_ = m->globalPosition().toPoint();
            scroll_->widget()->setCursor(Qt::ClosedHandCursor);
            return true;
        }
        if (e->type() == QEvent::MouseMove && (m->buttons() & Qt::LeftButton)) {
            const QPoint by = m->globalPosition().toPoint() - dragFrom_;
            dragFrom_ = m->globalPosition().toPoint();
            // The view scrolls opposite to the mouse: a drag of 10 px to the right lowers the
            // horizontal value by 10, so the page follows the hand.
            h->setValue(h->value() - by.x());
            v->setValue(v->value() - by.y());
            return true;
        }
        if (e->type() == QEvent::MouseButtonRelease) {
            scroll_->widget()->setCursor(Qt::OpenHandCursor);
            return true;
        }
        // Other mouse events, such as a double click, are not consumed.
        return false;
    }
    // The magnifier acts on presses alone.
    if (e->type() != QEvent::MouseButtonPress)
        return false;
    // The point clicked stays under the mouse as the page grows or shrinks.
    const double before = zoom();
    const QPointF at = m->position();
    // Where the click falls in the viewport before the zoom changes.
    const QPoint inView = scroll_->widget()->mapTo(scroll_->viewport(), at.toPoint());
    setZoom(m->button() == Qt::RightButton ? before / 1.5 : before * 1.5);
    // The ratio is taken from the zoom after clamping; at zoom 8 a zoom-in gives k = 1 and the
    // scroll stays as it was.
    const double k = zoom() / before;
    // The clicked point scales by k and is then put back at its viewport offset. For example, x
    // 100 clicked at viewport x 60 with zoom going from 1 to 1.5 gives 150 - 60 = 90.
    h->setValue(qRound(at.x() * k) - inView.x());
    v->setValue(qRound(at.y() * k) - inView.y());
    return true;
}
