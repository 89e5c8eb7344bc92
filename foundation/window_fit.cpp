#include "foundation/window_fit.h"

#include "foundation/main_window_link.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace window_fit {

namespace {

// A window manager's frame as most draw it: what a window not yet mapped is given, so that
// its title bar is on the screen too when it appears.
const QMargins kAssumedFrame(4, 30, 4, 4);

QMargins frameOf(const QWidget* w)
{
    const QRect outer = w->frameGeometry(), inner = w->geometry();
    const QMargins known(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    return known.isNull() ? kAssumedFrame : known;
}

bool insideMadeScroll(const QWidget* w)
{
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (p->property("tavrix_page_scroll").toBool())
            return true;
    return false;
}

// The page's controls move, layout and all, into a scroll area that fills the page; the page
// keeps its name and place, so what finds or shows it still does.
void scrollPage(QWidget* page)
{
    QLayout* layout = page->layout();
    if (!layout)
        return;
    auto* inner = new QWidget;
    inner->setObjectName(page->objectName() + u"_contents"_s);
    inner->setLayout(layout); // takes the layout and its controls from the page
    auto* area = new QScrollArea;
    area->setProperty("tavrix_page_scroll", true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(inner);
    auto* box = new QVBoxLayout(page);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(area);
}

void scrollPages(QWidget* window)
{
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
        if (insideMadeScroll(tabs))
            continue;
        for (int i = 0; i < tabs->count(); ++i)
            scrollPage(tabs->widget(i));
    }
}

void readInOwnDirection(QWidget* memo, QTextDocument* document)
{
    QTextOption option = document->defaultTextOption();
    option.setTextDirection(memo->layoutDirection());
    document->setDefaultTextOption(option);
}

// A memo that does not wrap its lines lays out every line in the memo's own direction. Left to
// itself each line reads in the direction of its first letter, and the memo opens scrolled to
// where its first line starts: a Persian first line in a left-to-right log would open it
// scrolled to the right end, its scroll bar's thumb there too, with the start of every line
// below out of sight (and a left-to-right first line so in a right-to-left memo).
void alignMemoLines(QWidget* window)
{
    for (QPlainTextEdit* memo : window->findChildren<QPlainTextEdit*>())
        if (memo->lineWrapMode() == QPlainTextEdit::NoWrap)
            readInOwnDirection(memo, memo->document());
    for (QTextEdit* memo : window->findChildren<QTextEdit*>())
        if (memo->lineWrapMode() == QTextEdit::NoWrap)
            readInOwnDirection(memo, memo->document());
}

class Placer final : public QObject {
public:
    explicit Placer(QWidget* window) : QObject(window) { window->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched == parent()) {
            auto* w = static_cast<QWidget*>(watched);
            if (w->isWindow()) {
                w->removeEventFilter(this);
                place(w);
                deleteLater();
            }
        }
        return false;
    }
};

} // namespace

void install(QWidget* window)
{
    scrollPages(window);
    alignMemoLines(window);
    new Placer(window);
}

void place(QWidget* window)
{
    QWidget* main = dynamic_cast<QWidget*>(main_window_link);
    const bool onMain = main && main != window && main->isVisible();
    QScreen* screen = onMain ? main->screen() : window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QMargins frame = frameOf(window);
    const QSize room = area.size().shrunkBy(frame);
    const QSize size = window->size().boundedTo(room);
    if (window->minimumWidth() > size.width() || window->minimumHeight() > size.height())
        window->setMinimumSize(window->minimumSize().boundedTo(size));
    window->resize(size);

    QRect outer(QPoint(), size.grownBy(frame));
    outer.moveCenter(onMain ? main->frameGeometry().center() : area.center());
    // Whole on the screen, the title bar first where nothing else fits.
    outer.moveLeft(qMax(area.left(), qMin(outer.left(), area.right() - outer.width() + 1)));
    outer.moveTop(qMax(area.top(), qMin(outer.top(), area.bottom() - outer.height() + 1)));
    window->move(outer.topLeft());
}

} // namespace window_fit
