// The invoice send of the exchange session, in named steps over the invoice it is handed by id:
// claim it, number it, build its document and normalise it, sign and encrypt it, post the packet
// and settle what the authority answered.
//
// Some things differ from a plain run of those steps on purpose: the send's edit guard
// (Tdm::alow) is closed again on every way out, not only by the header save; the invoice is
// claimed and its send record written before the packet goes out, so one invoice is never
// enqueued twice (a time-out, a lost connection, a malformed answer or any error answer that is
// not the authority's own refusal leaves the record marked unknown, and the next send inquires
// it first); and the status-5 update and the send record are written in one transaction.
#include "tax_exchange/exchange_session.h"

#include "foundation/core/errors.h"
#include "foundation/core/sql_call.h"
#include "foundation/core/text_rules.h"
#include "foundation/connection.h"
#include "foundation/dataset.h"
#include "foundation/dataset_sql.h"
#include "foundation/patern_texts.h"
#include "foundation/sql_transaction.h"

#include <QSqlQuery>
#include "foundation/u_dm.h"
#include "foundation/upatern.h"
#include "tax_exchange/answer_reader.h"
#include "tax_exchange/core/invoice_document.h"
#include "tax_exchange/core/normaliser.h"
#include "tax_exchange/core/refusal_text.h"
#include "tax_exchange/core/template_text.h"
#include "tax_exchange/held_outcome.h"
#include "tax_exchange/invoice_record.h"

using namespace Qt::StringLiterals;
using patern_texts::kAttention;
using patern_texts::kCR;

namespace {

const QString kNormalFailed = u"خطا در نرمال سازی json\r"_s;
const QString kXorFailed = u"خطا در xor"_s;
const QString kPacketLine = u"------------------------- ارسال بسته"_s;

// Only the authority's own refusal says that it did not take the packet: a 4xx answer whose body
// is a JSON object in the authority's shape, its "timestamp" at the top. A 5xx, a gateway's 502
// or 504 (the authority behind it may have taken the packet), or a body of any other shape
// says nothing either way.
bool refusedByAuthority(const ExchangeSession::Exchange& x)
{
    if (x.status < 400 || x.status > 499)
        return false;
    const auto answer = exchange::JsonValue::parse(x.text);
    return answer && answer.value().isObject() && answer.value().member(u"timestamp") != nullptr;
}

// The send's own header edits pass the edit guard while it lives.
class SendGuardOpen {
public:
    SendGuardOpen() { dm->alow = true; }
    ~SendGuardOpen() { dm->alow = false; }
    SendGuardOpen(const SendGuardOpen&) = delete;
    SendGuardOpen& operator=(const SendGuardOpen&) = delete;
};

// This session's claim of an invoice, ended on every way out of the send. Quietly: when the
// database is gone the claim went with its session.
class SendClaim {
public:
    explicit SendClaim(qint64 invoice) : invoice_(invoice) {}
    ~SendClaim()
    {
        if (released_ || !patern->con.connected())
            return;
        try {
            dataset_sql::runQuery(&patern->con, u"select dbo.sp_send_release(?)"_s, {invoice_}, u"release"_s);
        } catch (const RuntimeError&) {
        }
    }
    SendClaim(const SendClaim&) = delete;
    SendClaim& operator=(const SendClaim&) = delete;
    // The database ended the claim with the outcome it stored.
    void released() { released_ = true; }

private:
    qint64 invoice_;
    bool released_ = false;
};

// What a send stores before its packet leaves (serial, ids, the claim), in one transaction:
// one flush, and on disk before the post, so a crash after it still knows the unique id. Its
// BEGIN goes with its first statements, and its COMMIT with its last. Left without commit, it
// is rolled back.
class BeforePost {
public:
    BeforePost() : tx_(patern->con, SqlTransaction::BeginWithFirst::Yes) {}
    ~BeforePost()
    {
        if (!committed_)
            tx_.rollback();
    }
    BeforePost(const BeforePost&) = delete;
    BeforePost& operator=(const BeforePost&) = delete;
    std::vector<QSqlQuery> run(std::vector<dataset_sql::Statement> statements, size_t* failedAt)
    {
        return tx_.runTogether(std::move(statements), u"send"_s, failedAt);
    }
    // The statements and the commit go out now; finishCommit reads their answers.
    void sendCommit(std::vector<dataset_sql::Statement> statements)
    {
        tx_.sendCommitWith(std::move(statements), u"send"_s);
    }
    // `keep`: the send goes on with what the commit stored.
    std::vector<QSqlQuery> finishCommit(size_t* failedAt, bool keep)
    {
        std::vector<QSqlQuery> results = tx_.finishCommit(failedAt);
        committed_ = keep;
        return results;
    }

private:
    SqlTransaction tx_;
    bool committed_ = false;
};

// A failed statement of the send shown as the program's statement runners show it: a notice,
// then the failure exit. An executed statement's failure ends with a line end, as theirs does.
[[noreturn]] void statementFailed(const RuntimeError& e, const dataset_sql::Statement& statement, bool executed)
{
    // A lost link is no failure of the statement: the command it ends reports it, once.
    if (e.message() == db_texts::kLinkLost)
        throw e;
    patern->last_cmd_sql = statement.sql;
    patern->last_eror_sql = executed ? QString(patern_texts::kSqlExec + kCR + statement.sql + kCR)
                                     : QString(u"send"_s + kCR + patern_texts::kSqlQuery + kCR + statement.sql);
    const bool debugging = patern->is_debuger();
    const QString shown = executed && !debugging ? e.message() + kCR : e.message();
    patern->raiser(debugging ? shown + kCR + patern->last_eror_sql : shown);
    throw SilentAbort(); // a blank message still ends the send
}

} // namespace

// The state of one send while it runs: its transactions, its claim, and the answers of the
// claim's commit, read once.
struct ExchangeSession::SendRun {
    SendRun(qint64 invoiceId, HeldOutcome* batchHeld) : invoice(invoiceId), held(batchHeld) {}
    qint64 invoice;
    HeldOutcome* held; // the batch's acceptance to store with this claim; none outside a batch
    std::optional<BeforePost> before;
    std::optional<SendClaim> claim;
    size_t ids = 0; // where the ids' statement stands among the claim's
    bool claimSent = false, claimRead = false;
    std::vector<QSqlQuery> claimed;
    qint64 send = 0; // the send record the claim wrote
    QSqlQuery row;   // the header row as the claim left it

    // The send record, the row as the list shows it with the packet: answers of the claim.
    qint64 sendRecord() { return claimed[ids + 1].next() ? claimed[ids + 1].value(0).toLongLong() : 0; }
    QSqlQuery& claimedRow() { return claimed[ids + 2]; }
};

// While a send runs the normalisation sends its claim once the ids are made, and a failure
// takes the claim back; both find the send here. On every way out the claim still unread is
// taken back.
class ExchangeSession::RunInFlight {
public:
    RunInFlight(ExchangeSession& session, SendRun& run) : session_(session), run_(run) { session.run_ = &run; }
    ~RunInFlight()
    {
        session_.run_ = nullptr;
        try {
            session_.takeBackClaim(run_);
        } catch (...) {
            // The failure that ended the send is the one to report.
        }
    }
    RunInFlight(const RunInFlight&) = delete;
    RunInFlight& operator=(const RunInFlight&) = delete;

private:
    ExchangeSession& session_;
    SendRun& run_;
};

std::optional<exchange::InvoiceDocument> ExchangeSession::invoiceDocument(QString* failure)
{
    const QVariant subject = record_ ? record_->header.value(u"ins_id"_s) : QVariant();
    const int ins = subject.isNull() ? -1 : subject.toInt();
    exchange::Result<exchange::InvoiceDocument> built = exchange::Result<exchange::InvoiceDocument>::failure({});
    if (ins == 1 || ins == 2 || ins == 4) {
        exchange::InvoiceRows rows;
        rows.header = exchange::FieldRow::fromVariants(record_->header);
        rows.lines = record_->lines;
        rows.set_opt_jason = record_->set_opt_jason;
        built = exchange::invoiceDocument(rows);
    } else if (ins == 3) {
        built = exchange::cancellationDocument(exchange::FieldRow::fromVariants(record_->header));
    } else {
        return std::nullopt; // no document for this subject: the normalisation says so
    }
    if (!built) {
        *failure = built.error();
        return std::nullopt;
    }
    return std::move(built).value();
}

void ExchangeSession::document(qint64 invoice)
{
    patern->execsql(sql_call::proc(u"sp_set_inno"_s, 1), {invoice});
    const dataset_sql::Statement read = InvoiceRecord::statement(invoice);
    QSqlQuery q = dataset_sql::runQuery(&patern->con, read.sql, read.params, u"json"_s);
    record_ = InvoiceRecord::from(q);
    takeDocument();
}

void ExchangeSession::takeDocument()
{
    factor_date = record_ ? record_->text(u"tarikh"_s) : QString();
    factor_inno = record_ ? record_->text(u"inno"_s) : QString();
    documentFailure_.clear();
    document_ = invoiceDocument(&documentFailure_);
    // The document step always shows its text; a send only to whoever hears the session.
    Memo_data = document_ && (!run_ || sendTextsWatched()) ? document_->text() : QString();
    emit changed();
}

void ExchangeSession::showDocument(qint64 invoice)
{
    document(invoice);
    patern->raiser(documentFailure_);
}

void ExchangeSession::setStatusToSend(const QString& failure)
{
    if (run_)
        takeBackClaim(*run_);
    // The send ends here, keeping what it stored before the failure (serial, ids).
    const qint64 invoice = record_ ? record_->id : 0;
    keepWorkSoFar(patern->con, [this, invoice] {
        if (pendingIds_)
            patern->execsql(sql_call::proc(u"sp_send_ids"_s, 3), {invoice, pendingIds_->first, pendingIds_->second});
        patern->execsql(u"update tbl_page_header set status_id=0 where id=?"_s, {invoice});
    });
    patern->raiser(failure);
    throw SilentAbort(failure); // a blank message still ends the send
}

void ExchangeSession::normal()
{
    str_body_normal.clear();
    exchange::NormalInput in;
    in.factor_inno = factor_inno;
    in.factor_date = factor_date;
    in.shenase_yekta = shenase_yekta();
    const QString taxId = record_ ? record_->text(u"tax_id"_s) : QString();
    in.tax_id = text::isBlank(taxId) ? QString() : taxId;

    // The header's save of the new ids (one call of the database) goes with the claim, or with
    // the failure that ends the send; the row is read again then.
    pendingIds_.reset();
    const exchange::StoreIds store = [this](const QString& u_id, const QString& tax_id) {
        pendingIds_.emplace(u_id, tax_id);
        sentUid_ = u_id;
        if (run_ && !run_->claimSent)
            sendClaim(*run_);
        return exchange::Status::success();
    };
    exchange::Result<exchange::NormalOutput> out =
        exchange::Result<exchange::NormalOutput>::failure(documentFailure_);
    try {
        if (documentFailure_.isEmpty())
            out = exchange::normal(document_ ? &*document_ : nullptr, in, privateKey_.view(), store);
    } catch (...) {
        out = exchange::Result<exchange::NormalOutput>::failure(failureText(std::current_exception()));
    }
    if (!out)
        setStatusToSend(kNormalFailed + out.error());

    exchange::NormalOutput& n = out.value();
    str_memo = sendTextsWatched() ? document_->text() : QString();
    str_body_normal = n.str_body_normal;
    dataSignature = n.dataSignature;
    emit changed();
}

void ExchangeSession::encrypt_xor_aes()
{
    payload_.reset();
    exchange::Result<exchange::EncryptedPayload> p = exchange::Result<exchange::EncryptedPayload>::failure(kXorFailed);
    try {
        if (document_ && document_->filled())
            p = payloadEncryptor ? payloadEncryptor(document_->tree()) : exchange::encrypt_xor_aes(document_->tree());
    } catch (...) {
        // Reported below with the send's own message, as any other payload failure.
    }
    if (!p)
        setStatusToSend(kXorFailed);
    payload_ = std::move(p).value();
}

QString ExchangeSession::rsa_encrypt_chilkat(const exchange::SecretBytes& secretkey, const QString& pubKey)
{
    const auto wrapped = exchange::wrap_symmetric_key(secretkey, exchange::publicKeyPemFromBody(pubKey));
    if (!wrapped) {
        // The send goes on with an empty key; the authority's answer reports it.
        patern->traybaloon(wrapped.error(), kAttention);
        return {};
    }
    return wrapped.value();
}

// Every earlier send of the invoice whose outcome is not known is inquired by its unique id
// before a new one: found, the database takes the answer and nothing is sent again; not found,
// its record goes and the send goes on, but only once the settle time since that send has
// passed: until then the authority's inquiry may not show yet what its queue took.
void ExchangeSession::settleEarlierSends(const QStringList& sends)
{
    for (const QString& send : sends) {
        const QString u_id = patern->datasetretunstr(u"select u_id as str from tbl_header_sendes where id=?"_s,
                                                     {send.toLongLong()});
        try {
            inquireByUid(send.toLongLong(), u_id);
        } catch (...) {
            throw RuntimeError(kSendMaybeSent + failureText(std::current_exception()));
        }
        const QString state = patern->datasetretunstr(
            u"select coalesce(send_state, '') || '|' || coalesce(ref_id, '') || '|' || "
            u"(sent_at > now() - make_interval(secs => ?))::text as str from tbl_header_sendes where id=?"_s,
            {settleSeconds(), send.toLongLong()});
        if (state.isEmpty())
            continue; // the authority does not have it
        if (state.startsWith(u"unknown|"_s) && state.endsWith(u"|true"_s))
            patern->raiser(u"ارسال پیشین این برگه با شناسه ارسال "_s + u_id +
                           u" هنوز در سامانه روشن نشده است؛ تا "_s + QString::number(settleMinutes()) +
                           u" دقیقه پس از آن ارسال، برگه دوباره ارسال نمی شود و ارسال پیشین دوباره استعلام می شود"_s);
        if (state.startsWith(u"unknown|"_s))
            patern->raiser(kSendMaybeSent + u"استعلام شناسه ارسال "_s + u_id + u" پاسخ روشنی نداد و برگه دوباره ارسال نشد"_s);
        patern->raiser(u"این برگه با شناسه ارسال "_s + u_id + u" و شماره مرجع "_s + state.section(u'|', 1) +
                       u" پیش از این به سامانه رسیده است و دوباره ارسال نشد"_s);
    }
}

bool ExchangeSession::tokenHeld() const
{
    return locateTokenRow() && !dm->token->field(u"token"_s).asString().isEmpty();
}

ExchangeSession::Sent ExchangeSession::send(qint64 invoice, HeldOutcome* held)
{
    const SendGuardOpen guardOpen;
    lastSendAccepted_ = false;
    record_.reset();
    SendRun run(invoice, held);
    const RunInFlight inFlight(*this, run);
    claim(run);
    build(run);
    const Exchange answer = post(run, signAndEncrypt());
    Sent sent{settle(run, answer), std::move(run.row)};
    lastSendAccepted_ = sent.accepted.has_value();
    return sent;
}

std::vector<QSqlQuery> ExchangeSession::number(SendRun& run, const std::optional<dataset_sql::Statement>& claimCheck)
{
    const dataset_sql::Statement numbering{sql_call::proc(u"sp_set_inno"_s, 1), {run.invoice}};
    std::vector<dataset_sql::Statement> statements;
    if (claimCheck)
        statements.push_back(*claimCheck);
    statements.push_back(numbering);
    statements.push_back(InvoiceRecord::statement(run.invoice));
    run.before.emplace();
    size_t failedAt = 0;
    try {
        return run.before->run(statements, &failedAt);
    } catch (const RuntimeError& e) {
        // The claim check and the numbering fail as their own statements always failed.
        if (failedAt + 1 >= statements.size())
            throw;
        statementFailed(e, statements[failedAt], statements[failedAt].sql == numbering.sql);
    }
}

void ExchangeSession::claim(SendRun& run)
{
    // One round trip: the claim check, refusing an accepted or enqueued invoice or one another
    // workstation sends, with the invoice's own mode and company and its sends of unknown
    // outcome; the numbering; the numbered row.
    std::vector<QSqlQuery> opened =
        number(run, dataset_sql::Statement{u"select * from sp_send_start(?, ?)"_s, {run.invoice, settleSeconds()}});
    QSqlQuery& start = opened.front();
    InvoiceCompany company;
    QStringList unsettled;
    if (start.next()) {
        company.found = true;
        company.sand = start.value(u"sand_box"_s).toBool();
        const StoredIdentity identity{start.value(u"shenase"_s).toString(), start.value(u"pri_key"_s).toString()};
        (company.sand ? company.sandbox : company.production) = identity;
        company.readTimer = start.value(u"read_timer"_s);
        unsettled = start.value(u"unsettled"_s).toString().split(u',', Qt::SkipEmptyParts);
    }
    configure(company.sand, company);
    if (!unsettled.isEmpty() || !tokenHeld()) {
        // Requests to make first (the token, the inquiry of earlier sends): not while the
        // numbering holds the invoice and its company's counter. It is taken back and made again.
        run.before.reset();
        prepare_signed_request();
        settleEarlierSends(unsettled);
        opened = number(run, std::nullopt);
    } else {
        prepare_signed_request(); // all held: nothing to request
    }
    record_ = InvoiceRecord::from(opened.back());
    if (!record_)
        patern->raiser(u"برگه "_s + QString::number(run.invoice) + u" در فهرست برگه ها نیست"_s);
    run.claim.emplace(run.invoice);
    sentUid_.clear();
}

void ExchangeSession::build(SendRun& run)
{
    takeDocument();
    normal();
    if (!run.claimSent)
        sendClaim(run); // the normalisation always makes the ids first; should it not, here
}

// The outcome the batch holds from the send before, the ids, the claim, the row as the list
// shows it with the packet, and the commit: one round trip and one flush, on disk before the
// packet leaves. They go out as soon as the normalisation has made the ids, and their answers
// are read just before the packet goes, so that the signing and the encryption overlap the
// server's work and its flush.
void ExchangeSession::sendClaim(SendRun& run)
{
    std::vector<dataset_sql::Statement> statements;
    if (run.held && run.held->held())
        statements.push_back(run.held->held()->statement());
    run.ids = statements.size();
    statements.push_back(
        {sql_call::proc(u"sp_send_ids"_s, 3), {run.invoice, pendingIds_->first, pendingIds_->second}});
    statements.push_back({u"select sp_claim_send(?, ?, ?)"_s, {run.invoice, sentUid_, settleSeconds()}});
    statements.push_back({u"select * from tbl_page_header where id=?"_s, {run.invoice}});
    run.before->sendCommit(std::move(statements));
    run.claimSent = true;
}

// A send that ends before its packet leaves reads the claim's answers on its way out: a claim
// stored is taken back with its record (nothing went out), and what else the commit stored
// stays (the held outcome, the serial and ids). A commit that failed stored nothing; the batch
// stores its held outcome on its own.
void ExchangeSession::takeBackClaim(SendRun& run)
{
    if (!run.claimSent || run.claimRead)
        return;
    run.claimRead = true;
    size_t failedAt = 0;
    try {
        run.claimed = run.before->finishCommit(&failedAt, false);
    } catch (const RuntimeError&) {
        return;
    }
    if (run.held)
        run.held->stored();
    patern->execsql(sql_call::proc(u"sp_send_refused"_s, 1), {run.sendRecord()});
}

QString ExchangeSession::signAndEncrypt()
{
    encrypt_xor_aes();
    const QString token = tokenRowValue(u"token"_s);
    const QString keyId = tokenRowValue(u"encryptionKeyId"_s);
    const QString ts = tokenRowValue(u"timestamp"_s);
    const QString wrapped = rsa_encrypt_chilkat(payload_->secretkey, tokenRowValue(u"pub_key"_s));
    addLines(Log::Mem_Respons, kPacketLine);
    addLines(Log::Memo_error, kPacketLine);

    const QString ivHex = payload_->ivHex();
    const QString& u_id = sentUid_;
    const QString& data = payload_->str_body_aesgcmencrypt;
    const QString fiscalId = text::trim(shenase_yekta());
    const QString signature = signText({token, u"#", data, u"#", dataSignature, u"#", keyId, u"#", fiscalId, u"#",
                                        ivHex, u"#INVOICE.V01#false#", wrapped, u"#", u_id, u"#", ts, u"#", ts});
    QString body = exchange::replacerInString(templates.Memo_packet, u"sine_"_s, signature, true);
    // clang-format off
    const std::pair<const char16_t*, QString> values[] = {
        {u"fiscalId_", shenase_yekta()}, {u"data_", data},   {u"dataSignature_", dataSignature},
        {u"encryptionKeyId_", keyId},    {u"iv_", ivHex},    {u"symmetricKey_", wrapped},
        {u"uid_", u_id}};
    // clang-format on
    for (const auto& [placeholder, value] : values)
        body = exchange::replacerInString(body, QString::fromUtf16(placeholder), value, false);
    return text::trim(body);
}

// The claim's answers, read just before the packet leaves: its send record, and the row.
void ExchangeSession::commitClaim(SendRun& run)
{
    run.claimRead = true;
    size_t failedAt = 0;
    try {
        run.claimed = run.before->finishCommit(&failedAt, true);
    } catch (const RuntimeError& e) {
        if (failedAt == run.ids + 1)
            statementFailed(e, {u"select sp_claim_send(?, ?, ?) as adad"_s, {}}, false);
        if (failedAt != run.ids)
            throw;
        // A refused save of the ids ends the send as a failed normalisation does.
        pendingIds_.reset();
        setStatusToSend(kNormalFailed + e.message());
    }
    if (run.held)
        run.held->stored();
    pendingIds_.reset();
    run.send = run.sendRecord();
    run.row = std::move(run.claimedRow());
}

ExchangeSession::Exchange ExchangeSession::post(SendRun& run, const QString& packet)
{
    commitClaim(run);
    Exchange x;
    try {
        x = post_api(ApiKind::Signed, api_.api_sorat, packet, tokenRowValue(u"timestamp"_s),
                     tokenRowValue(u"token"_s));
    } catch (...) {
        throw RuntimeError(kSendMaybeSent + failureText(std::current_exception()));
    }
    if (!x.ok && (x.retried || !refusedByAuthority(x))) {
        // Not a refusal of the packet by the authority itself; or the packet went a second time
        // after its connection closed, and should the first have reached the authority after
        // all, this refusal says nothing of it: not known.
        const QString error = masked(x.formatted);
        addLines(Log::Memo_error, error);
        throw RuntimeError(kSendMaybeSent + error);
    }
    return x;
}

std::optional<SendOutcome> ExchangeSession::settle(SendRun& run, const Exchange& x)
{
    if (!x.ok) {
        patern->execsql(sql_call::proc(u"sp_send_refused"_s, 1), {run.send});
        // The answer as it came stays in the log; the clerk reads what it says, and of which invoice.
        addLines(Log::Memo_error, masked(x.formatted));
        const QString label = exchange::invoiceLabel(record_->text(u"inf_shomare"_s), run.invoice);
        patern->traybaloon(masked(exchange::refusalSentence(x.text, x.statusLine, label)), kAttention);
        return std::nullopt;
    }
    try {
        const QString path = u"result[0].referenceNumber"_s;
        const QString referenceNumber = AnswerReader(x.text).member(path);
        if (text::isBlank(referenceNumber))
            throw RuntimeError(u"عضو "_s + path + u" در پاسخ سامانه خالی است"_s);
        const SendOutcome outcome{run.invoice, run.send, sentUid_, referenceNumber};
        // In a batch the claim ends when the batch stores what it holds.
        if (!run.held) {
            const dataset_sql::Statement s = outcome.statement();
            patern->execsql(s.sql, s.params);
        }
        run.claim->released();
        return outcome;
    } catch (...) {
        // The authority may hold the packet: the record stays marked unknown for the next send.
        throw RuntimeError(kSendMaybeSent + failureText(std::current_exception()));
    }
}
