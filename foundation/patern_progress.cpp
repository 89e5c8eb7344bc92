// Tpatern: the progress of long commands on the main window's bar `e_level`.
#include "foundation/upatern.h"

#include "foundation/main_window_link.h"

#include <QElapsedTimer>
#include <QProgressBar>
#include <QTimer>

#include <limits>

using namespace Qt::StringLiterals;

namespace {
constexpr int kIdleHeight = 10;
constexpr int kRunningHeight = 30;
// The bar counts in int; larger totals (downloads) are shown in steps of this many.
const char* const kScaleProperty = "tavrix_progress_scale";
// Steps closer together than this are drawn together: a batch of fast steps spends its time on
// its work, not on drawing the bar faster than anyone can read it.
constexpr int kShowEveryMs = 100;

void show(QProgressBar* bar, qint64 ap, qint64 amax, const QString& texer)
{
    const qint64 pos = ap + 1;
    // A download whose size the server does not send has no total: bytes only, no percentage.
    const bool known = amax > 0;
    const bool running = bar->maximumHeight() == kRunningHeight;
    // The text first, so that whatever paints the bar on the way shows this step.
    QString text = u"{ "_s + QString::number(pos) + u" }"_s;
    if (known)
        text += u" ===> "_s + u"{ "_s + QString::number(amax) + u" }"_s + u" ==> "_s +
                QString::number(pos * 100 / amax) + u'%';
    text += u' ' + texer;
    bar->setFormat(text);
    if (!running && (!known || pos < amax)) {
        if (known) {
            const qint64 scale =
                amax > std::numeric_limits<int>::max() ? amax / std::numeric_limits<int>::max() + 1 : 1;
            bar->setProperty(kScaleProperty, scale);
            bar->setMaximum(int(amax / scale));
        }
        bar->setFixedHeight(kRunningHeight);
        bar->setTextVisible(true);
        // Right to left the style paints the text over the empty part of the bar in the
        // filled part's colour, so it stays unreadable until past half: one colour for all.
        QPalette pal = bar->palette();
        pal.setColor(QPalette::HighlightedText, pal.color(QPalette::Text));
        bar->setPalette(pal);
    }
    const qint64 scale = qMax<qint64>(1, bar->property(kScaleProperty).toLongLong());
    bar->setValue(known ? int(qBound(qint64(bar->minimum()), pos / scale, qint64(bar->maximum()))) : bar->minimum());
    if (known && pos == amax) {
        bar->setFixedHeight(kIdleHeight);
        bar->setTextVisible(false);
    }
    bar->repaint();
}

// The bar's pace: when it was last drawn, and the step held back since.
class Pace : public QObject {
public:
    static constexpr const char* kName = "tavrix_progress_pace";
    explicit Pace(QProgressBar* bar) : QObject(bar), bar_(bar)
    {
        setObjectName(QString::fromLatin1(kName));
        later_.setSingleShot(true);
        connect(&later_, &QTimer::timeout, this, [this] { showNow(held_); });
    }
    struct Step {
        qint64 ap = 0, amax = 0;
        QString texer;
    };
    // Whether the step was drawn now rather than held back.
    bool step(const Step& s, bool atOnce)
    {
        const qint64 since = shown_.isValid() ? shown_.elapsed() : kShowEveryMs;
        if (atOnce || since >= kShowEveryMs) {
            showNow(s);
            return true;
        }
        held_ = s;
        if (!later_.isActive())
            later_.start(int(kShowEveryMs - since));
        return false;
    }

private:
    void showNow(const Step& s)
    {
        later_.stop();
        show(bar_, s.ap, s.amax, s.texer);
        shown_.start();
    }
    QProgressBar* bar_;
    QElapsedTimer shown_;
    QTimer later_;
    Step held_;
};

} // namespace

void Tpatern::prog_pos(qint64 ap, qint64 amax, bool app_pros, const QString& texer)
{
    bool drawn = true;
    if (QProgressBar* bar = main_window_link ? main_window_link->progressBar() : nullptr) {
        QObject* found = bar->findChild<QObject*>(QString::fromLatin1(Pace::kName), Qt::FindDirectChildrenOnly);
        Pace* pace = found ? static_cast<Pace*>(found) : new Pace(bar);
        // A run's first and last steps are shown at once, and so is every step without a total.
        const bool running = bar->maximumHeight() == kRunningHeight;
        const bool atOnce = !running || amax <= 0 || ap + 1 >= amax;
        drawn = pace->step({ap, amax, texer}, atOnce);
    }
    // The window's events are processed at the bar's pace: each processing paints what the
    // steps since changed (the list's current row, its counters), which would otherwise take
    // most of a fast batch's time. A wait for the next event is never skipped.
    if (drawn || !app_pros)
        sys_waiter(app_pros);
}
