// The authority's public key and the token in the cache, and the fiscal-information inquiry.
#include "tax_exchange/exchange_session.h"

#include "foundation/core/errors.h"
#include "foundation/core/sql_call.h"
#include "foundation/core/text_rules.h"
#include "foundation/dataset.h"
#include "foundation/patern_texts.h"
#include "foundation/u_dm.h"
#include "foundation/upatern.h"
#include "tax_exchange/answer_reader.h"
#include "tax_exchange/core/invoice_time.h"
#include "tax_exchange/core/json_value.h"
#include "tax_exchange/core/rsa_sign.h"
#include "tax_exchange/core/template_text.h"

using namespace Qt::StringLiterals;

namespace {

using patern_texts::kAttention;

const QString kNoFiscalId = u"شناسه یکتا مشخص نیست"_s;
const QString kNoPrivateKey = u"کلید خصوصی درج نشده است"_s;
const QString kNoToken = u"توکن یافت نشد"_s;

} // namespace

// Scans every cached row for the one with this company's fiscal id and the current service base.
// It leaves the dataset's cursor on that row, so later field() reads and edits act on it. It
// returns false when the cache is not active or no row matches.
bool ExchangeSession::locateTokenRow() const
{
    // A token and a key belong to the service that issued them: the production and the
    // sandbox service never see each other's, even for one fiscal id.
    Dataset& cache = *dm->token;
    if (!cache.active())
        return false;
    const int fiscal = cache.fieldIndex(u"shenase_yekta"_s), service = cache.fieldIndex(u"service"_s);
    for (int r = 0; r < cache.recordCount(); ++r) {
        if (cache.valueAt(r, fiscal).toString() == shenase_yekta() && cache.valueAt(r, service).toString() == serviceBase_) {
            // The cursor is moved only when it is not already on the matching row.
            if (cache.recNo() != r)
                cache.moveTo(r);
            return true;
        }
    }
    return false;
}

QString ExchangeSession::tokenRowValue(const QString& field) const
{
    // When no row matches, this gives an empty text rather than a field of some other row.
    return locateTokenRow() ? dm->token->field(field).asString() : QString();
}

// When the row is missing, a new one is appended and keyed by fiscal id and service before the
// given fields are set. Otherwise the located row is edited in place. Either way the changes are
// posted together.
void ExchangeSession::setTokenRowValues(const QList<std::pair<QString, QString>>& values)
{
    Dataset& cache = *dm->token;
    if (!locateTokenRow()) {
        cache.append();
        cache.field(u"shenase_yekta"_s).setValue(shenase_yekta());
        cache.field(u"service"_s).setValue(serviceBase_);
    } else {
        cache.edit();
    }
    for (const auto& [field, value] : values)
        cache.field(field).setValue(value);
    cache.post();
}

QString ExchangeSession::signText(const QString& text) const
{
    // The key is decoded once for the company and mode, whose fiscal id names it.
    return signText({QStringView(text)});
}

QString ExchangeSession::signText(std::initializer_list<QStringView> parts) const
{
    // The fiscal id is trimmed before it picks the key, and a failed signing throws through
    // valueOrThrow.
    return exchange::signWithKeyOf(text::trim(shenase_yekta()), parts, privateKey_.view()).valueOrThrow();
}

void ExchangeSession::requireIdentity()
{
    // Checked before anything is sent, so no request goes out for a company without them.
    if (text::isBlank(shenase_yekta()))
        patern->raiser(kNoFiscalId);
    if (!hasPrivateKey())
        patern->raiser(kNoPrivateKey);
}

// Returns an empty text both on success and when a row already exists, so the key fetch is skipped
// once a row exists. A refusal comes back as masked text for the caller to raise.
QString ExchangeSession::GET_SERVER_INFORMATION()
{
    QString error;
    // Any existing row counts as done, even one without a token yet.
    if (locateTokenRow())
        return error;
    const QString line = u"-------------------------دریافت اطلاعات سرور"_s;
    addLines(Log::Mem_Respons, line);
    addLines(Log::Memo_error, line);

    const Exchange x = post_api(ApiKind::ServerInfo, api_.api_server_info, templates.Memo_get_data);
    if (x.ok) {
        const AnswerReader answer(x.text);
        const QString serverTime = answer.member(u"timestamp"_s, true);
        const QString key = answer.member(u"result.data.publicKeys[0].key"_s);
        const QString keyId = answer.member(u"result.data.publicKeys[0].id"_s);
        // This is where a missing row is first created. The local time in milliseconds stored here
        // is the time stamp that get_token later signs.
        setTokenRowValues({{u"server_timestamp"_s, serverTime},
                           {u"timestamp"_s, QString::number(exchange::UNIXTimeInMilliseconds())},
                           {u"pub_key"_s, key},
                           {u"encryptionKeyId"_s, keyId}});
    } else {
        addLines(Log::Memo_error, masked(x.formatted));
        error = masked(exchange::refusalLines(x.text, x.statusLine));
    }
    return error;
}

void ExchangeSession::server_info()
{
    requireIdentity();
    const QString error = GET_SERVER_INFORMATION();
    if (!error.isEmpty())
        patern->raiser(u"خطا در گرفتن اطلاعات سرور\r"_s + error);
}

QString ExchangeSession::get_token()
{
    QString error;
    // A token already held is reused, so no request is sent.
    if (locateTokenRow() && !dm->token->field(u"token"_s).asString().isEmpty())
        return error;
    addLines(Log::Mem_Respons, u"-----------دریافت توکن"_s);
    addLines(Log::Memo_error, u"-------------دریافت توکن"_s);
    // The row comes from GET_SERVER_INFORMATION, which has to run first.
    if (!locateTokenRow())
        patern->raiser(kNoToken);

    // Signed with the row's time stamp: the one of the key fetch, or of the last signed request.
    const QString ts = dm->token->field(u"timestamp"_s).asString();
    const QString signature =
        signText(text::trim(shenase_yekta()) + u"#########GET_TOKEN#"_s + ts + u"#false###"_s + ts + u"##"_s);
    QString body = exchange::replacerInString(templates.Memo_token_request, u"sine_"_s, signature, false);
    body = exchange::replacerInString(body, u"fiscalId_"_s, shenase_yekta(), false);

    const Exchange x = post_api(ApiKind::Token, api_.api_token, text::trim(body), ts);
    if (x.ok) {
        setTokenRowValues({{u"token"_s, AnswerReader(x.text).member(u"result.data.token"_s)}});
    } else {
        addLines(Log::Memo_error, masked(x.formatted));
        error = masked(exchange::refusalLines(x.text, x.statusLine));
    }
    return error;
}

void ExchangeSession::tokener()
{
    requireIdentity();
    const QString error = get_token();
    if (!error.isEmpty())
        patern->raiser(u"خطا در گرفتن توکن\r"_s + error);
}

// Checks the same identity as requireIdentity, then also requires the cached row and a non-empty
// token in it.
void ExchangeSession::say_shanese()
{
    if (text::isBlank(shenase_yekta()))
        patern->raiser(kNoFiscalId);
    if (!hasPrivateKey())
        patern->raiser(kNoPrivateKey);
    if (!locateTokenRow())
        patern->raiser(kNoToken);
    if (dm->token->field(u"token"_s).asString().isEmpty())
        patern->raiser(u"توکن معتبر نیست"_s);
}

void ExchangeSession::up_untixtime()
{
    // Moves the row's time stamp to now, in milliseconds.
    setTokenRowValues({{u"timestamp"_s, QString::number(exchange::UNIXTimeInMilliseconds())}});
}

// The steps run in this order because each needs what the one before leaves: the server row, then
// its token, then the checks, and last a fresh time stamp for the request about to be signed.
void ExchangeSession::prepare_signed_request()
{
    server_info();
    tokener();
    say_shanese();
    up_untixtime();
}

void ExchangeSession::inquireFiscalInformation()
{
    prepare_signed_request();
    // These reads rely on the row that prepare_signed_request has just located.
    const QString fiscalId = tokenRowValue(u"shenase_yekta"_s);
    const QString ts = tokenRowValue(u"timestamp"_s);
    const QString token = tokenRowValue(u"token"_s);
    // The token leads the signed text; the fiscal id, the inquiry name and the time stamp twice
    // follow between fixed '#' runs.
    const QString signature = signText(token + u"#######"_s + fiscalId + u"###GET_FISCAL_INFORMATION#"_s + ts +
                                       u"#####"_s + ts + u"##"_s);
    QString body =
        exchange::replacerInString(templates.Memo_FISCAL_INFORMATION, u"sine_"_s, signature, false);
    body = exchange::replacerInString(body, u"fiscalId_"_s, fiscalId, false);

    const Exchange x = post_api(ApiKind::Signed, api_.api_fiscal, text::trim(body), ts, token);
    if (x.ok) {
        // On success the formatted answer is passed to the result dataset and then shown.
        patern->activedataset(jas_nat, sql_call::rows(u"sp_res_token"_s, 1), false, {x.formatted});
        showResult();
    } else {
        addLines(Log::Memo_error, masked(x.formatted));
        // A refusal is logged and shown as a tray notice, not raised.
        patern->traybaloon(masked(exchange::inquiryRefusal(exchange::InquiryKind::FiscalInformation, fiscalId, {},
                                                           x.text, x.statusLine)),
                           kAttention);
    }
}
