/*
 * Plays the authority's JSON endpoints. handle first enforces path, method, content type, UTF-8
 * and a JSON object body, then picks the header rules by endpoint kind. Per endpoint, the packet
 * is checked, the token and RSA signature verified, and an answer built. Invoices, tokens and
 * unique ids live in the shared AuthorityState, and the keys come from AuthorityKeys and
 * TaxpayerKeys. Any rule broken along the way raises a CheckFailed through failCheck, which handle
 * turns into an error answer. The check names and numbers in the answer are what the journal
 * records.
 */
#include "tools/fake_authority/authority_service.h"

#include "foundation/core/text_rules.h"
#include "tax_exchange/core/rsa_sign.h"
#include "tools/fake_authority/check_failed.h"
#include "tools/fake_authority/invoice_packet.h"
#include "tools/fake_authority/json_build.h"
#include "tools/fake_authority/signed_texts.h"

#include <QHash>
#include <QStringDecoder>

using namespace Qt::StringLiterals;
using exchange::JsonValue;
using namespace jb;

// Per-request data passed between the steps. checkHeaders fills ts, token and tokenValue, and the
// endpoint methods read them to rebuild the signed text and check the token's owner.
struct AuthorityService::Context {
    const Incoming& in;
    JsonValue body;
    QString ts;                       // the request's time stamp
    std::optional<IssuedToken> token; // the token it carried
    QString tokenValue;
};

namespace {

// Each endpoint name maps to the one path it must have under a base. endpoints() lists these names
// and pathOf looks one up, giving an empty text for an unknown name.
const QHash<QString, QString>& paths()
{
    static const QHash<QString, QString> p{
        {u"GET_SERVER_INFORMATION"_s, u"req/api/self-tsp/sync/GET_SERVER_INFORMATION"_s},
        {u"GET_TOKEN"_s, u"req/api/self-tsp/sync/GET_TOKEN"_s},
        {u"GET_FISCAL_INFORMATION"_s, u"req/api/self-tsp/sync/GET_FISCAL_INFORMATION"_s},
        {u"normal-enqueue"_s, u"req/api/self-tsp/async/normal-enqueue"_s},
        {u"INQUIRY_BY_REFERENCE_NUMBER"_s, u"req/api/self-tsp/sync/INQUIRY_BY_REFERENCE_NUMBER"_s},
        {u"INQUIRY_BY_UID"_s, u"req/api/self-tsp/sync/INQUIRY_BY_UID"_s},
        {u"GET_ECONOMIC_CODE_INFORMATION"_s, u"req/api/tsp/sync/GET_ECONOMIC_CODE_INFORMATION"_s},
    };
    return p;
}

// Returns the named member only if it is a JSON object. Otherwise it fails with the given check
// name, so the caller can use the reference without testing it.
const JsonValue& objectMember(const JsonValue& v, const QString& name, const QString& check)
{
    const JsonValue* m = v.member(name);
    if (!m || !m->isObject())
        failCheck(check, u"the request has no \""_s + name + u"\" object"_s);
    return *m;
}

QString stringMember(const JsonValue& v, const QString& name, const QString& check)
{
    const JsonValue* m = v.member(name);
    if (!m || !m->isString())
        failCheck(check, u"\""_s + name + u"\" is missing or not a string"_s);
    return m->text();
}

void expectPacketType(const JsonValue& packet, const QString& type)
{
    // A missing packetType reads as a text that differs from type, so it fails the same way as a
    // wrong one.
    if (textOf(packet.member(u"packetType")) != type)
        failCheck(u"packetType"_s, u"\"packetType\" must be "_s + type);
}

JsonValue inquiryItem(const StoredInvoice& inv)
{
    return obj({{u"referenceNumber"_s, str(inv.referenceNumber)},
                {u"uid"_s, str(inv.uid)},
                {u"status"_s, str(inv.outcome.status)},
                {u"fiscalId"_s, str(inv.fiscalId)},
                {u"data"_s, obj({{u"success"_s, boolean(inv.outcome.status == u"SUCCESS"_s)},
                                 {u"error"_s, inv.outcome.error},
                                 {u"warning"_s, inv.outcome.warning}})}});
}

// Entries whose status is NOT_FOUND are left out. An unknown reference or uid therefore gives an
// empty data array, not an error.
JsonValue inquiryAnswer(qint64 now, const QList<StoredInvoice>& found)
{
    JsonValue data = JsonValue::array();
    for (const StoredInvoice& inv : found)
        if (inv.outcome.status != u"NOT_FOUND"_s)
            data.append(inquiryItem(inv));
    return obj({{u"timestamp"_s, num(now)}, {u"result"_s, obj({{u"data"_s, data}})}});
}

} // namespace

AuthorityService::AuthorityService(const AuthorityConfig& config, const AuthorityKeys& keys,
                                   const TaxpayerKeys& taxpayers, AuthorityState& state)
    : config_(config), keys_(keys), taxpayers_(taxpayers), state_(state)
{
}

const QStringList& AuthorityService::endpoints()
{
    static const QStringList e = paths().keys();
    return e;
}

QString AuthorityService::pathOf(const QString& endpoint)
{
    return paths().value(endpoint);
}

// Runs every check and builds the answer. A failed check stops the work and turns into an error
// answer carrying its status, check name and message.
Answer AuthorityService::handle(const Incoming& in)
{
    Answer a;
    try {
        // The path must be exactly the one listed for the endpoint. Example: base "/sandbox/" and
        // full path "/sandbox/req/api/self-tsp/sync/GET_TOKEN" give path
        // "req/api/self-tsp/sync/GET_TOKEN", which matches. A known endpoint under the wrong
        // prefix gets 404.
        if (in.base.isEmpty() || pathOf(in.endpoint) != in.path)
            failCheck(u"path"_s, u"no such path: "_s + in.fullPath, 404);
        if (in.method != u"POST"_s)
            failCheck(u"method"_s, u"every path takes POST only"_s, 405);
        const QString type = in.header(u"Content-Type"_s).toLower();
        if (!type.contains(u"application/json"_s) || !type.contains(u"charset=utf-8"_s))
            failCheck(u"content-type"_s, u"the content type must be application/json with charset utf-8"_s, 415);
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString bodyText = decoder(in.body);
        // The stateless decoder flags invalid UTF-8. A leading EF BB BF is refused separately,
        // because it decodes as valid UTF-8.
        if (decoder.hasError() || in.body.startsWith("\xEF\xBB\xBF"))
            failCheck(u"utf8"_s, u"the body must be UTF-8 without a byte-order mark"_s);
        auto parsed = JsonValue::parse(bodyText);
        if (!parsed || !parsed.value().isObject())
            failCheck(u"json"_s, u"the body is not a JSON object: "_s + (parsed ? u"another value"_s : parsed.error()));

        Context c{in, std::move(parsed).value(), {}, std::nullopt, {}};
        const QString& e = in.endpoint;
        if (e == u"GET_SERVER_INFORMATION"_s) {
            checkHeaders(in, Kind::Open, c);
            serverInformation(c, a);
        } else if (e == u"GET_TOKEN"_s) {
            checkHeaders(in, Kind::Token, c);
            getToken(c, a);
        } else if (e == u"GET_ECONOMIC_CODE_INFORMATION"_s) {
            checkHeaders(in, Kind::Economic, c);
            economicCode(c, a);
        } else {
            checkHeaders(in, Kind::Signed, c);
            if (e == u"GET_FISCAL_INFORMATION"_s)
                fiscalInformation(c, a);
            else if (e == u"normal-enqueue"_s)
                enqueue(c, a);
            else if (e == u"INQUIRY_BY_REFERENCE_NUMBER"_s)
                inquiryByReference(c, a);
            else
                inquiryByUid(c, a);
            // Only the signed endpoints report the number of the token they used. GET_TOKEN sets
            // the number itself when it issues one.
            a.tokenNumber = c.token ? c.token->number : 0;
        }
    } catch (const CheckFailed& f) {
        a.status = f.status;
        a.check = f.check;
        a.message = f.message;
        a.json = obj({{u"timestamp"_s, num(in.nowMs)}, {u"check"_s, str(f.check)}, {u"message"_s, str(f.message)}});
    }
    return a;
}

// Open and Economic endpoints only check that no Authorization header is present. GET_TOKEN must
// also pass the Accept and time-stamp rules, and Signed endpoints must additionally carry a live
// bearer token of the same base.
void AuthorityService::checkHeaders(const Incoming& in, Kind kind, Context& c) const
{
    const QString auth = in.header(u"Authorization"_s);
    if (kind != Kind::Signed) {
        if (!auth.isNull())
            failCheck(u"authorization"_s, u"this path takes no Authorization header"_s);
        if (kind != Kind::Token)
            return;
    }
    if (!in.header(u"Accept"_s).toLower().contains(u"application/json"_s))
        failCheck(u"accept"_s, u"the Accept header must name application/json"_s);
    const QString trace = in.header(u"requestTraceId"_s), stamp = in.header(u"timestamp"_s);
    if (trace.isNull() || stamp.isNull())
        failCheck(u"timestamp"_s, u"the headers requestTraceId and timestamp are required"_s);
    if (trace != stamp)
        failCheck(u"timestamp"_s, u"requestTraceId and timestamp must carry the same time stamp"_s);
    // The stamp must be non-empty ASCII digits; QChar::isDigit alone would also accept digits of
    // other scripts. The 15-digit limit keeps toLongLong within range.
    bool ok = !stamp.isEmpty();
    for (const QChar ch : stamp)
        ok = ok && ch.isDigit() && ch.unicode() < 128;
    const qint64 ms = ok && stamp.size() <= 15 ? stamp.toLongLong(&ok) : 0;
    if (!ok)
        failCheck(u"timestamp"_s, u"the time stamp must be Unix milliseconds in decimal"_s);
    // Example: with maxSkewSeconds 600 the limit is 600000 ms. A stamp exactly 600000 ms from
    // nowMs passes, and one millisecond more fails. The stamp may be early or late.
    if (qAbs(in.nowMs - ms) > qint64(config_.maxSkewSeconds) * 1000)
        failCheck(u"timestamp"_s, u"the time stamp is more than "_s + QString::number(config_.maxSkewSeconds) +
                                      u" seconds away from the authority's clock"_s);
    c.ts = stamp;

    if (kind == Kind::Signed) {
        // Exactly "Bearer " (7 characters) with nothing after it is refused as an empty token.
        if (!auth.startsWith(u"Bearer "_s) || auth.size() <= 7)
            failCheck(u"token"_s, u"the Authorization header must be Bearer and a token"_s, 401);
        c.tokenValue = auth.mid(7);
        c.token = state_.token(c.tokenValue);
        // A token issued under the other base is treated as unknown, so sandbox and production
        // tokens cannot be mixed.
        if (!c.token || c.token->base != in.base)
            failCheck(u"token"_s, u"the token was not issued by this service"_s, 401);
        // A token whose expiry equals the current millisecond already counts as expired.
        if (c.token->expiresMs <= in.nowMs)
            failCheck(u"token"_s, u"the token has expired"_s, 401);
    }
}

void AuthorityService::checkToken(const Incoming&, Context& c, const QString& packetFiscalId) const
{
    // The packet's fiscal id is trimmed before the comparison, so surrounding blanks in the packet
    // still match the token's owner.
    if (c.token->fiscalId != text::trim(packetFiscalId))
        failCheck(u"token"_s, u"the token was issued to another fiscal id"_s, 401);
}

QByteArray AuthorityService::taxpayerKey(const QString& fiscalId) const
{
    // The id is checked before it is used to look up a key file. An unregistered taxpayer gets
    // 403.
    if (!TaxpayerKeys::isSafeFiscalId(fiscalId))
        failCheck(u"fiscalId"_s, u"the fiscal id must be ASCII letters and digits"_s);
    const auto pem = taxpayers_.publicPem(fiscalId);
    if (!pem)
        failCheck(u"fiscalId"_s, u"no public key is registered for fiscal id "_s + fiscalId, 403);
    return *pem;
}

void AuthorityService::checkSignature(const QString& signedText, const QString& signature,
                                      const QString& fiscalId) const
{
    const QByteArray pem = taxpayerKey(fiscalId);
    // An empty signature fails without calling verify_RSA. The signed text is verified as its
    // UTF-8 bytes.
    if (signature.isEmpty() || !exchange::verify_RSA(signedText.toUtf8(), signature, pem))
        failCheck(u"signature"_s, u"the request signature does not verify with the key of fiscal id "_s + fiscalId);
}

void AuthorityService::serverInformation(Context& c, Answer& a)
{
    expectPacketType(objectMember(c.body, u"packet"_s, u"packet"_s), u"GET_SERVER_INFORMATION"_s);
    const qint64 now = c.in.nowMs;
    // The single published key carries the Base64 body and the id derived from it, so a client can
    // tell when the authority's key has changed.
    a.json = obj({{u"signature"_s, null()},
                  {u"signatureKeyId"_s, null()},
                  {u"timestamp"_s, num(now)},
                  {u"result"_s,
                   obj({{u"uid"_s, null()},
                        {u"packetType"_s, str(u"SERVER_INFORMATION"_s)},
                        {u"data"_s, obj({{u"serverTime"_s, num(now)},
                                         {u"publicKeys"_s, arr({obj({{u"key"_s, str(keys_.publicBody)},
                                                                     {u"id"_s, str(keys_.keyId)},
                                                                     {u"algorithm"_s, str(u"RSA"_s)},
                                                                     {u"purpose"_s, num(1)}})})}})},
                        {u"encryptionKeyId"_s, null()},
                        {u"symmetricKey"_s, null()},
                        {u"iv"_s, null()}})}});
}

void AuthorityService::getToken(Context& c, Answer& a)
{
    const JsonValue& packet = objectMember(c.body, u"packet"_s, u"packet"_s);
    expectPacketType(packet, u"GET_TOKEN"_s);
    const QString username = stringMember(objectMember(packet, u"data"_s, u"packet"_s), u"username"_s, u"username"_s);
    const QString fiscalId = text::trim(username);
    a.fiscalId = fiscalId;
    // The signed text uses the username as sent, while the key lookup and the issued token use the
    // trimmed fiscal id.
    checkSignature(signed_text::token(username, c.ts), stringMember(c.body, u"signature"_s, u"signature"_s), fiscalId);
    const qint64 lifetime = qint64(config_.tokenLifetimeSeconds) * 1000;
    // The token is recorded in the state with its base, owner and expiry, which checkHeaders later
    // looks up. It is kept in secret so the server can mask it in the journal.
    const QString token = state_.issueToken(c.in.base, fiscalId, c.in.nowMs, lifetime, &a.tokenNumber);
    a.secret = token;
    a.json = obj({{u"signature"_s, null()},
                  {u"signatureKeyId"_s, null()},
                  {u"timestamp"_s, num(c.in.nowMs)},
                  {u"result"_s, obj({{u"uid"_s, null()},
                                     {u"packetType"_s, str(u"TOKEN"_s)},
                                     {u"data"_s, obj({{u"token"_s, str(token)}, {u"expiresIn"_s, num(lifetime)}})},
                                     {u"encryptionKeyId"_s, null()},
                                     {u"symmetricKey"_s, null()},
                                     {u"iv"_s, null()}})}});
}

void AuthorityService::fiscalInformation(Context& c, Answer& a)
{
    const JsonValue& packet = objectMember(c.body, u"packet"_s, u"packet"_s);
    expectPacketType(packet, u"GET_FISCAL_INFORMATION"_s);
    const QString fiscalId = stringMember(packet, u"fiscalId"_s, u"fiscalId"_s);
    a.fiscalId = text::trim(fiscalId);
    checkToken(c.in, c, fiscalId);
    // The signed text holds the fiscal id as sent, but the key is looked up by the trimmed id.
    checkSignature(signed_text::fiscal(c.tokenValue, fiscalId, c.ts),
                   stringMember(c.body, u"signature"_s, u"signature"_s), a.fiscalId);
    a.json = obj({{u"timestamp"_s, num(c.in.nowMs)},
                  {u"result"_s, obj({{u"uid"_s, null()},
                                     {u"packetType"_s, str(u"FISCAL_INFORMATION"_s)},
                                     {u"data"_s, obj({{u"fiscalId"_s, str(a.fiscalId)},
                                                      {u"nameTrade"_s, str(u"مؤدی آزمایشی "_s + a.fiscalId)},
                                                      {u"fiscalStatus"_s, str(u"ALLOWED"_s)},
                                                      {u"saleThreshold"_s, num(10000000000)},
                                                      {u"economicCode"_s, str(u"10101010101"_s)}})}})}});
}

void AuthorityService::enqueue(Context& c, Answer& a)
{
    const JsonValue* packets = c.body.member(u"packets");
    // Exactly one packet object is accepted per request.
    if (!packets || !packets->isArray() || packets->elements().size() != 1 || !packets->elements()[0].isObject())
        failCheck(u"packets"_s, u"\"packets\" must be an array of one packet"_s);
    const JsonValue& packet = packets->elements()[0];
    expectPacketType(packet, u"INVOICE.V01"_s);
    // retry must be the JSON boolean false; a missing member, true, or a non-boolean such as
    // "false" all fail.
    if (const JsonValue* retry = packet.member(u"retry"); !retry || retry->kind() != JsonValue::Kind::Bool ||
                                                          retry->boolValue())
        failCheck(u"retry"_s, u"\"retry\" must be false"_s);
    signed_text::PacketValues v;
    v.fiscalId = stringMember(packet, u"fiscalId"_s, u"fiscalId"_s);
    v.data = stringMember(packet, u"data"_s, u"data"_s);
    v.dataSignature = stringMember(packet, u"dataSignature"_s, u"dataSignature"_s);
    v.encryptionKeyId = stringMember(packet, u"encryptionKeyId"_s, u"encryptionKeyId"_s);
    v.iv = stringMember(packet, u"iv"_s, u"iv"_s);
    v.symmetricKey = stringMember(packet, u"symmetricKey"_s, u"symmetricKey"_s);
    v.uid = stringMember(packet, u"uid"_s, u"uid"_s);
    a.fiscalId = text::trim(v.fiscalId);
    checkToken(c.in, c, v.fiscalId);
    checkSignature(signed_text::invoicePacket(c.tokenValue, v, c.ts),
                   stringMember(c.body, u"signature"_s, u"signature"_s), a.fiscalId);

    // The packet is opened with the authority's keys and the taxpayer's public key, giving the
    // uid, tax id and document. This only happens after the request signature has passed.
    const OpenedInvoice opened = openInvoicePacket(packet, keys_, taxpayerKey(a.fiscalId));
    // The document is set before the uid check, so a refused duplicate still carries its document
    // into the journal.
    a.document = opened.document;
    // A uid already claimed under this base and fiscal id is refused, so resending the same
    // invoice produces no second record.
    if (!state_.claimUid(c.in.base, a.fiscalId, opened.uid))
        failCheck(u"uid"_s, u"the unique id "_s + opened.uid + u" was sent before"_s);
    const StoredInvoice stored = state_.accept(c.in.base, a.fiscalId, opened.uid, opened.taxId);
    a.referenceNumber = stored.referenceNumber;
    a.json = obj({{u"timestamp"_s, num(c.in.nowMs)},
                  {u"result"_s, arr({obj({{u"uid"_s, str(stored.uid)},
                                          {u"referenceNumber"_s, str(stored.referenceNumber)},
                                          {u"errorCode"_s, null()},
                                          {u"errorDetail"_s, null()}})})}});
}

void AuthorityService::inquiryByReference(Context& c, Answer& a)
{
    const JsonValue& packet = objectMember(c.body, u"packet"_s, u"packet"_s);
    expectPacketType(packet, u"INQUIRY_BY_REFERENCE_NUMBER"_s);
    const QString fiscalId = stringMember(packet, u"fiscalId"_s, u"fiscalId"_s);
    a.fiscalId = text::trim(fiscalId);
    const JsonValue* refs = objectMember(packet, u"data"_s, u"data"_s).member(u"referenceNumber");
    // Exactly one reference number string is accepted.
    if (!refs || !refs->isArray() || refs->elements().size() != 1 || !refs->elements()[0].isString())
        failCheck(u"referenceNumber"_s, u"\"data.referenceNumber\" must be an array of one string"_s);
    const QString ref = refs->elements()[0].text();
    checkToken(c.in, c, fiscalId);
    checkSignature(signed_text::byReference(c.tokenValue, ref, fiscalId, c.ts),
                   stringMember(c.body, u"signature"_s, u"signature"_s), a.fiscalId);
    a.json = inquiryAnswer(c.in.nowMs, state_.byReference(c.in.base, a.fiscalId, {ref}));
}

void AuthorityService::inquiryByUid(Context& c, Answer& a)
{
    const JsonValue& packet = objectMember(c.body, u"packet"_s, u"packet"_s);
    expectPacketType(packet, u"INQUIRY_BY_UID"_s);
    const QString fiscalId = stringMember(packet, u"fiscalId"_s, u"fiscalId"_s);
    a.fiscalId = text::trim(fiscalId);
    const JsonValue* data = packet.member(u"data");
    // Exactly one uid item is accepted. Its own fiscal id joins the signed text alongside the
    // packet's.
    if (!data || !data->isArray() || data->elements().size() != 1 || !data->elements()[0].isObject())
        failCheck(u"data"_s, u"\"data\" must be an array of one object"_s);
    const JsonValue& item = data->elements()[0];
    const QString uid = stringMember(item, u"uid"_s, u"uid"_s);
    const QString itemFiscalId = stringMember(item, u"fiscalId"_s, u"fiscalId"_s);
    checkToken(c.in, c, fiscalId);
    checkSignature(signed_text::byUid(c.tokenValue, itemFiscalId, uid, fiscalId, c.ts),
                   stringMember(c.body, u"signature"_s, u"signature"_s), a.fiscalId);
    a.json = inquiryAnswer(c.in.nowMs, state_.byUid(c.in.base, a.fiscalId, {uid}));
}

void AuthorityService::economicCode(Context& c, Answer& a)
{
    const JsonValue& packet = objectMember(c.body, u"packet"_s, u"packet"_s);
    expectPacketType(packet, u"GET_ECONOMIC_CODE_INFORMATION"_s);
    const QString code = stringMember(objectMember(packet, u"data"_s, u"data"_s), u"economicCode"_s,
                                      u"economicCode"_s);
    bool digits = !code.isEmpty();
    for (const QChar ch : code)
        digits = digits && ch.isDigit() && ch.unicode() < 128;
    // The number of digits picks the taxpayer type: 10 and 14 share one label, and 13 or any other
    // length is refused.
    static const QHash<int, QString> kinds{{10, u"حقیقی"_s}, {11, u"حقوقی"_s}, {12, u"اتباع"_s}, {14, u"حقیقی"_s}};
    if (!digits || !kinds.contains(int(code.size())))
        failCheck(u"economicCode"_s, u"the economic code must be 10, 11, 12 or 14 digits"_s);
    // The trade name is a fixed prefix followed by the code itself, so every valid code gets an
    // answer without any stored data.
    a.json = obj({{u"timestamp"_s, num(c.in.nowMs)},
                  {u"result"_s, obj({{u"data"_s, obj({{u"nationalId"_s, str(code)},
                                                      {u"nameTrade"_s, str(u"مؤدی آزمایشی "_s + code)},
                                                      {u"taxpayerType"_s, str(kinds.value(int(code.size())))},
                                                      {u"taxpayerStatus"_s, str(u"ACTIVE"_s)}})}})}});
}
