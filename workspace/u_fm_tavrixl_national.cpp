// Tfm_main: the national-id inquiries of the sending company, of the current invoice's buyer
// and of the buyers of the ticked invoices. An exchange session asks the authority (always
// production) and the database stores the answer on the invoice it names.
#include "workspace/u_fm_tavrixl.h"

#include "foundation/data_grid.h"
#include "foundation/u_dm.h"
#include "foundation/upatern.h"
#include "tax_exchange/u_sys.h"
#include "ui_u_fm_tavrixl.h"
#include "workspace/busy_scope.h"

using namespace Qt::StringLiterals;

void Tfm_main::est_shenase_meli(const QString& shenase, const QString& header_id)
{
    if (shenase.isEmpty())
        return;
    auto sys = std::make_unique<ExchangeSession>();
    const qint64 invoice = header_id.toLongLong();
    if (invoice > 0)
        sys->configureForInvoice(invoice, false);
    else
        sys->configureForCompany(dm->currentCompanyId(), false);
    sys->inquireNationalId(shenase, invoice);
    if (header_id.isEmpty()) {
        // The clerk reads the answer in an exchange window; closing it frees it.
        auto* w = new Tfm_sys(std::move(sys));
        w->showPage(ExchangePage::Inquiry);
        w->show();
        return;
    }
    sys.reset();
    dm->refresh_rec(*dm->tbl_page_header);
}

void Tfm_main::b_est_shenase_tokenClick()
{
    Field id = dm->tbl_sherkat->field(u"co_sehnase_meli"_s);
    patern->checkfield_val(id);
    est_shenase_meli(id.asString(), QString());
}

void Tfm_main::cxButton7Click()
{
    b_est_shenase_tokenClick();
}

void Tfm_main::b_est_shenase_soratClick()
{
    Field tinb = dm->tbl_page_header->field(u"tinb"_s);
    patern->checkfield_val(tinb);
    est_shenase_meli(tinb.asString(), QString());
}

void Tfm_main::b_set_taraf_nameClick()
{
    BusyScope scope(busy);
    if (!scope.entered())
        return;
    patern->checkfield_val(dm->tbl_page_header->field(u"id"_s));
    patern->cxgrid_check_select(ui->table, QString(), false);
    const QVariantList keys = ui->table->selectedKeys();
    walkSelected(u" استعلام پرونده مالیاتی "_s, [this](qint64 id) {
        const QString tinb = dm->tbl_page_header->field(u"tinb"_s).asString();
        if (tinb.isEmpty())
            return;
        est_shenase_meli(tinb, QString::number(id));
        dm->refresh_rec(*dm->tbl_page_header);
    });
    if (!keys.isEmpty())
        ui->table->focusKey(keys.first());
}
