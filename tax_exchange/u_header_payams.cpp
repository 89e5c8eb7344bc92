/*
 * Shows one invoice's send records from the data module's shared send dataset, and the messages of
 * the selected send record from the window's own read-only query, keyed by send id. invoiceId_ is
 * taken from the list's current invoice at construction or set by showSendsOf, and every command
 * acts on it. ensureOwnSends reloads the shared dataset when it holds another invoice's rows. The
 * tax id, log time and log date fields mirror the list's row only while that row is this invoice.
 * The commands call stored procedures and then reopen the sends and messages and re-read the
 * invoice row.
 */
#include "tax_exchange/u_header_payams.h"

#include "foundation/core/errors.h"
#include "foundation/core/sql_call.h"
#include "foundation/core/text_rules.h"
#include "foundation/data_grid.h"
#include "foundation/busy_mark.h"
#include "foundation/dataset.h"
#include "foundation/guard.h"
#include "foundation/patern_texts.h"
#include "foundation/service_texts.h"
#include "foundation/u_dm.h"
#include "foundation/upatern.h"
#include "foundation/window_fit.h"
#include "tax_exchange/exchange_session.h"
#include "ui_u_header_payams.h"

#include <QCloseEvent>

using namespace Qt::StringLiterals;
using namespace patern_texts;
using service_texts::kDone;

namespace {
const QString kServerError = u"خطای سرور ،، لطفا بعدا تلاش کنید"_s;
const QString kInWorkFolder = u"آیا این شناسه مالیاتی درکاپوشه  موجود است ؟"_s;
const QString kClearSerial = u"آیا سریال مالیاتی پاگ شود ؟"_s;
const QString kDeleteSends = u"آیا ارسال ها حذف شوند ؟"_s;
const QString kDeleteWarning =
    u" ابنکار تمام رفرنس ها را حذف و در صورت ارسال مجدد ممکن است دوباره در سرور جایگذاری گردد "_s;

// An empty field is mapped to "0" before conversion, so it yields 0; saveTaxId treats an id of 0
// or less as no invoice and writes nothing.
qlonglong idOf(Dataset* ds, const QString& field)
{
    return Tpatern::isnull(ds->field(field).asString(), u"0"_s).toLongLong();
}
} // namespace

Tfm_header_payams::Tfm_header_payams(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::Tfm_header_payams>())
{
    ui->setupUi(this);
    window_fit::install(this);
    setWindowFlag(Qt::Window);
    setAttribute(Qt::WA_DeleteOnClose);

    // The message query is created without a filter and is not opened here; FormShow opens it, and
    // each send selection then narrows it to that send record's messages.
    tbl_ersal_payams = new Dataset(u"tbl_ersal_payams"_s, this);
    tbl_ersal_payams->setConnection(&patern->con);
    tbl_ersal_payams->setSql(u"select  * from tbl_ersal_payams"_s);
    tbl_ersal_payams->setReadOnly(true);

    Dataset* sends = dm->tbl_header_sendes;
    // Send records are written by the database only.
    sends->setReadOnly(true);
    // The invoice is read only when the list is open and on a row; otherwise invoiceId_ keeps its
    // initial value until showSendsOf sets it.
    Dataset* h = dm->tbl_page_header;
    if (h->active() && h->recNo() >= 0)
        invoiceId_ = idOf(h, u"id"_s);
    ui->grid_sendes->setDesignedColumns({u"u_id"_s, u"ref_id"_s, u"tarikh"_s, u"saat"_s, u"status"_s});
    ui->grid_sendes->setDataset(sends);
    ui->grid_sendes->setFindPanelVisible(true);
    ui->grid_sendes->setFilterRowVisible(true);
    ui->grid_payams->setDesignedColumns({u"param"_s, u"val"_s});
    ui->grid_payams->setDataset(tbl_ersal_payams);

    onIdleSignal(ui->dxBarButton1, &QAction::triggered, this, &Tfm_header_payams::dxBarButton1Click);
    onIdleSignal(ui->b_del_erasls, &QAction::triggered, this, &Tfm_header_payams::b_del_eraslsClick);
    onIdleSignal(ui->b_set_status, &QAction::triggered, this, &Tfm_header_payams::b_set_statusClick);
    onIdleSignal(ui->b_est_refn, &QAction::triggered, this, &Tfm_header_payams::b_est_refnClick);
    onIdleSignal(ui->b_est_uid, &QAction::triggered, this, &Tfm_header_payams::b_est_uidClick);
    onSignal(sends, &Dataset::currentChanged, this, &Tfm_header_payams::cxGridDBTableView1CanSelectRecord);
    onSignal(ui->e_tax_id, &QLineEdit::editingFinished, this, &Tfm_header_payams::saveTaxId);
    // The memo holds the whole val text of the selected message, and is cleared when the query is
    // closed or has no row.
    connect(tbl_ersal_payams, &Dataset::currentChanged, this, [this] {
        const bool has = tbl_ersal_payams->active() && tbl_ersal_payams->recNo() >= 0;
        ui->val_memo->setPlainText(has ? tbl_ersal_payams->field(u"val"_s).asString() : QString());
    });
    // Both a re-read of the current row and a move to another row run showInvoice. It fills the
    // fields only when the list's row is this window's invoice, so moving the list away leaves the
    // last values in place.
    connect(dm->tbl_page_header, &Dataset::rowChanged, this, &Tfm_header_payams::showInvoice);
    connect(dm->tbl_page_header, &Dataset::currentChanged, this, &Tfm_header_payams::showInvoice);
    showInvoice();
}

Tfm_header_payams::~Tfm_header_payams()
{
    // The tax id field may still hold the focus while the window is torn down; losing it then
    // must not save through a form that is already gone.
    disconnect(ui->e_tax_id, nullptr, this, nullptr);
}

GridTableView* Tfm_header_payams::sendGrid() const
{
    return ui->grid_sendes;
}

GridTableView* Tfm_header_payams::messageGrid() const
{
    return ui->grid_payams;
}

void Tfm_header_payams::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    guard([this] { FormShow(); });
}

void Tfm_header_payams::closeEvent(QCloseEvent* event)
{
    FormClose();
    event->accept();
}

void Tfm_header_payams::FormShow()
{
    // The first query is filtered to send id 0 rather than left unfiltered, so opening the window
    // does not read the whole message table.
    patern->activedataset(tbl_ersal_payams, u"select * from tbl_ersal_payams where ersal_id=0"_s);
}

// The messages follow the selected send record, but only in a window the user sees.
void Tfm_header_payams::cxGridDBTableView1CanSelectRecord()
{
    // A hidden window skips the query, so stepping through send records costs it nothing; a
    // selection made while the window is visible loads that record's messages.
    if (!isVisible())
        return;
    Dataset* sends = dm->tbl_header_sendes;
    if (!sends->active() || sends->recNo() < 0)
        return;
    patern->activedataset(tbl_ersal_payams, u"select * from tbl_ersal_payams where ersal_id=?"_s, false,
                          {idOf(sends, u"id"_s)});
}

void Tfm_header_payams::showSendsOf(qint64 invoice)
{
    invoiceId_ = invoice;
    patern->activedataset(dm->tbl_header_sendes, u"select * from tbl_header_sendes where  header_id=?"_s, false,
                          {invoice});
    showInvoice();
}

void Tfm_header_payams::ensureOwnSends()
{
    // The send dataset counts as this window's only when it is open and every row's header_id
    // equals invoiceId_. With rows 12, 12, 15 and invoiceId_ 12, the third row clears own, the
    // loop stops, and the dataset is reopened for 12. An open dataset with no rows counts as own
    // and is not reloaded.
    Dataset* sends = dm->tbl_header_sendes;
    bool own = sends->active();
    const int f = own ? sends->fieldIndex(u"header_id"_s) : -1;
    for (int r = 0; own && r < sends->recordCount(); ++r)
        own = sends->valueAt(r, f).toLongLong() == invoiceId_;
    if (!own)
        patern->activedataset(sends, u"select * from tbl_header_sendes where  header_id=?"_s, false, {invoiceId_});
}

QString Tfm_header_payams::invoiceText(const QString& column) const
{
    // The column name is one of the window's own.
    return patern->datasetretunstr(u"select "_s + column + u"::text as str from tbl_page_header where id=?"_s,
                                   {invoiceId_});
}

void Tfm_header_payams::refreshInvoiceRow()
{
    Dataset* h = dm->tbl_page_header;
    // The row is re-read only when the list's current row is this invoice; showInvoice runs either
    // way and fills the fields only in that same case.
    if (h->active() && h->recNo() >= 0 && idOf(h, u"id"_s) == invoiceId_)
        dm->refresh_rec(*h);
    showInvoice();
}

void Tfm_header_payams::showInvoice()
{
    Dataset* h = dm->tbl_page_header;
    if (h->active() && h->recNo() >= 0 && idOf(h, u"id"_s) == invoiceId_) {
        ui->e_tax_id->setText(h->field(u"tax_id"_s).asString());
        ui->e_zaman_log->setText(h->field(u"zaman_log"_s).asString());
        ui->e_tar_log->setText(h->field(u"tar_log"_s).asString());
    }
}

void Tfm_header_payams::saveTaxId()
{
    // An unchanged tax id writes nothing, so leaving the field without editing it neither posts
    // nor runs an update.
    if (invoiceId_ <= 0 || ui->e_tax_id->text() == invoiceText(u"tax_id"_s))
        return;
    Dataset* h = dm->tbl_page_header;
    if (h->active() && h->recNo() >= 0 && idOf(h, u"id"_s) == invoiceId_) {
        h->edit();
        h->field(u"tax_id"_s).setAsString(ui->e_tax_id->text());
        patern->datasetpost(*h);
        return;
    }
    // The list has moved on: the window's own invoice, under the same edit guard.
    dm->f_edit_del(invoiceId_);
    // A blank text is written as a null string value, so the column becomes NULL rather than
    // holding empty or whitespace text.
    patern->execsql(u"update tbl_page_header set tax_id=? where id=?"_s,
                    {text::isBlank(ui->e_tax_id->text()) ? QVariant(QMetaType(QMetaType::QString))
                                                         : QVariant(ui->e_tax_id->text()),
                     invoiceId_});
}

void Tfm_header_payams::inquireEach(By by)
{
    // Walks every send record from the first. By reference, rows with an empty ref_id are skipped;
    // by unique id, every row is asked, even one with an empty u_id. A failure on one record is
    // reported in a tray notice and the walk goes on to the next. The session is created on first
    // use and reused by later inquiries.
    ensureOwnSends();
    Dataset* sends = dm->tbl_header_sendes;
    if (sends->isEmpty())
        return;
    if (!session_) {
        // This window shows no exchange logs.
        session_ = std::make_unique<ExchangeSession>();
        session_->setLogsKept(false);
    }
    ExchangeSession& sys = *session_;
    sends->first();
    // The count is taken once before the loop, and each pass ends with next, whether or not that
    // row was asked.
    const int n = sends->recordCount();
    for (int i = 0; i < n; ++i) {
        const QString value = sends->field(by == By::ReferenceNumber ? u"ref_id"_s : u"u_id"_s).asString();
        if (by == By::UniqueId || !value.isEmpty()) {
            try {
                // The inquiry reads the mode and company of the record's invoice itself, when
                // it is made; a mode read here before it would only be read again.
                const qint64 send = sends->field(u"id"_s).asString().toLongLong();
                if (by == By::ReferenceNumber)
                    sys.inquireByReference(send, value, invoiceId_);
                else
                    sys.inquireByUid(send, value, invoiceId_);
            } catch (...) {
                patern->traybaloon(kServerError + kCR + failureText(std::current_exception()), kAttention);
            }
        }
        sends->next();
    }
}

void Tfm_header_payams::b_est_refnClick()
{
    inquireEach(By::ReferenceNumber);
}

void Tfm_header_payams::b_est_uidClick()
{
    inquireEach(By::UniqueId);
}

void Tfm_header_payams::reopenSendsAndMessages()
{
    Dataset* sends = dm->tbl_header_sendes;
    patern->activedataset(sends, u"select * from tbl_header_sendes where  header_id=?"_s, false, {invoiceId_});
    // The messages of the send record at hand, never the whole table (a hidden window's first
    // statement would read every message at each step of a batch).
    patern->activedataset(tbl_ersal_payams, u"select * from tbl_ersal_payams where ersal_id=?"_s, false,
                          {sends->recNo() >= 0 ? idOf(sends, u"id"_s) : 0});
}

void Tfm_header_payams::b_set_statusClick()
{
    patern->execsql(sql_call::proc(u"sp_set_status"_s, 1), {invoiceId_});
    reopenSendsAndMessages();
}

void Tfm_header_payams::dxBarButton1Click()
{
    // The tax id comes from the database, not the edit field, so an unsaved edit is not what gets
    // confirmed. A blank one stops the command with the field's display name in the notice. After
    // the confirmation, the work-folder procedure runs first, then the status decision with its
    // reopen, then the invoice row re-read, so the status and messages reflect the procedure's
    // result.
    const QString taxId = invoiceText(u"tax_id"_s);
    if (text::isBlank(taxId))
        patern->raiser(kFieldEmptyBefore +
                       dm->tbl_page_header->fieldDef(dm->tbl_page_header->fieldIndex(u"tax_id"_s)).displayName() +
                       kFieldEmptyAfter);
    patern->checkermsg(kInWorkFolder + kCR + taxId);
    patern->execsql(sql_call::proc(u"sp_set_web_karposhe"_s, 1), {invoiceId_});
    b_set_statusClick();
    refreshInvoiceRow();
}

void Tfm_header_payams::b_del_eraslsClick()
{
    ensureOwnSends();
    Dataset* sends = dm->tbl_header_sendes;
    // A current send record id is required before anything is deleted, and f_edit_del then applies
    // the invoice's edit guard.
    patern->checkfield_val(sends->field(u"id"_s));
    dm->f_edit_del(invoiceId_);
    int dell_inno = 0;
    // The serial-clearing flag becomes 1 only when dev_key holds and the user agrees to clear the
    // serial; in every other case the procedure gets 0.
    if (dm->dev_key() && patern->chmsg(kClearSerial))
        dell_inno = 1;
    patern->checkermsg(kDeleteSends + kCR + kDeleteWarning);
    patern->execsql(sql_call::proc(u"sp_del_sendes"_s, 2), {invoiceId_, dell_inno});
    patern->traybaloon(kDone, kAttention);
    reopenSendsAndMessages();
    refreshInvoiceRow();
}
