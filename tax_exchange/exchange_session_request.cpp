// The session's request helper: every exchange posts through post_api, on the session's one
// network client.
#include "tax_exchange/exchange_session.h"

#include "foundation/core/errors.h"
#include "foundation/core/text_rules.h"
#include "foundation/upatern.h"
#include "tax_exchange/core/json_edit.h"
#include "tax_exchange/core/my_setformat.h"
#include "tax_exchange/request_transport.h"

using namespace Qt::StringLiterals;

namespace {

// An answer to GET_TOKEN as it is shown: the token's value replaced by the mask.
QString withTokenMasked(const QString& answer, QString shown)
{
    const auto parsed = exchange::JsonValue::parse(answer);
    if (!parsed)
        return shown;
    if (const exchange::JsonValue* token = parsed.value().find(u"result.data.token")) {
        if (token->isString() && !token->text().isEmpty())
            shown = shown.replace(token->text(), secretMask());
        shown = exchange::replacedAt(parsed.value(), u"result.data.token",
                                     exchange::JsonValue::string(secretMask()))
                    .toIndented();
    }
    return shown;
}

} // namespace

ExchangeSession::Exchange ExchangeSession::post_api(ApiKind kind, const QString& url, const QString& body, const QString& timestamp,
                                                    const QString& token)
{
    ApiRequest request;
    request.url = url;
    request.body = text::trim(body).toUtf8();
    request.readTimeoutMs = read_time;
    switch (kind) {
    case ApiKind::ServerInfo:
        break;
    case ApiKind::Token:
        request.accept = u"application/json"_s;
        request.timestamp = timestamp;
        break;
    case ApiKind::Signed:
        request.accept = u"application/json"_s;
        request.timestamp = timestamp;
        request.bearer = token;
        break;
    case ApiKind::EconomicCode:
        request.accept = u"*/*"_s;
        request.followRedirects = false;
        break;
    }

    const QString extraCa = patern->settings.extraCaFile;
    // The sent text is made for the log alone.
    std::function<void(const QString&)> log;
    if (logsWatched())
        log = [this](const QString& sent) { IdLogDebug1Send(sent); };
    // One client for the session's life: its kept connections save a TCP connection and a
    // TLS handshake per request.
    const ApiAnswer answer = postRequest(*HTTP1, request, extraCa, log);

    Exchange x;
    x.ok = answer.success();
    x.status = answer.status;
    x.statusLine = answer.statusLine;
    x.text = QString::fromUtf8(answer.body);
    x.formatted = exchange::SetFormat(u"JSON"_s, x.text);
    x.retried = answer.retried;
    // A formatted JSON text never starts so: it is the parser's message.
    const bool unreadable = x.formatted.startsWith(u"error:"_s);
    if (x.ok) {
        if (logsWatched())
            addLines(Log::Mem_Respons,
                     masked(kind == ApiKind::Token ? withTokenMasked(x.text, x.formatted) : x.formatted));
        // The exchange cannot read it, and the authority may have acted on the request: the
        // request fails, naming the status that came with it.
        if (unreadable)
            throw RuntimeError(u"پاسخ سامانه ("_s + x.statusLine + u") خوانده نشد:\r"_s + masked(x.formatted));
    } else if (unreadable) {
        x.formatted += u"\r"_s + x.statusLine;
    }
    return x;
}

void ExchangeSession::IdLogDebug1Send(const QString& sent)
{
    addLines(Log::Memosend, masked(sent));
}
