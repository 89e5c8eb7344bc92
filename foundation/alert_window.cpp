#include "foundation/alert_window.h"

#include "foundation/providers.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A drawing pin: a round head over a needle.
QIcon pinIcon(const QColor& colour)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 8), QPointF(8, 15));
    p.drawLine(QPointF(4, 8.5), QPointF(12, 8.5));
    p.setBrush(colour);
    p.drawEllipse(QRectF(5, 1.5, 6, 6));
    return QIcon(pm);
}

} // namespace

AlertWindow::AlertWindow(const QString& caption, const QString& text, int displayMs, QWidget* parent)
    : QFrame(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(u"alert"_s);
    setFrameShape(QFrame::Box);
    setLayoutDirection(Qt::RightToLeft);

    caption_ = new QLabel(caption, this);
    QFont cf = caption_->font();
    cf.setPointSize(8);
    cf.setBold(true);
    caption_->setFont(cf);
    caption_->setAlignment(Qt::AlignRight | Qt::AlignBottom);

    text_ = new QLabel(displayLines(text), this);
    QFont tf = text_->font();
    tf.setPointSize(10);
    tf.setBold(true);
    text_->setFont(tf);
    text_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    text_->setStyleSheet(u"color: black"_s);
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    text_->setMaximumWidth(kMaxTextWidth);

    // Drawn icons: no font the program can count on has a pin or a cross.
    pin_ = new QToolButton(this);
    pin_->setObjectName(u"pin"_s);
    pin_->setIcon(pinIcon(palette().color(QPalette::ButtonText)));
    pin_->setToolTip(u"نگه داشتن پیام"_s);
    pin_->setCheckable(true);
    pin_->setAutoRaise(true);
    auto* closeButton = new QToolButton(this);
    closeButton->setObjectName(u"close"_s);
    closeButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton, nullptr, closeButton));
    closeButton->setToolTip(u"بستن"_s);
    closeButton->setAutoRaise(true);

    auto* top = new QHBoxLayout;
    top->addWidget(caption_, 1);
    top->addWidget(pin_);
    top->addWidget(closeButton);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(8, 4, 8, 8);
    box->addLayout(top);
    box->addWidget(text_);

    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setInterval(displayMs);
    connect(timer_, &QTimer::timeout, this, &QWidget::close);
    connect(pin_, &QToolButton::toggled, this, &AlertWindow::setPinned);
    connect(closeButton, &QToolButton::clicked, this, &QWidget::close);
    timer_->start();
    adjustSize();
}

QString AlertWindow::caption() const
{
    return caption_->text();
}

QString AlertWindow::text() const
{
    return text_->text();
}

int AlertWindow::displayMs() const
{
    return timer_->interval();
}

void AlertWindow::setPinned(bool on)
{
    pinned_ = on;
    pin_->setChecked(on);
    if (on)
        timer_->stop();
    else
        timer_->start();
}

void AlertWindow::closeEvent(QCloseEvent* e)
{
    emit closed();
    QFrame::closeEvent(e);
}

void AlertWindow::mousePressEvent(QMouseEvent* e)
{
    // A click, the right button too, leaves the notice open.
    e->accept();
}

AlertManager& AlertManager::instance()
{
    static AlertManager m;
    return m;
}

AlertWindow* AlertManager::show(const QString& caption, const QString& text)
{
    auto* w = new AlertWindow(caption, text, displayMs_);
    windows_.append(w);
    connect(w, &AlertWindow::closed, this, [this] { QTimer::singleShot(0, this, &AlertManager::arrange); });
    w->show();
    arrange();
    return w;
}

void AlertManager::closeAll()
{
    for (const auto& w : std::as_const(windows_))
        if (w)
            w->close();
    windows_.clear();
}

QList<AlertWindow*> AlertManager::windows() const
{
    QList<AlertWindow*> out;
    for (const auto& w : windows_)
        if (w && w->isVisible())
            out.append(w);
    return out;
}

// Stacks the open notices upwards from the bottom left corner of the screen.
void AlertManager::arrange()
{
    windows_.removeAll(nullptr);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    int bottom = area.y() + area.height(); // one past the last row
    for (const auto& w : std::as_const(windows_)) {
        if (!w || !w->isVisible())
            continue;
        w->move(area.left(), bottom - w->height());
        bottom -= w->height() + 4;
    }
}
