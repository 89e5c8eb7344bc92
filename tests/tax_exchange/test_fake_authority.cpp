// The substitute authority's own checks, driven over real TLS with requests built here from
// the authority's rules, so that a fault of the program's request builders cannot hide one of
// the substitute's.
#include "foundation/core/errors.h"
#include "tax_exchange/core/normaliser.h"
#include "tax_exchange/core/payload_crypto.h"
#include "tax_exchange/core/rsa_keys.h"
#include "tax_exchange/core/rsa_sign.h"
#include "tax_exchange/core/tax_id.h"
#include "tax_exchange/request_transport.h"
#include "tests/support/fake_authority_process.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QtTest>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The fiscal id that initTestCase trusts with the taxpayer key. kOther is trusted with the other
// key, and it also builds a tax id that belongs to a different fiscal id.
const QString kFiscal = u"A1B2C3"_s;
const QString kOther = u"Z9Y8X7"_s;
// The same instant feeds both getTaxId_2 and the document's indatim, so the tax id and the invoice
// time agree. A case that changed only one of them would fail the tax id check.
const qint64 kInvoiceTime = 1700000000000; // 2023-11-14 22:13:20 UTC

// Milliseconds since the epoch as decimal text. Callers take it once per request because the same
// value goes into the signed text and into the request's time stamp. Two separate calls could
// differ by a millisecond and no longer match.
QString now()
{
    return QString::number(QDateTime::currentMSecsSinceEpoch());
}

// A body that is not a JSON object parses to an empty object. The value chains built on it then
// give empty strings, empty arrays or undefined values instead of stopping the case, so the
// failure shows in the compared value.
QJsonObject json(const QByteArray& body)
{
    return QJsonDocument::fromJson(body).object();
}

// Starts an instance that keeps its record under `record`; an error text, empty on success.
QString startRecording(FakeAuthorityProcess& instance, const QTemporaryDir& record, const QString& name)
{
    // The variable is set only around start(), so only this instance is told where to record. The
    // shared instance and any started later are not.
    qputenv("TAX_AUTHORITY_RECORD", QFile::encodeName(record.path()));
    const QString started = instance.start({{}, {}, name});
    qunsetenv("TAX_AUTHORITY_RECORD");
    return started;
}

// Signs the text's UTF-8 bytes with the pair's private key. valueOrThrow turns a signing error
// into an exception, so no request goes out without its signature.
QString sign(const QString& text, const exchange::RsaKeyPair& key)
{
    return exchange::Sign_RSA(text.toUtf8(), key.privatePem.view()).valueOrThrow();
}

// The values of one invoice packet, which a case may change before the packet is signed.
struct Packet {
    // Declared in the order the signed text lists them, which is the alphabetical order of the
    // packet's keys.
    QString data, dataSignature, encryptionKeyId, fiscalId, iv, symmetricKey, uid;
    QString signature; // empty: signed over the packet's values
};

QString packetSignedText(const QString& token, const Packet& p, const QString& ts)
{
    return token + u'#' + p.data + u'#' + p.dataSignature + u'#' + p.encryptionKeyId + u'#' + p.fiscalId + u'#' +
           p.iv + u"#INVOICE.V01#false#"_s + p.symmetricKey + u'#' + p.uid + u'#' + ts + u'#' + ts;
}

// Builds the invoice as compact JSON with no blanks; only taxid and inno change. The amounts
// agree: vam 90 is vra 9 percent of adis 1000, and tsstam and tbill 1090 are 1000 plus 90. The
// compact form matters, because the "indented document" row adds blanks and is refused with the
// compact check.
QString invoiceDocument(const QString& taxId, const QString& inno)
{
    return uR"({"header":{"taxid":")"_s + taxId + uR"(","indatim":)"_s + QString::number(kInvoiceTime) +
           uR"(,"indati2m":null,"inty":1,"inno":")"_s + inno +
           uR"(","inp":1,"ins":1,"tins":"14000000000","tob":2,"tprdis":1000,"tvam":90,"tbill":1090,"setm":1},)"
           uR"("body":[{"sstid":"2720000114542","sstt":"کالای آزمایشی","am":1.50,"mu":"164","fee":1000,)"
           uR"("prdis":1000,"dis":0,"adis":1000,"vra":9,"vam":90,"tsstam":1090}],"payments":[],"extension":null})"_s;
}

} // namespace

// Forward-declared so MakePacket can take the test object by reference before its class is
// defined.
class TestFakeAuthority;
using MakePacket = std::function<Packet(TestFakeAuthority&)>;
// Registers the function type with the meta-type system, which QTest::addColumn and QFETCH need in
// order to carry it as row data.
Q_DECLARE_METATYPE(MakePacket)

class TestFakeAuthority : public QObject {
    Q_OBJECT
    FakeAuthorityProcess authority;
    // The record cases point this at their own instance for their token requests, then set it back
    // to the shared one. newPacket uses the shared instance's keys directly, whatever this points
    // at.
    FakeAuthorityProcess* target = &authority; // the instance that post() talks to
    // taxpayer is trusted for kFiscal and other for kOther. other also serves as the wrong key for
    // kFiscal in requestChecks and as the second key in recordKeepsEveryKey.
    exchange::RsaKeyPair taxpayer, other;
    // Issued once in initTestCase and reused by the later cases on the shared instance.
    QString token, otherToken;

    // Looks up the endpoint's path and appends it to the target's production base; an unknown name
    // adds an empty path, as QHash::value returns an empty string. Each call uses a fresh
    // QNetworkAccessManager, so no connection state carries over between requests. It passes the
    // target's CA file for TLS and waits up to 20 seconds for a reply.
    ApiAnswer post(const QString& endpoint, const QByteArray& body, const QString& ts, const QString& bearer,
                   const QString& accept = u"application/json"_s)
    {
        // Only GET_ECONOMIC_CODE_INFORMATION lies under tsp rather than self-tsp.
        static const QHash<QString, QString> paths{
            {u"GET_SERVER_INFORMATION"_s, u"req/api/self-tsp/sync/GET_SERVER_INFORMATION"_s},
            {u"GET_TOKEN"_s, u"req/api/self-tsp/sync/GET_TOKEN"_s},
            {u"normal-enqueue"_s, u"req/api/self-tsp/async/normal-enqueue"_s},
            {u"INQUIRY_BY_REFERENCE_NUMBER"_s, u"req/api/self-tsp/sync/INQUIRY_BY_REFERENCE_NUMBER"_s},
            {u"INQUIRY_BY_UID"_s, u"req/api/self-tsp/sync/INQUIRY_BY_UID"_s},
            {u"GET_ECONOMIC_CODE_INFORMATION"_s, u"req/api/tsp/sync/GET_ECONOMIC_CODE_INFORMATION"_s}};
        ApiRequest r;
        r.url = target->productionBase() + paths.value(endpoint);
        r.body = body;
        r.accept = accept;
        r.timestamp = ts;
        r.bearer = bearer;
        r.readTimeoutMs = 20000;
        QNetworkAccessManager client;
        return postRequest(client, r, target->caFile(), nullptr);
    }

    // Requests a token for fiscalId, signed with key. The signed text puts the id first, then
    // empty fields for the unused values, then GET_TOKEN, the time stamp, retry false and the time
    // stamp again. The body's own fiscalId stays empty while data.username carries the id. Returns
    // result.data.token, which is empty for any refused request, and reports the HTTP status
    // through status when one is given.
    QString getToken(const QString& fiscalId, const exchange::RsaKeyPair& key, int* status = nullptr)
    {
        const QString ts = now();
        const QString sig = sign(fiscalId + u"#########GET_TOKEN#"_s + ts + u"#false###"_s + ts + u"##"_s, key);
        const QByteArray body = (uR"({"time":1,"packet":{"uid":null,"packetType":"GET_TOKEN","retry":false,"data":{"username":")"_s +
                                 fiscalId + uR"("},"encryptionKeyId":"","symmetricKey":"","iv":"","fiscalId":"","dataSignature":""},"signature":")"_s +
                                 sig + uR"("})"_s)
                                    .toUtf8();
        // A token request carries no bearer.
        const ApiAnswer a = post(u"GET_TOKEN"_s, body, ts, {});
        if (status)
            *status = a.status;
        return json(a.body).value(u"result"_s).toObject().value(u"data"_s).toObject().value(u"token"_s).toString();
    }

    // A well-formed packet of a new invoice of kFiscal; `document` replaces the compact text
    // that is encrypted, `xor` false skips the XOR.
    Packet newPacket(const QString& document = {}, bool xorPayload = true)
    {
        // Serial 0x1A goes into the tax id, and the same serial in hex, "1A", goes into inno,
        // because the authority takes the serial from inno.
        const QString taxId = exchange::getTaxId_2(kFiscal, kInvoiceTime, 0x1A);
        const QString doc = document.isEmpty() ? invoiceDocument(taxId, u"1A"_s) : document;
        // Both random strings are alphanumeric, so their Latin-1 bytes serve directly as 32 bytes
        // of key and 16 bytes of nonce.
        const QByteArray key = exchange::GenerateRandomString(32, exchange::alphanumerics()).valueOrThrow().toLatin1();
        const QByteArray nonce = exchange::GenerateRandomString(16, exchange::alphanumerics()).valueOrThrow().toLatin1();
        const QByteArray plain = doc.toUtf8();
        // The document is XORed with the key before encryption. With xorPayload false the plain
        // bytes are encrypted instead, and the substitute refuses them with the xor check.
        const QByteArray xored = xorPayload ? exchange::myxor2(plain, key) : plain;
        Packet p;
        p.data = exchange::aesgcmencrypt(xored, key, nonce).valueOrThrow();
        // The nonce goes out as lower-case hex from QByteArray::toHex; the "nonce" row changes
        // this to upper case.
        p.iv = QString::fromLatin1(nonce.toHex());
        // The value wrapped is the key's 64-character hex text, not its 32 raw bytes. The "raw key
        // wrapped" row wraps raw characters instead and is refused.
        p.symmetricKey = exchange::rsa_encrypt_oaep(key.toHex(), authority.authorityPublicPem()).valueOrThrow();
        p.encryptionKeyId = authority.keyId();
        p.fiscalId = kFiscal;
        p.uid = exchange::gen_UID();
        // The data signature covers the normalised text of the very document that is encrypted. A
        // case that passes its own document therefore still gets a matching signature and shows
        // only the problem it targets.
        const QString normal = exchange::normalisedText(doc).valueOrThrow();
        p.dataSignature = sign(normal, taxpayer);
        return p;
    }

    // The default ts is evaluated at each call. The token signed into the text is the bearer that
    // is sent, so a request with otherToken is signed consistently and can only be refused because
    // of whose token it is.
    ApiAnswer enqueue(const Packet& p, const QString& bearer, const QString& ts = now())
    {
        const QString signature = p.signature.isEmpty() ? sign(packetSignedText(bearer, p, ts), taxpayer) : p.signature;
        const QJsonObject packet{{u"uid"_s, p.uid},
                                 {u"packetType"_s, u"INVOICE.V01"_s},
                                 {u"retry"_s, false},
                                 {u"data"_s, p.data},
                                 {u"encryptionKeyId"_s, p.encryptionKeyId},
                                 {u"symmetricKey"_s, p.symmetricKey},
                                 {u"iv"_s, p.iv},
                                 {u"fiscalId"_s, p.fiscalId},
                                 {u"dataSignature"_s, p.dataSignature}};
        // The request signature sits beside the packets array, which holds one packet per request
        // here.
        const QJsonObject body{{u"packets"_s, QJsonArray{packet}}, {u"signature"_s, signature}};
        return post(u"normal-enqueue"_s, QJsonDocument(body).toJson(QJsonDocument::Compact), ts, bearer);
    }

    // Asks for the invoices with reference number ref, using the shared token. The signed text is
    // the token, the reference, empty fields, kFiscal, and then INQUIRY_BY_REFERENCE_NUMBER
    // between the two time stamps. Returns result.data, which is an empty array when the request
    // is refused or nothing is found.
    QJsonArray inquiryByReference(const QString& ref, int* status = nullptr)
    {
        const QString ts = now();
        const QString sig = sign(token + u'#' + ref + u"#####"_s + kFiscal + u"###INQUIRY_BY_REFERENCE_NUMBER#"_s + ts +
                                     u"#####"_s + ts + u"##"_s,
                                 taxpayer);
        // uid and retry are sent as JSON null rather than left out.
        const QJsonObject packet{{u"uid"_s, QJsonValue()},
                                 {u"packetType"_s, u"INQUIRY_BY_REFERENCE_NUMBER"_s},
                                 {u"retry"_s, QJsonValue()},
                                 {u"data"_s, QJsonObject{{u"referenceNumber"_s, QJsonArray{ref}}}},
                                 {u"fiscalId"_s, kFiscal}};
        // This body is indented JSON, unlike enqueue's compact one, and the substitute accepts it.
        // The compact check concerns the encrypted document, not the request body.
        const ApiAnswer a = post(u"INQUIRY_BY_REFERENCE_NUMBER"_s,
                                 QJsonDocument(QJsonObject{{u"packet"_s, packet}, {u"signature"_s, sig}}).toJson(), ts,
                                 token);
        if (status)
            *status = a.status;
        return json(a.body).value(u"result"_s).toObject().value(u"data"_s).toArray();
    }

private slots:
    // Starts the shared instance and makes two 2048-bit key pairs. It trusts each fiscal id with
    // its own pair and gets a token for each, which the later cases rely on.
    void initTestCase()
    {
        const QString started = authority.start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
        taxpayer = exchange::generateRsaKeyPair(2048).valueOrThrow();
        other = exchange::generateRsaKeyPair(2048).valueOrThrow();
        authority.trust(kFiscal, taxpayer.publicPem);
        authority.trust(kOther, other.publicPem);
        token = getToken(kFiscal, taxpayer);
        otherToken = getToken(kOther, other);
        QVERIFY(!token.isEmpty() && !otherToken.isEmpty());
    }
    // Clears scripted faults before each case, so one left by scriptedFaults cannot answer a later
    // case's request.
    void init()
    {
        QVERIFY(authority.clearFaults().isEmpty());
    }

    // A packet as the program makes it is accepted, and both inquiries find it.
    void acceptedInvoiceIsInquired()
    {
        const Packet p = newPacket();
        const ApiAnswer a = enqueue(p, token);
        QCOMPARE(a.status, 200);
        // The enqueue answer's result holds one entry per packet. This packet's entry carries the
        // reference number and echoes the uid.
        const QJsonObject result = json(a.body).value(u"result"_s).toArray().at(0).toObject();
        const QString ref = result.value(u"referenceNumber"_s).toString();
        QVERIFY(!ref.isEmpty());
        QCOMPARE(result.value(u"uid"_s).toString(), p.uid);
        // The journal's last line is this request. It holds the decrypted document and shows the
        // Authorization header masked.
        const QJsonObject line = authority.journal().last();
        QCOMPARE(line.value(u"referenceNumber"_s).toString(), ref);
        QVERIFY(line.value(u"document"_s).toString().contains(u"کالای آزمایشی"_s));
        QCOMPARE(line.value(u"headers"_s).toObject().value(u"Authorization"_s).toString(), u"Bearer ***"_s);

        const QJsonArray found = inquiryByReference(ref);
        QCOMPARE(found.size(), 1);
        const QJsonObject item = found.at(0).toObject();
        QCOMPARE(item.value(u"status"_s).toString(), u"SUCCESS"_s);
        QCOMPARE(item.value(u"uid"_s).toString(), p.uid);
        QCOMPARE(item.value(u"fiscalId"_s).toString(), kFiscal);
        QVERIFY(item.value(u"data"_s).toObject().value(u"success"_s).toBool());

        // By unique id, with the signed text of that inquiry.
        const QString ts = now();
        // This inquiry's signed text starts with the token, kFiscal and the uid, and repeats
        // kFiscal before INQUIRY_BY_UID. The packet itself has no uid or retry keys.
        const QString sig = sign(token + u'#' + kFiscal + u'#' + p.uid + u"#####"_s + kFiscal +
                                     u"###INQUIRY_BY_UID#"_s + ts + u"#####"_s + ts + u"##"_s,
                                 taxpayer);
        const QJsonObject packet{{u"packetType"_s, u"INQUIRY_BY_UID"_s},
                                 {u"data"_s, QJsonArray{QJsonObject{{u"uid"_s, p.uid}, {u"fiscalId"_s, kFiscal}}}},
                                 {u"fiscalId"_s, kFiscal}};
        const ApiAnswer byUid = post(u"INQUIRY_BY_UID"_s,
                                     QJsonDocument(QJsonObject{{u"packet"_s, packet}, {u"signature"_s, sig}}).toJson(),
                                     ts, token);
        QCOMPARE(byUid.status, 200);
        // clang-format off
        QCOMPARE(json(byUid.body).value(u"result"_s).toObject().value(u"data"_s).toArray().at(0).toObject().value(
                     u"referenceNumber"_s).toString(),
                 ref);
        // clang-format on

        // A later outcome is what the next inquiry reports; an unknown number finds nothing.
        QVERIFY(authority
                    .command({{u"cmd"_s, u"set_outcome"_s},
                              {u"referenceNumber"_s, ref},
                              {u"status"_s, u"FAILED"_s},
                              {u"error"_s, QJsonArray{QJsonObject{{u"code"_s, u"0100"_s},
                                                                  {u"message"_s, u"شناسه کالا معتبر نیست"_s},
                                                                  {u"errorType"_s, u"ERROR"_s}}}}})
                    .isEmpty());
        // set_outcome replaced the stored status, so the same inquiry now reports FAILED with the
        // error list given to the command.
        const QJsonObject failed = inquiryByReference(ref).at(0).toObject();
        QCOMPARE(failed.value(u"status"_s).toString(), u"FAILED"_s);
        QCOMPARE(failed.value(u"data"_s).toObject().value(u"error"_s).toArray().at(0).toObject().value(u"message"_s),
                 u"شناسه کالا معتبر نیست"_s);
        int status = 0;
        // A reference that was never issued gives an empty data array with status 200, not an
        // error status.
        QVERIFY(inquiryByReference(u"00000000-0000-0000-0000-000000000000"_s, &status).isEmpty());
        QCOMPARE(status, 200);
    }

    // A serial longer than the tax id's ten digits: the check digit covers the whole serial,
    // which the authority takes from the document's inno.
    void longSerialTaxId()
    {
        // Serial 0xFFFFFFFFFFF has eleven hex digits, but the tax id's ten characters from index
        // 11 are all F, so it holds only ten of them. inno carries all eleven, and the packet
        // passes only if the check digit is computed over the whole serial.
        const QString taxId = exchange::getTaxId_2(kFiscal, kInvoiceTime, 0xFFFFFFFFFFF);
        QCOMPARE(taxId.mid(11, 10), u"FFFFFFFFFF"_s);
        const ApiAnswer a = enqueue(newPacket(invoiceDocument(taxId, u"FFFFFFFFFFF"_s)), token);
        // On refusal the answer body, which names the failed check, is printed.
        QVERIFY2(a.status == 200, a.body.constData());
    }

    // Each fault of a packet is refused with 4xx and a body that names the failed check.
    void packetChecks_data()
    {
        // Each row holds a function rather than a packet, so the packet is built only when its row
        // runs, with a fresh uid, key and nonce. Each function changes exactly one value of an
        // otherwise well-formed packet.
        QTest::addColumn<MakePacket>("make");
        QTest::addColumn<QString>("check");
        using Make = MakePacket;
        // Captured by value by the rows that build their own document.
        const QString taxId = exchange::getTaxId_2(kFiscal, kInvoiceTime, 0x1A);
        QTest::newRow("key id") << Make([](TestFakeAuthority& t) {
            Packet p = t.newPacket();
            p.encryptionKeyId = u"another-key"_s;
            return p;
        }) << u"encryptionKeyId"_s;
        QTest::newRow("no wrapped key") << Make([](TestFakeAuthority& t) {
            Packet p = t.newPacket();
            p.symmetricKey.clear();
            return p;
        }) << u"symmetricKey"_s;
        QTest::newRow("raw key wrapped") << Make([](TestFakeAuthority& t) {
            Packet p = t.newPacket();
            // Exactly 32 raw characters are wrapped instead of the 64-character hex text that
            // newPacket wraps.
            p.symmetricKey = exchange::rsa_encrypt_oaep("0123456789abcdefghijABCDEFGHIJ01", t.authority.authorityPublicPem())
                                 .valueOrThrow();
            return p;
        }) << u"symmetricKey"_s;
        QTest::newRow("nonce") << Make([](TestFakeAuthority& t) {
            Packet p = t.newPacket();
            // Upper-case hex; a first byte of "4a" ('J') makes sure the nonce has a hex letter.
            p.iv = (u"4a"_s + p.iv.mid(2)).toUpper();
            return p;
        }) << u"iv"_s;
        QTest::newRow("tampered payload") << Make([](TestFakeAuthority& t) {
            Packet p = t.newPacket();
            // Flipping the lowest bit of byte 5 keeps the data valid base64 of the same length.
            // Only the authentication tag check can catch the change.
            QByteArray bytes = QByteArray::fromBase64(p.data.toLatin1());
            bytes[5] = char(bytes[5] ^ 1);
            p.data = QString::fromLatin1(bytes.toBase64());
            return p;
        }) << u"tag"_s;
        QTest::newRow("no xor") << Make([](TestFakeAuthority& t) { return t.newPacket({}, false); }) << u"xor"_s;
        QTest::newRow("indented document") << Make([taxId](TestFakeAuthority& t) {
            // Every `,"` becomes `, "`, adding a blank after each comma before a key. The data
            // signature is still made over the normalised text, so compactness is the only thing
            // wrong.
            return t.newPacket(invoiceDocument(taxId, u"1A"_s).replace(u",\""_s, u", \""_s));
        }) << u"compact"_s;
        QTest::newRow("check digit") << Make([taxId](TestFakeAuthority& t) {
            QString wrong = taxId;
            // Moves the last digit to the next one, wrapping 9 to 0; a last digit of 3 becomes 4.
            // The result no longer matches the check digit.
            wrong.back() = QChar(u'0' + (wrong.back().digitValue() + 1) % 10);
            return t.newPacket(invoiceDocument(wrong, u"1A"_s));
        }) << u"taxid"_s;
        QTest::newRow("tax id of another fiscal id") << Make([](TestFakeAuthority& t) {
            // A valid tax id, but one made for kOther, inside a packet whose fiscalId is kFiscal.
            return t.newPacket(invoiceDocument(exchange::getTaxId_2(kOther, kInvoiceTime, 0x1A), u"1A"_s));
        }) << u"taxid"_s;
        QTest::newRow("unique id") << Make([](TestFakeAuthority& t) {
            Packet p = t.newPacket();
            // "12345" is not in the form that gen_UID makes.
            p.uid = u"12345"_s;
            return p;
        }) << u"uid"_s;
        QTest::newRow("invoice signature") << Make([](TestFakeAuthority& t) {
            Packet p = t.newPacket();
            // Right key, wrong text: the signature is a valid RSA signature, but not over the
            // invoice's normalised text.
            p.dataSignature = sign(u"another text"_s, t.taxpayer);
            return p;
        }) << u"dataSignature"_s;
        QTest::newRow("request signature") << Make([](TestFakeAuthority& t) {
            Packet p = t.newPacket();
            // A non-empty signature is sent as it is, in place of the one enqueue would make over
            // the packet.
            p.signature = sign(u"another text"_s, t.taxpayer);
            return p;
        }) << u"signature"_s;
    }
    // Only the status class is checked, so any 4xx passes. The check name must agree in the answer
    // body and in the journal's last line.
    void packetChecks()
    {
        QFETCH(MakePacket, make);
        QFETCH(QString, check);
        const ApiAnswer a = enqueue(make(*this), token);
        QCOMPARE(a.status / 100, 4);
        QCOMPARE(json(a.body).value(u"check"_s).toString(), check);
        QCOMPARE(authority.journal().last().value(u"check"_s).toString(), check);
    }

    // What the request carries besides the packet: its token, time stamp and unique id.
    void requestChecks()
    {
        const Packet p = newPacket();
        // The same packet, uid included, is sent twice. The first is accepted and the second is
        // refused with the uid check.
        QCOMPARE(enqueue(p, token).status, 200);
        ApiAnswer a = enqueue(p, token);
        QCOMPARE(json(a.body).value(u"check"_s).toString(), u"uid"_s); // a unique id is used once

        // otherToken belongs to kOther while the packet is kFiscal's. The request is refused with
        // 401 and the token check even though its signature matches.
        a = enqueue(newPacket(), otherToken);
        QCOMPARE(a.status, 401);
        QCOMPARE(json(a.body).value(u"check"_s).toString(), u"token"_s);

        // A token the instance never issued also gets 401.
        a = enqueue(newPacket(), u"made-up"_s);
        QCOMPARE(a.status, 401);

        // An hour-old time stamp is refused with the timestamp check, even though the signature is
        // made over that same stale value.
        const QString stale = QString::number(QDateTime::currentMSecsSinceEpoch() - 3600 * 1000);
        a = enqueue(newPacket(), token, stale);
        QCOMPARE(json(a.body).value(u"check"_s).toString(), u"timestamp"_s);

        int status = 0;
        // A fiscal id with no trusted key gets 403. A known id signed with the wrong key gets 400,
        // and so does a path-like id. Each of these leaves the token empty.
        QVERIFY(getToken(u"UNKNOWN1"_s, taxpayer, &status).isEmpty());
        QCOMPARE(status, 403);
        QVERIFY(getToken(kFiscal, other, &status).isEmpty()); // signed with another taxpayer's key
        QCOMPARE(status, 400);
        QVERIFY(getToken(u"../etc"_s, taxpayer, &status).isEmpty()); // never names a file outside the folder
        QCOMPARE(status, 400);
    }

    void economicCode()
    {
        // The economic code inquiry carries no signature and no packet fields beyond its type and
        // the code.
        const auto body = [](const QString& code) {
            return (uR"({"time":1,"packet":{"packetType":"GET_ECONOMIC_CODE_INFORMATION","data":{"economicCode":")"_s +
                    code + uR"("}}})"_s)
                .toUtf8();
        };
        ApiAnswer a = post(u"GET_ECONOMIC_CODE_INFORMATION"_s, body(u"14003778990"_s), {}, {}, u"*/*"_s);
        QCOMPARE(a.status, 200);
        QCOMPARE(json(a.body).value(u"result"_s).toObject().value(u"data"_s).toObject().value(u"taxpayerType"_s),
                 u"حقوقی"_s);
        // A three-digit code is refused with the economicCode check.
        a = post(u"GET_ECONOMIC_CODE_INFORMATION"_s, body(u"123"_s), {}, {}, u"*/*"_s);
        QCOMPARE(json(a.body).value(u"check"_s).toString(), u"economicCode"_s);
        a = post(u"GET_ECONOMIC_CODE_INFORMATION"_s, body(u"14003778990"_s), {}, token, u"*/*"_s);
        QCOMPARE(json(a.body).value(u"check"_s).toString(), u"authorization"_s); // no token where none belongs
    }

    // A scripted fault applies as often as it says, then the real answer comes back.
    void scriptedFaults()
    {
        // Scripts two 502 answers for GET_SERVER_INFORMATION, after which the real answer comes
        // back. The real answer's first public key carries the instance's key id and the body of
        // its public PEM.
        const QByteArray body = R"({"packet":{"packetType":"GET_SERVER_INFORMATION"}})";
        QVERIFY(authority.fault({{u"path"_s, u"GET_SERVER_INFORMATION"_s}, {u"status"_s, 502}, {u"times"_s, 2}})
                    .isEmpty());
        QCOMPARE(post(u"GET_SERVER_INFORMATION"_s, body, {}, {}, {}).status, 502);
        QCOMPARE(post(u"GET_SERVER_INFORMATION"_s, body, {}, {}, {}).status, 502);
        const ApiAnswer real = post(u"GET_SERVER_INFORMATION"_s, body, {}, {}, {});
        QCOMPARE(real.status, 200);
        const QJsonObject key =
            json(real.body).value(u"result"_s).toObject().value(u"data"_s).toObject().value(u"publicKeys"_s).toArray().at(0).toObject();
        QCOMPARE(key.value(u"id"_s).toString(), authority.keyId());
        QCOMPARE(key.value(u"key"_s).toString(), exchange::publicKeyPemBody(authority.authorityPublicPem()));

        QVERIFY(!authority.fault({{u"path"_s, u"GET_TOKEN"_s}, {u"status"_s, 42}}).isEmpty()); // refused
        // An unknown command returns an error text rather than being ignored.
        QVERIFY(!authority.command({{u"cmd"_s, u"no-such-command"_s}}).isEmpty());
    }

    // With TAX_AUTHORITY_RECORD set, an instance keeps its journal, keys and issued tokens in a
    // new subfolder.
    void recordFolder()
    {
        // A separate instance with its own record folder. target points at it only for the two
        // token requests.
        QTemporaryDir record;
        FakeAuthorityProcess recorded;
        const QString started = startRecording(recorded, record, u"recorded"_s);
        QVERIFY2(started.isEmpty(), qPrintable(started));
        recorded.trust(kFiscal, taxpayer.publicPem);
        target = &recorded;
        const QString recordedToken = getToken(kFiscal, taxpayer);
        // Two tokens for the same id must differ, so each request issues a new one.
        const QString secondToken = getToken(kFiscal, taxpayer);
        target = &authority;
        QVERIFY(!recordedToken.isEmpty());
        QVERIFY(!secondToken.isEmpty() && secondToken != recordedToken);
        // The instance is stopped before its record is read.
        recorded.stop();

        // The record holds exactly one subfolder, whose name starts with the instance's name and a
        // dash.
        const QStringList folders = QDir(record.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(folders.size(), 1);
        QVERIFY(folders.first().startsWith(u"recorded-"_s));
        const QDir dir(record.filePath(folders.first()));
        for (const QString& f : {u"journal.jsonl"_s, u"authority_private.pem"_s, u"authority_public.pem"_s,
                                 u"tls_ca.pem"_s, u"taxpayer_keys/A1B2C3.pem"_s})
            QVERIFY2(dir.exists(f), qPrintable(f));
        QFile journal(dir.filePath(u"journal.jsonl"_s));
        QVERIFY(journal.open(QIODevice::ReadOnly));
        const QByteArray lines = journal.readAll();
        QVERIFY(lines.contains("GET_TOKEN"));
        // The GET_TOKEN requests appear in the journal, but the issued token's text does not.
        QVERIFY(!lines.contains(recordedToken.toUtf8())); // the journal names tokens, never holds them

        // The tokens are kept apart, by the numbers the journal names them with.
        QFile tokens(dir.filePath(u"tokens.json"_s));
        QVERIFY(tokens.open(QIODevice::ReadOnly));
        // tokens.json must not be readable by group or others.
        QCOMPARE(tokens.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
        const QJsonObject issued = json(tokens.readAll());
        QCOMPARE(issued.size(), 2);
        QStringList numbers;
        // Each GET_TOKEN line gives its token a number. Read as an int and turned back into text,
        // it is the key under which tokens.json holds that token, and the lines come in the order
        // the tokens were issued.
        for (const QByteArray& line : lines.split('\n'))
            if (line.contains("GET_TOKEN"))
                numbers << QString::number(json(line).value(u"token"_s).toInt());
        QCOMPARE(numbers.size(), 2);
        QCOMPARE(issued.value(numbers[0]).toString(), recordedToken);
        QCOMPARE(issued.value(numbers[1]).toString(), secondToken);
    }

    // A taxpayer whose key changes twice: the record keeps the replaced keys in the order they
    // were replaced, beside the current one, so every recorded request can still be checked.
    void recordKeepsEveryKey()
    {
        // The same fiscal id is trusted with three keys in turn, and each key is used twice to get
        // a token.
        QTemporaryDir record;
        FakeAuthorityProcess recorded;
        const QString started = startRecording(recorded, record, u"rekeyed"_s);
        QVERIFY2(started.isEmpty(), qPrintable(started));
        const exchange::RsaKeyPair third = exchange::generateRsaKeyPair(2048).valueOrThrow();
        target = &recorded;
        // taxpayer first, then other, then third.
        const exchange::RsaKeyPair* inTurn[] = {&taxpayer, &other, &third};
        for (const exchange::RsaKeyPair* key : inTurn) {
            recorded.trust(kFiscal, key->publicPem);
            QVERIFY(!getToken(kFiscal, *key).isEmpty());
            QVERIFY(!getToken(kFiscal, *key).isEmpty()); // the same key again is kept once
        }
        target = &authority;
        recorded.stop();

        const QStringList folders = QDir(record.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(folders.size(), 1);
        const QDir keys(record.filePath(folders.first() + u"/taxpayer_keys"_s));
        // Sorted by name, the replaced keys come first: "A1B2C3.1.pem" then "A1B2C3.2.pem", since
        // '1' and '2' sort before 'p'. The current key "A1B2C3.pem" comes last, and using a key
        // twice adds no file.
        QCOMPARE(keys.entryList(QDir::Files, QDir::Name),
                 QStringList({u"A1B2C3.1.pem"_s, u"A1B2C3.2.pem"_s, u"A1B2C3.pem"_s}));
        // A file that cannot be read gives an empty array, which fails the comparison.
        auto kept = [&](const QString& name) {
            QFile f(keys.filePath(name));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        // Number 1 holds the first replaced key, taxpayer, and number 2 holds other; the
        // unnumbered file holds the current key, third.
        QCOMPARE(kept(u"A1B2C3.1.pem"_s), taxpayer.publicPem);
        QCOMPARE(kept(u"A1B2C3.2.pem"_s), other.publicPem);
        QCOMPARE(kept(u"A1B2C3.pem"_s), third.publicPem);
    }
};

TAVRIX_TEST_MAIN(TestFakeAuthority)
#include "test_fake_authority.moc"
