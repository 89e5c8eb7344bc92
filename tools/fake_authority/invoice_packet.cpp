/*
 * Opens an invoice packet the way the authority would, stopping at the first check it breaks.
 * openInvoicePacket walks a fixed order: key id, wrapped key, nonce, Base64 payload, AES-GCM tag,
 * XOR with the key, UTF-8, JSON, compact form, document shape, tax id, uid and signature. Each
 * failure is thrown through failCheck with the name of its check, so the caller learns which step
 * broke. checkTaxId and the helpers above it do the format and check-digit tests. The document,
 * tax id and uid are returned only when every step passes.
 */
#include "tools/fake_authority/invoice_packet.h"

#include "foundation/core/text_rules.h"
#include "tax_exchange/core/normaliser.h"
#include "tax_exchange/core/payload_crypto.h"
#include "tax_exchange/core/rsa_sign.h"
#include "tax_exchange/core/tax_id.h"
#include "tools/fake_authority/authority_keys.h"
#include "tools/fake_authority/check_failed.h"
#include "tools/fake_authority/json_build.h"

#include <QRegularExpression>
#include <QStringDecoder>

using namespace Qt::StringLiterals;
using exchange::JsonValue;

namespace {

bool isAlphanumericAscii(QByteArrayView bytes)
{
    // Only the 62 ASCII letters and digits pass; an empty view passes too.
    for (const char c : bytes)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

bool isLowerHex(const QString& s)
{
    // The pattern is anchored, so one upper-case or other character anywhere fails. The empty
    // string matches, so callers check the length as well.
    static const QRegularExpression re(u"^[0-9a-f]*$"_s);
    return re.match(s).hasMatch();
}

QByteArray base64Strict(const QString& text, const QString& check)
{
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // With AbortOnBase64DecodingErrors, any character outside the standard alphabet fails. Empty
    // text is rejected separately, because it decodes to an empty array without an error.
    if (!decoded || text.isEmpty())
        failCheck(check, u"\""_s + check + u"\" is not standard Base64"_s);
    return *decoded;
}

QString utf8Strict(QByteArrayView bytes, const QString& check)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = decoder(bytes);
    // hasError catches any invalid byte sequence, so the text is never silently repaired with
    // replacement characters.
    if (decoder.hasError())
        failCheck(check, u"the decrypted document is not UTF-8 text"_s);
    return s;
}

// The day or serial candidates of one part of the tax id: the value of its hexadecimal digits,
// and the full value the document gives when its last digits are these (the tax id keeps only
// the last digits of a long serial, while its check digit covers all of them).
QList<qint64> candidates(const QString& hexPart, std::optional<qint64> fromDocument)
{
    // The document value is added as a second candidate only when it is non-negative, differs from
    // the tax id's value, and its hexadecimal form, padded to 16 digits, ends in the same digits.
    // Example: a serial part "0000000001" and a document serial of 0x10000000001 (1099511627777)
    // yield the candidates 1 and 1099511627777.
    QList<qint64> out{hexPart.toLongLong(nullptr, 16)};
    if (fromDocument && *fromDocument >= 0) {
        const QString full = QString::number(*fromDocument, 16).toUpper().rightJustified(16, u'0');
        if (full.right(hexPart.size()) == hexPart && *fromDocument != out.first())
            out.append(*fromDocument);
    }
    return out;
}

} // namespace

bool isGuidText(const QString& uid)
{
    static const QRegularExpression re(
        u"^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"_s);
    return re.match(uid).hasMatch();
}

void checkTaxId(const QString& taxId, const QString& fiscalId, const JsonValue& header)
{
    static const QRegularExpression hex(u"^[0-9A-F]+$"_s);
    const qsizetype n = fiscalId.size();
    // The tax id is the fiscal id followed by 16 characters: 5 for the day, 10 for the serial and
    // 1 check digit.
    if (taxId.size() != n + 16 || !taxId.startsWith(fiscalId))
        failCheck(u"taxid"_s, u"the tax id does not start with the fiscal id "_s + fiscalId +
                                  u" or is not "_s + QString::number(n + 16) + u" characters long"_s);
    const QString dayPart = taxId.mid(n, 5), serialPart = taxId.mid(n + 5, 10);
    const QChar check = taxId.back();
    // The pattern allows upper case only, so lower-case hexadecimal fails here.
    if (!hex.match(dayPart).hasMatch() || !hex.match(serialPart).hasMatch() || !check.isDigit())
        failCheck(u"taxid"_s, u"the day and serial parts of the tax id are not upper-case hexadecimal"_s);

    std::optional<qint64> docDay, docSerial;
    if (const JsonValue* t = header.member(u"indatim"); t && t->isNumber())
        docDay = t->text().toLongLong() / 86400000;
    if (const auto serial = exchange::invoiceSerialFromInno(text::trim(jb::textOf(header.member(u"inno")))))
        docSerial = serial.value();

    QString fidDigits;
    // Each ASCII digit of the fiscal id stays as it is; any other character becomes its code point
    // in decimal, so 'A' becomes "65".
    for (const QChar c : fiscalId)
        fidDigits += c.isDigit() && c.unicode() < 128 ? QString(c) : QString::number(c.unicode());
    // Up to four combinations are tried, with the day and the serial each taken from the tax id or
    // from the document; any one whose check digit matches is enough.
    for (const qint64 day : candidates(dayPart, docDay))
        for (const qint64 serial : candidates(serialPart, docSerial)) {
            // The check text is the fiscal id's digits, then the day padded to 6 and the serial
            // padded to 12 decimal digits.
            const QString checkText = fidDigits + QString::number(day).rightJustified(6, u'0') +
                                      QString::number(serial).rightJustified(12, u'0');
            if (exchange::genCheckDigit(checkText) == check)
                return;
        }
    failCheck(u"taxid"_s, u"the check digit of the tax id "_s + taxId + u" is wrong"_s);
}

OpenedInvoice openInvoicePacket(const JsonValue& packet, const AuthorityKeys& keys, const QByteArray& taxpayerPublicPem)
{
    const QString fiscalId = text::trim(jb::textOf(packet.member(u"fiscalId")));
    // Each failCheck throws, so every later step can rely on the earlier checks having passed.
    if (jb::textOf(packet.member(u"encryptionKeyId")) != keys.keyId)
        failCheck(u"encryptionKeyId"_s, u"the packet names another key than the authority's ("_s + keys.keyId + u')');

    // The wrapped key: RSA-OAEP of the 64 lower-case hexadecimal characters of a 32-letter key.
    const QString wrapped = jb::textOf(packet.member(u"symmetricKey"));
    if (wrapped.isEmpty())
        failCheck(u"symmetricKey"_s, u"the packet carries no wrapped key"_s);
    auto keyHex = exchange::rsa_decrypt_oaep(wrapped, keys.privatePem.view());
    if (!keyHex)
        failCheck(u"symmetricKey"_s, u"the wrapped key cannot be unwrapped: "_s + keyHex.error());
    const QString keyHexText = QString::fromLatin1(keyHex.value().view());
    // The 64 hexadecimal characters decode to 32 bytes, which must themselves be ASCII letters and
    // digits.
    if (keyHexText.size() != 64 || !isLowerHex(keyHexText))
        failCheck(u"symmetricKey"_s, u"the unwrapped key is not 64 lower-case hexadecimal characters"_s);
    exchange::SecretBytes key = exchange::SecretBytes::copyOf(QByteArray::fromHex(keyHexText.toLatin1()));
    if (!isAlphanumericAscii(key.view()))
        failCheck(u"symmetricKey"_s, u"the key is not 32 ASCII letters and digits"_s);

    const QString ivText = jb::textOf(packet.member(u"iv"));
    const QByteArray nonce = QByteArray::fromHex(ivText.toLatin1());
    // The 32 hexadecimal characters give the 16-byte nonce, which must also be ASCII letters and
    // digits.
    if (ivText.size() != 32 || !isLowerHex(ivText) || !isAlphanumericAscii(nonce))
        failCheck(u"iv"_s, u"the nonce is not 32 lower-case hexadecimal characters of 16 letters and digits"_s);

    const QByteArray sealed = base64Strict(jb::textOf(packet.member(u"data")), u"data"_s);
    // The sealed data must hold at least one byte beyond the 16-byte tag.
    if (sealed.size() < 17)
        failCheck(u"data"_s, u"the payload is shorter than its tag"_s);
    auto xored = exchange::aes256GcmOpen(key.view(), nonce, sealed);
    if (!xored)
        failCheck(u"tag"_s, u"the payload does not decrypt under the key and nonce (tag mismatch)"_s);

    // Undoing the XOR: the document was the longer string unless it was shorter than the key.
    const QByteArray plain = exchange::myxor2(xored.value().view(), key.view());
    const QString document = utf8Strict(plain, u"xor"_s);
    auto parsed = JsonValue::parse(document);
    if (!parsed)
        failCheck(u"xor"_s, u"the payload XORed with the key is not a JSON document: "_s + parsed.error());
    // Re-serialising the parsed document must give back the exact text, so any text that does not
    // round-trip, such as one with added whitespace, fails the compact check.
    if (parsed.value().toCompact() != document)
        failCheck(u"compact"_s, u"the document is not in compact form (members in order, no whitespace)"_s);

    const JsonValue& doc = parsed.value();
    const JsonValue* header = doc.member(u"header");
    const JsonValue* body = doc.member(u"body");
    const JsonValue* payments = doc.member(u"payments");
    // extension only needs to be present; its kind is not checked.
    if (!header || !header->isObject() || !body || !body->isArray() || !payments || !payments->isArray() ||
        !doc.member(u"extension"))
        failCheck(u"document"_s, u"the document needs a header object, body and payments arrays and extension"_s);
    const QString taxId = jb::textOf(header->member(u"taxid"));
    checkTaxId(taxId, fiscalId, *header);

    const QString uid = jb::textOf(packet.member(u"uid"));
    // The uid is checked after the tax id, so a packet that is bad in both reports taxid.
    if (!isGuidText(uid))
        failCheck(u"uid"_s, u"the unique id is not a GUID of 36 characters"_s);

    auto normalised = exchange::normalisedText(document);
    if (!normalised)
        failCheck(u"document"_s, normalised.error());
    // The signature is verified over the normalised text of the document, not the compact text
    // that was decrypted, using the taxpayer key the caller supplies.
    const auto verified = exchange::verify_RSA(normalised.value().toUtf8(), jb::textOf(packet.member(u"dataSignature")),
                                               taxpayerPublicPem);
    if (!verified)
        failCheck(u"dataSignature"_s, u"the invoice signature does not verify over the normalised document"_s);
    return OpenedInvoice{document, taxId, uid};
}
