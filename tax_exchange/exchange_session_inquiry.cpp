// The inquiries of the exchange session for the value it is handed: by reference number, by
// unique id and of a national id. Every answer goes whole to a procedure of the database, bound as a
// parameter, which stores and returns what it means.
#include "tax_exchange/exchange_session.h"

#include "foundation/core/errors.h"
#include "foundation/core/sql_call.h"
#include "foundation/core/text_rules.h"
#include "foundation/patern_texts.h"
#include "foundation/upatern.h"
#include "tax_exchange/core/template_text.h"


using namespace Qt::StringLiterals;

namespace {

using patern_texts::kAttention;
// The message raised when inquireByReference or inquireNationalId is handed an empty value.
const QString kNoValue = u"مقدار مشخص نشده است "_s;

// The invoice as a failure's sentence names it, with its number when it has one.
QString invoiceLabelOf(qint64 invoice)
{
    // One query per call. The number it reads may be empty, and it goes with the id to
    // invoiceLabel, which builds the name shown in the sentence.
    const QString number =
        patern->datasetretunstr(u"select inf_shomare as str from tbl_page_header where id = ?"_s, {invoice});
    return exchange::invoiceLabel(number, invoice);
}

} // namespace

int ExchangeSession::settleMinutes()
{
    return patern->settings.settleMinutes;
}

void ExchangeSession::setSettleMinutes(int minutes)
{
    // Negative minutes are stored as zero: -5 becomes 0.
    patern->settings.settleMinutes = std::max(minutes, 0);
}

// Signs signedText, fills memoText's sine_, fiscalId_ and the value's own placeholder, then posts
// with the token row's timestamp and token. A refusal is logged, shown in a balloon and returns
// false. A success hands the formatted answer to the procedure's three parameters.
bool ExchangeSession::signedInquiry(exchange::InquiryKind kind, const QString& invoice, const QString& memoText,
                                    const QString& signedText, const QString& placeholder, const QString& value,
                                    qint64 send, const QString& url, const QString& procedure)
{
    const QString signature = signText(signedText);
    QString body = exchange::replacerInString(memoText, u"sine_"_s, signature, true);
    body = exchange::replacerInString(body, u"fiscalId_"_s, shenase_yekta(), true);
    body = exchange::replacerInString(body, placeholder, value, true);

    const Exchange x = post_api(ApiKind::Signed, url, text::trim(body), tokenRowValue(u"timestamp"_s),
                                tokenRowValue(u"token"_s));
    if (!x.ok) {
        setLog(Log::Memo_error, masked(x.formatted));
        patern->traybaloon(masked(exchange::inquiryRefusal(kind, value, invoice, x.text, x.statusLine)), kAttention);
        return false;
    }
    // With a send record the procedure runs against it. Without one, 0 goes in its place and the
    // rows open into jas_nat, which showResult then presents.
    if (send != 0)
        patern->execsql(sql_call::rows(procedure, 3), {x.formatted, send, settleSeconds()});
    else
        patern->activedataset(jas_nat, sql_call::rows(procedure, 3), false, {x.formatted, 0, settleSeconds()});
    showResult();
    return true;
}

bool ExchangeSession::inquireByReference(qint64 send, const QString& reference, qint64 invoice)
{
    // An empty reference is raised before any configuration or request.
    if (reference.isEmpty())
        patern->raiser(kNoValue);
    inquiredValue_ = reference;
    // Takes the mode and identity of the invoice that the send record or the id names. The
    // returned label names that invoice in a refusal and is empty when none is found.
    const QString label = configureForInquiry(send, invoice);
    prepare_signed_request();
    // Read after prepare_signed_request; it fills two slots of the signed text. With token T,
    // reference R, fiscal id F and timestamp 5, the text is
    // T#R#####F###INQUIRY_BY_REFERENCE_NUMBER#5#####5##.
    const QString ts = tokenRowValue(u"timestamp"_s);
    return signedInquiry(exchange::InquiryKind::ReferenceNumber, label, templates.Memo_INQUIRY_BY_REFERENCE_NUMBER,
                         tokenRowValue(u"token"_s) + u'#' + reference + u"#####"_s + text::trim(shenase_yekta()) +
                             u"###INQUIRY_BY_REFERENCE_NUMBER#"_s + ts + u"#####"_s + ts + u"##"_s,
                         u"referenceNumber_"_s, reference, send, api_.api_est_rn, u"sp_res_refnumber"_s);
}

bool ExchangeSession::inquireByUid(qint64 send, const QString& uid, qint64 invoice)
{
    // An empty value is sent as it is: the authority answers for it.
    inquiredValue_ = uid;
    const QString label = configureForInquiry(send, invoice);
    prepare_signed_request();
    const QString ts = tokenRowValue(u"timestamp"_s);
    // Unlike the reference text, the fiscal id appears twice here: untrimmed before the uid, and
    // trimmed after it.
    return signedInquiry(exchange::InquiryKind::UniqueId, label, templates.Memo_INQUIRY_BY_UID,
                         tokenRowValue(u"token"_s) + u'#' + shenase_yekta() + u'#' + uid + u"#####"_s +
                             text::trim(shenase_yekta()) + u"###INQUIRY_BY_UID#"_s + ts + u"#####"_s + ts + u"##"_s,
                         u"uid_"_s, uid, send, api_.api_est_uid, u"sp_res_uid"_s);
}

// Nothing is configured or signed here. The value goes trimmed into the template and is posted as
// an economic-code request, without redirects.
void ExchangeSession::inquireNationalId(const QString& value, qint64 invoice)
{
    if (value.isEmpty())
        patern->raiser(kNoValue);
    inquiredValue_ = value;
    const QString body = exchange::replacerInString(templates.mem_shenase_check, u"@shenase_meli@"_s,
                                                    text::trim(value), true);
    try {
        const Exchange x = post_api(ApiKind::EconomicCode, api_.api_est_shmeli, text::trim(body));
        if (!x.ok) {
            addLines(Log::Memo_error, masked(x.formatted));
            // The invoice's number is read only when a refusal needs to name it.
            const QString label = invoice > 0 ? invoiceLabelOf(invoice) : QString();
            patern->traybaloon(
                masked(exchange::inquiryRefusal(exchange::InquiryKind::NationalId, value, label, x.text, x.statusLine)),
                kAttention);
            return;
        }
        // The invoice id is passed as it came, so 0 reaches the procedure when no invoice is
        // named.
        patern->activedataset(jas_nat, sql_call::rows(u"sp_res_shenase_meli"_s, 2), false, {x.formatted, invoice});
        showResult();
    } catch (const RuntimeError& e) {
        // A runtime failure, whether from the post or the procedure, is shown in a balloon and
        // does not leave this method.
        patern->traybaloon(e.message(), kAttention);
    } catch (const SilentAbort&) {
        // The database's message was shown by the failure exit; the inquiry ends here.
    }
}
