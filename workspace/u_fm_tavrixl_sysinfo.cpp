// Tfm_main: the system information page, filled when its memo is double-clicked.
#include "workspace/u_fm_tavrixl.h"

#include "foundation/guard.h"
#include "foundation/upatern.h"
#include "ui_u_fm_tavrixl.h"

#include <QEvent>
#include <QPlainTextEdit>

namespace {

// A plain text edit has no double-click signal: its viewport's events are watched instead.
class DoubleClickFilter final : public QObject {
public:
    DoubleClickFilter(QObject* parent, Tfm_main* window) : QObject(parent), window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonDblClick)
            return QObject::eventFilter(watched, event);
        guard([this] { window_->cxMemo2DblClick(); });
        return true;
    }

private:
    Tfm_main* window_;
};

} // namespace

void Tfm_main::connectSystemInfo()
{
    QWidget* viewport = ui->mem_com_info->viewport();
    viewport->installEventFilter(new DoubleClickFilter(viewport, this));
}

void Tfm_main::cxMemo2DblClick()
{
    patern->get_system_info(ui->mem_com_info);
}
