// Tfm_main: the send, re-send and inquiry queues. Each lists the list company's invoices of
// its statuses within the list's date range (undated ones excluded), ticks them all and runs
// the send or the inquiry batch on them.
#include "workspace/u_fm_tavrixl.h"

#include "foundation/data_grid.h"
#include "foundation/u_dm.h"
#include "foundation/upatern.h"
#include "ui_u_fm_tavrixl.h"
#include "workspace/busy_scope.h"

using namespace Qt::StringLiterals;

void Tfm_main::runQueue(const QString& sql, bool send)
{
    BusyScope scope(busy);
    if (!scope.entered())
        return;
    ui->page_main->setCurrentWidget(ui->p_sorat);
    // The current company row; when an empty list left none current, the list's company.
    Dataset* companies = dm->tbl_sherkat;
    QString company = companies->active() && companies->recNo() >= 0 ? companies->field(u"id"_s).asString() : QString();
    if (company.isEmpty())
        company = dm->sherkat_id;
    if (company.isEmpty())
        patern->checkfield_val(companies->field(u"id"_s)); // no company at all: refused, not run empty
    // An inverted range gives no date condition: every invoice of the statuses, as written.
    patern->activedataset(dm->tbl_page_header,
                          sql + u"?"_s + patern->say_rangedate_controls(u"tarikh"_s, ui->eaz, ui->eta, u" and"_s),
                          false, {company.toLongLong()});
    if (dm->tbl_page_header->isEmpty())
        return;
    // The rows the list's filter lets through.
    ui->table->selectAllRows();
    if (send)
        sendBatch(true);
    else
        inquiryBatch(true);
}

void Tfm_main::dxBarButton8Click()
{
    runQueue(u"SELECT * FROM tbl_page_header WHERE  status_id in (0,2) and sherkat_id= "_s, true);
}

void Tfm_main::dxBarButton21Click()
{
    runQueue(u"SELECT * FROM tbl_page_header WHERE  status_id in (3,4,6) and sherkat_id= "_s, true);
}

void Tfm_main::dxBarButton19Click()
{
    runQueue(u"SELECT * FROM tbl_page_header WHERE  status_id in (3,4,5,6) and sherkat_id= "_s, false);
}
