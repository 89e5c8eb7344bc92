// Tfm_main: the send batch and the inquiry batch over the ticked invoices, the results command
// of the current invoice and the manual send screen. An exchange session sends; the
// send-records service inquires each send record and lets the database decide the status.
//
// Each batch walks a snapshot of the ticked rows and locates every invoice by its id, so a
// tick changed or a list re-queried while the batch processes events never makes it send an
// invoice nobody chose; an invoice that left the list is passed over.
#include "workspace/u_fm_tavrixl.h"

#include "foundation/core/errors.h"
#include "foundation/data_grid.h"
#include "foundation/patern_texts.h"
#include "foundation/u_dm.h"
#include "foundation/upatern.h"
#include "tax_exchange/exchange_texts.h"
#include "tax_exchange/send_records.h"
#include "tax_exchange/u_header_payams.h"
#include "tax_exchange/u_sys.h"
#include "ui_u_fm_tavrixl.h"
#include "workspace/busy_scope.h"

using namespace Qt::StringLiterals;
using exchange_texts::kServerError;
using patern_texts::kAttention;
using patern_texts::kCR;

namespace {

const QString kSendAsk = u"ارسال انجام شود؟"_s;
const QString kTaxIdPrefix = u"شاخص taxid"_s;
const QString kAlreadyAccepted = u"موفق ثبت شده و امکان ارسال مجدد نیست "_s;
const QString kSettledOnPortal = u"بر طبق مقادیر داشبورد تنظیم شده و موفق است uid=taxid"_s;
const QString kPendingSkipped = u"در سامانه در انتظار بررسی است و دوباره ارسال نمی شود؛ نتیجه آن استعلام می شود"_s;
const QString kSendDone = u"ازسال انجام شد "_s;
const QString kInquiryDone = u"استعلام انجام شد "_s;
const QString kResultsCaption = u"  پیامهای TAXID :"_s;

// A field of the current invoice as text; empty when there is none.
QString headerText(const QString& field)
{
    Dataset* h = dm->tbl_page_header;
    return h->active() && h->recNo() >= 0 ? h->field(field).asString() : QString();
}

bool headerSandBox()
{
    Dataset* h = dm->tbl_page_header;
    return h->active() && h->recNo() >= 0 && h->field(u"sand_box"_s).asBoolean();
}

int headerStatus()
{
    return Tpatern::isnull(headerText(u"status_id"_s), u"0"_s).toInt();
}

} // namespace

bool Tfm_main::invoicePageActive() const
{
    return ui->page_main->currentWidget() == ui->p_sorat;
}

// ---------------------------------------------------------------- send

void Tfm_main::b_ersalClick()
{
    BusyScope scope(busy);
    if (!scope.entered())
        return;
    sendBatch(invoicePageActive());
}

void Tfm_main::sendBatch(bool interactive)
{
    patern->datasetpost(*dm->tbl_page_header);
    if (interactive)
        patern->cxgrid_check_select(ui->table, kSendAsk, false);

    const QVariantList keys = ui->table->selectedKeys();
    const qint64 n = keys.size();
    {
        // One session for the batch: its connections to the authority serve every invoice, and
        // each accepted send is held here and stored with the next one's claim.
        ExchangeSession sys;
        sys.setLogsKept(false);
        HeldOutcome held;
        // The cursor moves for the clerk to see; the lines and counters of the row it ends on
        // are read after the batch.
        const Tdm::DetailsDeferred detailsDeferred;
        for (qint64 i = 0; i < n; ++i) {
            if (!ui->table->focusKey(keys[i]))
                continue;
            const QString taxId = headerText(u"tax_id"_s);
            if (headerStatus() == 1) {
                patern->traybaloon(kTaxIdPrefix + kCR + taxId + kCR + kAlreadyAccepted, kAttention);
                continue;
            }
            // Pending at the authority: the inquiry after the batch asks for its outcome.
            if (headerStatus() == 6) {
                patern->traybaloon(kTaxIdPrefix + kCR + taxId + kCR + kPendingSkipped, kAttention);
                continue;
            }
            if (!taxId.isEmpty() && taxId == headerText(u"u_id"_s)) {
                patern->traybaloon(kSettledOnPortal + kCR + taxId, kAttention);
                continue;
            }
            if (headerText(u"tarikh"_s).isEmpty())
                continue;
            const qint64 invoice = headerText(u"id"_s).toLongLong();
            try {
                // The send itself reads the invoice's mode and company with its claim check, in
                // one statement; configuring the session for them here would read them twice.
                ExchangeSession::Sent sent = sys.send(invoice, &held);
                if (sent.accepted)
                    held.hold(*sent.accepted);
                Tfm_sys::showInList(invoice, &sent.row);
            } catch (...) {
                // No packet went since the held acceptance was stored, or it went in this send's claim.
                const QString failure = failureText(std::current_exception());
                try {
                    held.flush();
                } catch (...) {
                    patern->traybaloon(failureText(std::current_exception()), kAttention);
                }
                patern->traybaloon(kServerError + kCR + failure, kAttention);
                Tfm_sys::showKeptInList(invoice);
            }
            patern->prog_pos(i, n, true, u" ارسال "_s);
        }
        try {
            held.flush();
        } catch (...) {
            patern->traybaloon(kServerError + kCR + failureText(std::current_exception()), kAttention);
        }
    }
    dm->refreshDeferredDetails();
    patern->traybaloon(kSendDone, kAttention);
    pause(20);
    // The invoices just sent, whatever the ticks are now.
    inquiryBatch(false, &keys);
}

// ---------------------------------------------------------------- inquiry

void Tfm_main::b_esterClick()
{
    BusyScope scope(busy);
    if (!scope.entered())
        return;
    inquiryBatch(invoicePageActive());
}

void Tfm_main::inquiryBatch(bool interactive, const QVariantList* given)
{
    if (interactive)
        patern->cxgrid_check_select(ui->table, QString(), false);
    const QVariantList keys = given ? *given : ui->table->selectedKeys();
    const qint64 n = keys.size();
    {
        // Its own send records, apart from those a send-records window shows.
        SendRecords records;
        for (qint64 i = 0; i < n; ++i) {
            if (!ui->table->focusKey(keys[i]))
                continue;
            const qint64 id = currentInvoiceId();
            records.load(id);
            if (!records.sends()->isEmpty()) {
                records.inquireEach(SendRecords::By::ReferenceNumber);
                pause(2);
                const qint64 status =
                    patern->datasetretunadad(u"SELECT ISNULL(status_id,0) AS adad FROM tbl_page_header  WHERE id= ?"_s,
                                             {id});
                if (status != 1)
                    records.inquireEach(SendRecords::By::UniqueId);
                // The next invoice loads its own records: these are not read again.
                records.decideStatus(SendRecords::Reload::No);
            }
            patern->prog_pos(i, n, true, u" استعلام "_s);
        }
    }
    patern->traybaloon(kInquiryDone, kAttention);

    // The list shows the statuses the database left, every row re-read in one go; the last
    // invoice still in the list stays current, as a walk over them would leave it.
    dm->det_refresh();
    dm->tbl_page_header->refreshRecords(keys);
    for (qint64 i = 0; i < n; ++i)
        patern->prog_pos(i, n, true, u" بروز رسانی وظعیت "_s);
    for (qint64 i = n - 1; i >= 0; --i)
        if (ui->table->focusKey(keys[i]))
            break;
}

// ---------------------------------------------------------------- results and manual send

void Tfm_main::b_payamsClick()
{
    BusyScope scope(busy);
    if (!scope.entered())
        return;
    const bool interactive = invoicePageActive();
    const int status = headerStatus();
    if (status == 3 || status == 4 || status == 5 || status == 6)
        inquiryBatch(interactive);
    if (headerStatus() == 0)
        sendBatch(interactive);

    auto* w = new Tfm_header_payams();
    w->showSendsOf(currentInvoiceId());
    w->setWindowTitle(kResultsCaption + headerText(u"tax_id"_s));
    w->show();
}

void Tfm_main::dxBarButton15Click()
{
    auto sys = std::make_unique<Tfm_sys>();
    sys->setInvoice(currentInvoiceId());
    sys->set_params_api(headerSandBox());
    sys->showPage(ExchangePage::Send);
    // The clerk sends from there; closing it frees it.
    sys.release()->show();
}
