// Tfm_main: the automatic engine of the engine page. While its box is ticked a timer runs one
// pass per period: every invoice of every company awaiting an answer (3, 5, 6) is inquired,
// then every one to send or re-send (0, 3) is sent, each with its own company's fiscal id and
// key, which the send reads from the invoice's company. An invoice pending at the authority
// (6) is only inquired, never sent again by the engine: the authority may still accept it.
#include "workspace/u_fm_tavrixl.h"

#include "foundation/data_grid.h"
#include "foundation/u_dm.h"
#include "foundation/upatern.h"
#include "ui_u_fm_tavrixl.h"
#include "workspace/busy_scope.h"

#include <QTimer>

#include <limits>

using namespace Qt::StringLiterals;

void Tfm_main::ch_atomatedPropertiesChange()
{
    // The period is taken here only; minutes typed later are stored and wait for the next
    // change of the box. No period at all (0 minutes or less) leaves the engine off: a timer
    // of 0 ms would run passes back to back.
    const qint64 ms = qint64(ui->e_min->value()) * msPerMinute;
    enginePeriodMs_ = ms > 0 ? std::min<qint64>(ms, std::numeric_limits<int>::max()) : 0;
    ato_timer->stop();
    if (ui->ch_atomated->isChecked())
        startEngineTimer();
}

void Tfm_main::startEngineTimer()
{
    if (enginePeriodMs_ > 0)
        ato_timer->start(int(enginePeriodMs_));
}

void Tfm_main::cxSpinEdit1PropertiesChange()
{
    patern->regwrite(patern->reg_addr, u"timer_sec"_s, QString::number(ui->e_min->value()));
}

void Tfm_main::ato_timerTimer()
{
    b_ato_sendClick();
}

void Tfm_main::b_ato_sendClick()
{
    // Off line, on another page, or while a command of the clerk runs: the timer stays on and
    // the next tick tries again.
    if (!patern->con.connected() || ui->page_main->currentWidget() != ui->p_robot)
        return;
    BusyScope scope(busy);
    if (!scope.entered())
        return;
    // Off for the length of the pass; a pass that ends by a failure leaves it off.
    ato_timer->stop();

    Dataset* token = dm->token;
    while (!token->isEmpty()) {
        token->first();
        token->remove();
    }
    ui->table->clearFilter();

    {
        // The invoice page is not shown while the pass runs: its lines and counters are read
        // once, for the invoice current at the end, not at every invoice the batches walk.
        const Tdm::DetailsDeferred detailsDeferred;
        Dataset* header = dm->tbl_page_header;
        patern->activedataset(header, u"SELECT * FROM tbl_page_header where  status_id in (3,5,6) "_s);
        if (!header->isEmpty()) {
            ui->table->selectAllRows();
            inquiryBatch(false);
        }
        patern->activedataset(header, u"SELECT * FROM tbl_page_header where  status_id in (0,3) "_s);
        if (!header->isEmpty()) {
            ui->table->selectAllRows();
            sendBatch(false);
        }
    }
    dm->det_refresh();

    if (ui->ch_atomated->isChecked())
        startEngineTimer();
}
