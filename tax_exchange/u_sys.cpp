/*
 * A window over one ExchangeSession it owns. It shows the session's addresses, request templates,
 * signed body and logs, and lets the user edit the templates that are sent. Sends, document builds
 * and inquiries all run through the session. The invoice acted on is invoice_ when positive,
 * otherwise the list's current row, and afterwards the list's row is re-read if it is still that
 * invoice. Session signals update the window only while it is visible, and showEvent refills
 * everything whole; fm_sys points at the most recently constructed window.
 */
#include "tax_exchange/u_sys.h"

#include "foundation/core/text_rules.h"
#include "foundation/busy_mark.h"
#include "foundation/dataset.h"
#include "foundation/dataset_model.h"
#include "foundation/guard.h"
#include "foundation/u_dm.h"
#include "foundation/upatern.h"
#include "foundation/window_fit.h"
#include "tax_exchange/request_transport.h"
#include "tax_exchange/result_rows_model.h"
#include "tax_exchange/token_mask_model.h"
#include "ui_u_sys.h"

#include <algorithm>

#include <QAction>
#include <QFrame>
#include <QHeaderView>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QPlainTextEdit>

using namespace Qt::StringLiterals;

Tfm_sys* fm_sys = nullptr;

// Without a session given, the window gets a fresh one of its own.
Tfm_sys::Tfm_sys(QWidget* parent) : Tfm_sys(std::make_unique<ExchangeSession>(), parent) {}

Tfm_sys::Tfm_sys(std::unique_ptr<ExchangeSession> session, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::Tfm_sys>()), session_(std::move(session))
{
    ui->setupUi(this);
    // A session that has run an inquiry shows the value it asked about.
    ui->e_val->setText(session_->inquiredValue());
    window_fit::install(this);
    fm_sys = this;
    // Every window, including one opened by an inquiry, is deleted when closed, and its session is
    // freed with it.
    FormClose();
    setUp();
}

void Tfm_sys::setUp()
{
    // The model goes with the session's rows, and the grid then shows none.
    auto* rows = new DatasetModel(session_->jas_nat, session_->jas_nat);
    // The side_val column is the one whose cells open in full; showFullValue ignores a double
    // click on any other column.
    results_ = new ResultRowsModel(rows->columnOfField(u"side_val"_s), rows);
    results_->setSourceModel(rows);
    ui->grid_nat->setModel(results_);
    // A double click on the whole value opens it, also when the rows changed under the press.
    ui->grid_nat->viewport()->installEventFilter(this);

    auto* tokens = new DatasetModel(dm->token, this);
    auto* masked = new TokenMaskModel(tokens->columnOfField(u"token"_s), this);
    masked->setSourceModel(tokens);
    ui->grid_tokens->setModel(masked);
    // Each caption whole: a section is never narrower than its caption asks.
    QHeaderView* header = ui->grid_tokens->horizontalHeader();
    for (int c = 0; c < header->count(); ++c)
        header->resizeSection(c, std::max(header->sectionSize(c), header->sectionSizeHint(c)));
    // Delete triggers the action only while the token grid has focus, and the grid's context menu
    // offers the same action.
    auto* del = new QAction(u"حذف"_s, ui->grid_tokens);
    del->setObjectName(u"act_delete_token"_s);
    del->setShortcut(QKeySequence::Delete);
    del->setShortcutContext(Qt::WidgetShortcut);
    ui->grid_tokens->addAction(del);
    ui->grid_tokens->setContextMenuPolicy(Qt::ActionsContextMenu);
    onSignal(del, &QAction::triggered, this, &Tfm_sys::deleteTokenRow);

    bindInvoiceFields();
    bindEditableTexts();
    connect(session_.get(), &ExchangeSession::changed, this, [this] {
        if (isVisible())
            showState();
    });
    connect(session_.get(), &ExchangeSession::logChanged, this, &Tfm_sys::addLog);
    // Switching a page lays out no text: it follows the session whether shown or not.
    const auto resultPage = [this] { ui->page_ref->setCurrentWidget(ui->p_nat); };
    connect(session_.get(), &ExchangeSession::resultReady, this, resultPage);
    // A session that already produced its result before this window connected to it gets the
    // result page at once, since its resultReady signal was emitted too early to be seen here.
    if (session_->resultShown())
        resultPage();

    onIdleSignal(ui->b_est_token, &QPushButton::clicked, this, &Tfm_sys::b_est_tokenClick);
    onIdleSignal(ui->sender, &QPushButton::clicked, this, &Tfm_sys::senderClick);
    onSignal(ui->b_json_gener, &QPushButton::clicked, this, &Tfm_sys::showDocument);
    onIdleSignal(ui->est_ref, &QPushButton::clicked, this, &Tfm_sys::est_refClick);
    onIdleSignal(ui->est_uid, &QPushButton::clicked, this, &Tfm_sys::est_uidClick);
    onIdleSignal(ui->est_shenasemeli, &QPushButton::clicked, this, &Tfm_sys::est_shenasemeliClick);
}

Tfm_sys::~Tfm_sys()
{
    if (fm_sys == this)
        fm_sys = nullptr;
}

qint64 Tfm_sys::commandInvoice() const
{
    // invoice_ wins when positive. Otherwise the list's current row id is used, or 0 when the list
    // is closed or has no row: with invoice_ 0 and the list on id 57, the command acts on 57.
    if (invoice_ > 0)
        return invoice_;
    Dataset& h = *dm->tbl_page_header;
    return h.active() && h.recNo() >= 0 ? h.field(u"id"_s).asString().toLongLong() : 0;
}

void Tfm_sys::set_params_api(bool sand)
{
    // With a fixed invoice, the session is set up from that invoice; otherwise it is set up from
    // the data module's current company.
    if (invoice_ > 0) {
        session_->configureForInvoice(invoice_, sand);
        return;
    }
    session_->configureForCompany(dm->currentCompanyId(), sand);
}

void Tfm_sys::est_refClick()
{
    // The pending send record goes only to an inquiry that succeeds and is then cleared, so a
    // failed inquiry keeps it for another attempt.
    if (session_->inquireByReference(pendingSend_, inquiryValue(), invoice_) && pendingSend_ != 0)
        pendingSend_ = 0;
}

void Tfm_sys::est_uidClick()
{
    if (session_->inquireByUid(pendingSend_, inquiryValue(), invoice_) && pendingSend_ != 0)
        pendingSend_ = 0;
}

void Tfm_sys::showInList(qint64 invoice, QSqlQuery* row)
{
    Dataset& h = *dm->tbl_page_header;
    // Nothing is re-read when the list has moved to another invoice. A row returned by the send is
    // copied in directly; otherwise refresh_rec reads the row again.
    if (!h.active() || h.recNo() < 0 || h.field(u"id"_s).asString().toLongLong() != invoice)
        return;
    if (row)
        h.refreshRecordFrom(*row);
    else
        dm->refresh_rec(h);
}

void Tfm_sys::showKeptInList(qint64 invoice)
{
    // Quietly: the failure that ended the send is the one to report, and with the database gone
    // there is nothing to show.
    if (!patern->con.connected())
        return;
    try {
        // Any failure of this re-read is dropped, so the caller rethrows the original exception.
        showInList(invoice, nullptr);
    } catch (...) {
    }
}

void Tfm_sys::senderClick()
{
    const qint64 invoice = commandInvoice();
    ExchangeSession::Sent sent;
    // On failure, the list is first shown what the database kept, and then the exception goes on;
    // on success, the row returned with the result is used instead of a new query.
    try {
        sent = session_->send(invoice);
    } catch (...) {
        showKeptInList(invoice);
        throw;
    }
    showInList(invoice, &sent.row);
}

void Tfm_sys::b_json_generClick()
{
    const qint64 invoice = commandInvoice();
    session_->document(invoice);
    showInList(invoice, nullptr);
}

void Tfm_sys::showDocument()
{
    const qint64 invoice = commandInvoice();
    try {
        session_->showDocument(invoice);
    } catch (...) {
        showKeptInList(invoice);
        throw;
    }
    showInList(invoice, nullptr);
}

void Tfm_sys::FormClose()
{
    // Closing the window frees it.
    setAttribute(Qt::WA_DeleteOnClose);
}

void Tfm_sys::showPage(ExchangePage page)
{
    // Send shows page_ersal, Token shows page_token, and any other page shows page_estelam.
    QWidget* shown = page == ExchangePage::Send    ? ui->page_ersal
                     : page == ExchangePage::Token ? ui->page_token
                                                   : ui->page_estelam;
    ui->pager->setCurrentWidget(shown);
}

void Tfm_sys::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A hidden window ignored the session's updates, so showing it refills the invoice fields, the
    // state and all three logs whole.
    guard([this] {
        refreshInvoiceFields_();
        showState();
        showLogs();
    });
}

QLineEdit* Tfm_sys::e_val() const
{
    return ui->e_val;
}

QString Tfm_sys::inquiryValue() const
{
    return ui->e_val->text();
}

QPlainTextEdit* Tfm_sys::memoOf(ExchangeSession::Log which) const
{
    // Memosend, and any value the switch does not name, falls through to Memosend.
    switch (which) {
    case ExchangeSession::Log::Mem_Respons:
        return ui->Mem_Respons;
    case ExchangeSession::Log::Memo_error:
        return ui->Memo_error;
    case ExchangeSession::Log::Memosend:
        break;
    }
    return ui->Memosend;
}

void Tfm_sys::showState()
{
    const ExchangeSession& s = *session_;
    // While filling_ is set, the textChanged handlers from bindEditableTexts do not copy the
    // displayed text back into the session.
    filling_ = true;
    const auto fill = [](QPlainTextEdit* memo, const QString& text) {
        // A memo is rewritten only when its text differs, so a memo the user is editing keeps its
        // cursor and undo history when the session reports a change.
        if (memo->toPlainText() != text)
            memo->setPlainText(text);
    };
    ui->shenase_yekta->setText(s.shenase_yekta());
    // The key itself is never shown: the memo gets the mask when a key is held and is empty
    // otherwise.
    ui->Memo_PrivateKey->setPlainText(s.hasPrivateKey() ? secretMask() : QString());
    const ExchangeSession::Addresses& a = s.addresses();
    ui->api_token->setText(a.api_token);
    ui->api_server_info->setText(a.api_server_info);
    ui->api_fiscal->setText(a.api_fiscal);
    ui->api_sorat->setText(a.api_sorat);
    ui->api_est_shmeli->setText(a.api_est_shmeli);
    ui->api_est_uid->setText(a.api_est_uid);
    ui->api_est_rn->setText(a.api_est_rn);
    const ExchangeSession::Templates& t = s.templates;
    fill(ui->Memo_get_data, t.Memo_get_data);
    fill(ui->Memo_token_request, t.Memo_token_request);
    fill(ui->Memo_FISCAL_INFORMATION, t.Memo_FISCAL_INFORMATION);
    fill(ui->Memo_packet, t.Memo_packet);
    fill(ui->Memo_INQUIRY_BY_REFERENCE_NUMBER, t.Memo_INQUIRY_BY_REFERENCE_NUMBER);
    fill(ui->Memo_INQUIRY_BY_UID, t.Memo_INQUIRY_BY_UID);
    fill(ui->mem_shenase_check, t.mem_shenase_check);
    fill(ui->Memo_data, s.Memo_data);
    fill(ui->mem_jas_ersal, s.str_memo);
    fill(ui->mem_normal, text::trim(s.str_body_normal));
    fill(ui->mem_emza, s.dataSignature);
    filling_ = false;
}

void Tfm_sys::showLogs()
{
    for (const auto which :
         {ExchangeSession::Log::Mem_Respons, ExchangeSession::Log::Memo_error, ExchangeSession::Log::Memosend})
        memoOf(which)->setPlainText(session_->log(which));
}

void Tfm_sys::addLog(ExchangeSession::Log which, bool replaced, const QString& added)
{
    // A hidden window lays out nothing: showing it fills the memos whole.
    if (!isVisible())
        return;
    // A replaced log is reloaded whole; otherwise only the added text is appended.
    if (replaced)
        memoOf(which)->setPlainText(session_->log(which));
    else
        memoOf(which)->appendPlainText(added);
}

// What the user types or edits here is what the session sends.
void Tfm_sys::bindEditableTexts()
{
    // Memo_token_request and Memo_FISCAL_INFORMATION are filled by showState but are not in this
    // table, so edits to them do not reach the session.
    const std::pair<QPlainTextEdit*, QString ExchangeSession::Templates::*> templates[] = {
        {ui->Memo_get_data, &ExchangeSession::Templates::Memo_get_data},
        {ui->Memo_packet, &ExchangeSession::Templates::Memo_packet},
        {ui->Memo_INQUIRY_BY_REFERENCE_NUMBER, &ExchangeSession::Templates::Memo_INQUIRY_BY_REFERENCE_NUMBER},
        {ui->Memo_INQUIRY_BY_UID, &ExchangeSession::Templates::Memo_INQUIRY_BY_UID},
        {ui->mem_shenase_check, &ExchangeSession::Templates::mem_shenase_check}};
    for (const auto& [memo, member] : templates)
        connect(memo, &QPlainTextEdit::textChanged, this, [this, memo = memo, member = member] {
            if (!filling_)
                session_->templates.*member = memo->toPlainText();
        });
    connect(ui->Memo_data, &QPlainTextEdit::textChanged, this, [this] {
        if (!filling_)
            session_->Memo_data = ui->Memo_data->toPlainText();
    });
}

// The invoice's date, serial and mode and the company's read time-out, shown as the data
// module's current rows hold them.
void Tfm_sys::bindInvoiceFields()
{
    // Both controls are display only; their values come from the current rows of the data module.
    ui->chk_sand_box->setEnabled(false);
    ui->sp_read_timer->setEnabled(false);
    // Kept as a member so that showEvent can run the same fill the dataset signals run.
    refreshInvoiceFields_ = [this] {
        Dataset& h = *dm->tbl_page_header;
        // A closed or empty list gives a blank date and serial and an unchecked sandbox box; a
        // closed or empty company table gives a time-out of 0.
        const bool invoice = h.active() && !h.isEmpty();
        ui->Edit_factordate->setText(invoice ? h.field(u"tarikh"_s).asString() : QString());
        ui->Edit_factorinno->setText(invoice ? h.field(u"inno"_s).asString() : QString());
        ui->chk_sand_box->setChecked(invoice && h.field(u"sand_box"_s).asBoolean());
        Dataset& c = *dm->tbl_sherkat;
        ui->sp_read_timer->setValue(c.active() && !c.isEmpty() ? c.field(u"read_timer"_s).asInteger() : 0);
    };
    // Followed only while shown: a batch moving through the list costs a hidden window nothing.
    const auto refresh = [this] {
        if (isVisible())
            refreshInvoiceFields_();
    };
    for (Dataset* ds : {dm->tbl_page_header, dm->tbl_sherkat}) {
        connect(ds, &Dataset::currentChanged, this, refresh);
        connect(ds, &Dataset::rowChanged, this, refresh);
        connect(ds, &Dataset::reset, this, refresh);
    }
}

bool Tfm_sys::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->grid_nat->viewport() && event->type() == QEvent::MouseButtonDblClick)
        showFullValue(ui->grid_nat->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()));
    return QWidget::eventFilter(watched, event);
}

void Tfm_sys::showFullValue(const QModelIndex& cell)
{
    if (!cell.isValid() || cell.column() != results_->fullColumn())
        return;
    // As a popup, the frame closes on a click outside it and is then deleted. It opens below the
    // cell, at least 360 wide and 200 high: a cell 120 wide gives a 360-wide popup.
    auto* popup = new QFrame(this, Qt::Popup);
    popup->setObjectName(u"full_value_popup"_s);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFrameShape(QFrame::Box);
    auto* lay = new QVBoxLayout(popup);
    lay->setContentsMargins(1, 1, 1, 1);
    auto* text = new QPlainTextEdit(popup);
    text->setObjectName(u"full_value"_s);
    text->setReadOnly(true);
    text->setPlainText(cell.data(Qt::DisplayRole).toString());
    lay->addWidget(text);
    const QRect r = ui->grid_nat->visualRect(cell);
    popup->resize(qMax(r.width(), 360), 200);
    popup->move(ui->grid_nat->viewport()->mapToGlobal(r.bottomLeft()));
    popup->show();
}

void Tfm_sys::deleteTokenRow()
{
    const QModelIndex current = ui->grid_tokens->currentIndex();
    if (!current.isValid())
        return;
    // The grid's row number is used directly as the token dataset's row, and that record is
    // removed.
    dm->token->moveTo(current.row());
    dm->token->remove();
}
