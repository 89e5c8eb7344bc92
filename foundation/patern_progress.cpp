// Tpatern: the progress of long commands on the main window's bar `e_level`.
#include "foundation/upatern.h"

#include "foundation/main_window_link.h"

#include <QProgressBar>

#include <limits>

using namespace Qt::StringLiterals;

namespace {
constexpr int kIdleHeight = 10;
constexpr int kRunningHeight = 30;
// The bar counts in int; larger totals (downloads) are shown in steps of this many.
const char* const kScaleProperty = "tavrix_progress_scale";
} // namespace

void Tpatern::prog_pos(qint64 ap, qint64 amax, bool app_pros, const QString& texer)
{
    QProgressBar* bar = main_window_link ? main_window_link->progressBar() : nullptr;
    if (bar) {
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
                const qint64 scale = amax > std::numeric_limits<int>::max()
                                         ? amax / std::numeric_limits<int>::max() + 1
                                         : 1;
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
    sys_waiter(app_pros);
}
