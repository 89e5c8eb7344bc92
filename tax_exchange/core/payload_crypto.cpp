#include "tax_exchange/core/payload_crypto.h"

#include "foundation/core/text_rules.h"
#include "tax_exchange/core/json_value.h"
#include "tax_exchange/core/openssl_p.h"

#include <QtEndian>
#include <array>
#include <cstring>
#include <mutex>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

using namespace Qt::StringLiterals;

namespace exchange {

namespace {

constexpr char kAlphanumerics[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr qsizetype kKeyLength = 32;
constexpr qsizetype kNonceLength = 16;
constexpr int kTagLength = 16;

// Calls put(i, index) for i = 0 .. count-1 with indexes uniform in [0, n): 32-bit draws of the
// secure generator, rejecting those past the largest multiple of n so no index is favoured.
template <typename Put>
Status drawUniform(qsizetype count, quint32 n, Put put)
{
    const quint64 limit = (quint64(1) << 32) - (quint64(1) << 32) % n;
    SecretBytes pool(4 * 64);
    qsizetype done = 0;
    while (done < count) {
        if (RAND_bytes(reinterpret_cast<unsigned char*>(pool.data()), int(pool.size())) != 1)
            return Status::failure(ossl::errorText(u"The secure random generator failed"_s));
        for (qsizetype at = 0; at + 4 <= pool.size() && done < count; at += 4) {
            quint32 r = 0;
            std::memcpy(&r, pool.data() + at, 4);
            if (r < limit)
                put(done++, qsizetype(r % n));
        }
    }
    return Status::success();
}

// Fills `first` and then `second` with characters of the 62-letter alphabet, from one draw of
// the generator.
Status randomAlphanumerics(char* first, qsizetype firstCount, char* second, qsizetype secondCount)
{
    return drawUniform(firstCount + secondCount, quint32(sizeof kAlphanumerics - 1),
                       [&](qsizetype i, qsizetype index) {
                           (i < firstCount ? first[i] : second[i - firstCount]) = kAlphanumerics[index];
                       });
}

// out[i] = longer[i] ^ other[i mod other.size()] over the whole of `longer`, which `out` may be.
void xorInto(char* out, QByteArrayView longer, QByteArrayView other)
{
    if (other.isEmpty()) {
        if (out != longer.data())
            std::memcpy(out, longer.data(), size_t(longer.size()));
        return;
    }
    // The repeated string block by block, with no division per byte.
    for (qsizetype at = 0; at < longer.size(); at += other.size()) {
        const qsizetype n = qMin(other.size(), longer.size() - at);
        for (qsizetype i = 0; i < n; ++i)
            out[at + i] = char(longer[at + i] ^ other[i]);
    }
}

void dropTrailingZeros(SecretBytes& bytes)
{
    qsizetype n = bytes.size();
    while (n > 0 && bytes.data()[n - 1] == '\0')
        --n;
    bytes.truncate(n);
}

SecretBytes xorRepeated(QByteArrayView a, QByteArrayView b)
{
    const QByteArrayView longer = a.size() >= b.size() ? a : b;
    const QByteArrayView other = a.size() >= b.size() ? b : a;
    SecretBytes out(longer.size());
    xorInto(out.data(), longer, other);
    dropTrailingZeros(out);
    return out;
}

// xorRepeated of `text` and `key`, made in the text's own bytes when the text is the longer.
SecretBytes xoredInPlace(std::vector<char>&& text, QByteArrayView key)
{
    if (qsizetype(text.size()) < key.size())
        return xorRepeated(QByteArrayView(text.data(), qsizetype(text.size())), key);
    SecretBytes out = SecretBytes::adopt(std::move(text));
    xorInto(out.data(), out.view(), key);
    dropTrailingZeros(out);
    return out;
}

// An RSA-OAEP context (SHA-256 for OAEP and MGF1, empty label) for encryption or decryption.
constexpr qsizetype base64Length(qsizetype bytes)
{
    return (bytes + 2) / 3 * 4;
}

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The two Base64 characters of every 12 bits, the first in the low half: two lookups make the
// four characters of three bytes.
constexpr std::array<quint32, 4096> kBase64Pairs = [] {
    std::array<quint32, 4096> pairs{};
    for (size_t i = 0; i < pairs.size(); ++i)
        pairs[i] = quint32(quint8(kBase64Alphabet[i >> 6])) | quint32(quint8(kBase64Alphabet[i & 63])) << 16;
    return pairs;
}();

// Standard Base64 of `n` bytes written as text at `out`, padded; returns the end. Only the
// last piece of a text may have a length that is not a multiple of 3.
char16_t* putBase64(char16_t* out, const unsigned char* in, qsizetype n)
{
    qsizetype i = 0;
    for (; i + 3 <= n; i += 3) {
        // The four characters of three bytes go as one store.
        const quint32 v = quint32(in[i]) << 16 | quint32(in[i + 1]) << 8 | in[i + 2];
        const quint64 quad = quint64(kBase64Pairs[v >> 12]) | quint64(kBase64Pairs[v & 0xfff]) << 32;
        const quint64 stored = qToLittleEndian(quad);
        std::memcpy(out, &stored, sizeof stored);
        out += 4;
    }
    if (i < n) {
        const quint32 v = quint32(in[i]) << 16 | (i + 1 < n ? quint32(in[i + 1]) << 8 : 0);
        out[0] = char16_t(kBase64Alphabet[v >> 18]);
        out[1] = char16_t(kBase64Alphabet[(v >> 12) & 63]);
        out[2] = i + 1 < n ? char16_t(kBase64Alphabet[(v >> 6) & 63]) : u'=';
        out[3] = u'=';
        out += 4;
    }
    return out;
}

// The thread's text of `length` characters to write the Base64 of a payload into, handed out
// as shared copies: it is written anew only once its last reader has let it go, so the pages of
// a large payload are not faulted in again for every send.
QString& base64Buffer(qsizetype length)
{
    thread_local QString spare;
    if (!spare.isDetached() || spare.capacity() < length || spare.capacity() > 4 * length + 4096)
        spare = QString(length, Qt::Uninitialized);
    else
        spare.resize(length);
    return spare;
}

ossl::PkeyCtx oaepContext(EVP_PKEY* key, bool encrypt, QString& error)
{
    ossl::PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    if (!ctx || (encrypt ? EVP_PKEY_encrypt_init(ctx.get()) : EVP_PKEY_decrypt_init(ctx.get())) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) != 1 ||
        EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha256()) != 1 ||
        EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha256()) != 1) {
        error = ossl::errorText(u"RSA-OAEP cannot be set up"_s);
        return nullptr;
    }
    return ctx;
}

// A GCM context keyed for `encrypt` with a nonce of any length, and the additional data fed.
ossl::CipherCtx gcmContext(QByteArrayView key, QByteArrayView nonce, QByteArrayView aad, bool encrypt,
                           QString& error)
{
    if (key.size() != 32) {
        error = u"The AES-256 key must be 32 bytes, not %1"_s.arg(key.size());
        return nullptr;
    }
    if (nonce.isEmpty() || !ossl::fitsInt(nonce.size()) || !ossl::fitsInt(aad.size())) {
        error = u"The GCM nonce must be at least one byte"_s;
        return nullptr;
    }
    ossl::CipherCtx ctx(EVP_CIPHER_CTX_new());
    const auto init = encrypt ? EVP_EncryptInit_ex : EVP_DecryptInit_ex;
    const auto update = encrypt ? EVP_EncryptUpdate : EVP_DecryptUpdate;
    int ignored = 0;
    // The nonce length must be set before key and nonce: a nonce other than 12 bytes is then
    // turned into the first counter block through GHASH, as the standard prescribes.
    if (!ctx || init(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, int(nonce.size()), nullptr) != 1 ||
        init(ctx.get(), nullptr, nullptr, ossl::bytes(key), ossl::bytes(nonce)) != 1 ||
        (!aad.isEmpty() && update(ctx.get(), nullptr, &ignored, ossl::bytes(aad), int(aad.size())) != 1)) {
        error = ossl::errorText(u"AES-256-GCM cannot be set up"_s);
        return nullptr;
    }
    return ctx;
}

} // namespace

QString alphanumerics()
{
    return QString::fromLatin1(kAlphanumerics);
}

Result<QString> GenerateRandomString(int ALength, const QString& ACharSequence)
{
    if (ACharSequence.isEmpty())
        return Result<QString>::failure(u"No characters to draw from"_s);
    QString out(qMax(ALength, 0), QChar());
    const Status drawn = drawUniform(out.size(), quint32(ACharSequence.size()),
                                     [&](qsizetype i, qsizetype index) { out[i] = ACharSequence[index]; });
    if (!drawn)
        return Result<QString>::failure(drawn.error());
    return Result<QString>::success(out);
}

QByteArray myxor2(QByteArrayView a, QByteArrayView b)
{
    return xorRepeated(a, b).view().toByteArray();
}

Result<QByteArray> aes256GcmSeal(QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext,
                                 QByteArrayView aad)
{
    QString error;
    if (!ossl::fitsInt(plaintext.size() + kTagLength))
        return Result<QByteArray>::failure(u"The text is too large to encrypt"_s);
    const ossl::CipherCtx ctx = gcmContext(key, nonce, aad, true, error);
    if (!ctx)
        return Result<QByteArray>::failure(error);
    QByteArray out(plaintext.size() + kTagLength, '\0');
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    int n = 0, tail = 0;
    if (EVP_EncryptUpdate(ctx.get(), o, &n, ossl::bytes(plaintext), int(plaintext.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), o + n, &tail) != 1 || n + tail != plaintext.size() ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagLength, o + plaintext.size()) != 1)
        return Result<QByteArray>::failure(ossl::errorText(u"AES-256-GCM encryption failed"_s));
    return Result<QByteArray>::success(out);
}

Result<SecretBytes> aes256GcmOpen(QByteArrayView key, QByteArrayView nonce, QByteArrayView sealed,
                                  QByteArrayView aad)
{
    QString error;
    if (sealed.size() < kTagLength || !ossl::fitsInt(sealed.size()))
        return Result<SecretBytes>::failure(u"The encrypted text is shorter than its tag"_s);
    const ossl::CipherCtx ctx = gcmContext(key, nonce, aad, false, error);
    if (!ctx)
        return Result<SecretBytes>::failure(error);
    const qsizetype length = sealed.size() - kTagLength;
    SecretBytes out(length);
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    QByteArray tag = sealed.sliced(length).toByteArray();
    int n = 0, tail = 0;
    if (EVP_DecryptUpdate(ctx.get(), o, &n, ossl::bytes(sealed), int(length)) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagLength, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), o + n, &tail) != 1) {
        ossl::errorText(QString());
        return Result<SecretBytes>::failure(u"The encrypted text does not match its tag"_s);
    }
    return Result<SecretBytes>::success(std::move(out));
}

Result<QString> aesgcmencrypt(QByteArrayView S, QByteArrayView key_, QByteArrayView iv_)
{
    QString error;
    if (!ossl::fitsInt(S.size() + kTagLength))
        return Result<QString>::failure(u"The text is too large to encrypt"_s);
    const ossl::CipherCtx ctx = gcmContext(key_, iv_, {}, true, error);
    if (!ctx)
        return Result<QString>::failure(error);
    // The ciphertext is written as Base64 text as it is made, a block at a time: the packet
    // holds it only as that text, so it never stands whole as bytes.
    constexpr qsizetype kBlock = 3 * 1024;
    unsigned char block[kBlock + 3 * kTagLength];
    QString& out = base64Buffer(base64Length(S.size() + kTagLength));
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    qsizetype carry = 0; // bytes made but not yet written: fewer than 3
    for (qsizetype at = 0; at < S.size(); at += kBlock) {
        const qsizetype n = qMin(kBlock, S.size() - at);
        int made = 0;
        if (EVP_EncryptUpdate(ctx.get(), block + carry, &made, ossl::bytes(S.sliced(at)), int(n)) != 1 || made != n)
            return Result<QString>::failure(ossl::errorText(u"AES-256-GCM encryption failed"_s));
        const qsizetype whole = (carry + made) / 3 * 3;
        o = putBase64(o, block, whole);
        carry = carry + made - whole;
        std::memmove(block, block + whole, size_t(carry));
    }
    int tail = 0;
    if (EVP_EncryptFinal_ex(ctx.get(), block + carry, &tail) != 1 || tail != 0 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagLength, block + carry) != 1)
        return Result<QString>::failure(ossl::errorText(u"AES-256-GCM encryption failed"_s));
    o = putBase64(o, block, carry + kTagLength);
    Q_ASSERT(o == reinterpret_cast<const char16_t*>(out.constData()) + out.size());
    return Result<QString>::success(out);
}

namespace {

// The encryption context of the key this thread last encrypted to, set up once: every send
// wraps its key with the authority's one key, and the set-up costs half as much as the
// encryption. Null, with `error`, when it cannot be set up.
EVP_PKEY_CTX* keptOaepContext(ossl::Pkey key, QString& error)
{
    struct Kept {
        ossl::Pkey key; // holds the key, so no other key can take its address while kept
        ossl::PkeyCtx ctx;
    };
    thread_local Kept kept;
    if (!kept.ctx || kept.key.get() != key.get()) {
        kept = Kept{};
        ossl::PkeyCtx ctx = oaepContext(key.get(), true, error);
        if (!ctx)
            return nullptr;
        kept = Kept{std::move(key), std::move(ctx)};
    }
    return kept.ctx.get();
}

} // namespace

Result<QString> rsa_encrypt_oaep(QByteArrayView S, QByteArrayView publicKeyPem)
{
    QString error;
    ossl::Pkey key = ossl::loadRsaPublicKey(publicKeyPem, error);
    if (!key)
        return Result<QString>::failure(error);
    EVP_PKEY_CTX* ctx = keptOaepContext(std::move(key), error);
    if (!ctx)
        return Result<QString>::failure(error);
    size_t length = 0;
    if (EVP_PKEY_encrypt(ctx, nullptr, &length, ossl::bytes(S), size_t(S.size())) != 1)
        return Result<QString>::failure(ossl::errorText(u"RSA-OAEP encryption failed"_s));
    QByteArray out(qsizetype(length), '\0');
    if (EVP_PKEY_encrypt(ctx, reinterpret_cast<unsigned char*>(out.data()), &length, ossl::bytes(S),
                         size_t(S.size())) != 1)
        return Result<QString>::failure(ossl::errorText(u"RSA-OAEP encryption failed"_s));
    out.truncate(qsizetype(length));
    return Result<QString>::success(QString::fromLatin1(out.toBase64()));
}

namespace {

// The private key of the last decryption, kept decoded: whoever decrypts (the substitute
// authority, every packet) does so with one key, and decoding it costs as much as a decryption.
class DecryptionKey {
public:
    // OpenSSL is set up before this object exists, so its exit clean-up runs after the key is freed.
    DecryptionKey() { OPENSSL_init_crypto(0, nullptr); }

    ossl::Pkey forPem(QByteArrayView pem, QString& error)
    {
        {
            const std::lock_guard lock(mutex_);
            if (key_ && pem_.size() == pem.size() &&
                CRYPTO_memcmp(pem_.data(), pem.data(), size_t(pem.size())) == 0 && EVP_PKEY_up_ref(key_.get()) == 1)
                return ossl::Pkey(key_.get());
        }
        ossl::Pkey key = ossl::loadRsaPrivateKey(pem, error);
        if (key && EVP_PKEY_up_ref(key.get()) == 1) {
            const std::lock_guard lock(mutex_);
            key_ = ossl::Pkey(key.get());
            pem_ = SecretBytes::copyOf(pem);
        }
        return key;
    }

private:
    std::mutex mutex_;
    SecretBytes pem_;
    ossl::Pkey key_;
};

} // namespace

Result<SecretBytes> rsa_decrypt_oaep(const QString& ciphertextBase64, QByteArrayView privateKeyPem)
{
    static DecryptionKey keys;
    const auto decoded =
        QByteArray::fromBase64Encoding(ciphertextBase64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || (*decoded).isEmpty())
        return Result<SecretBytes>::failure(u"The wrapped key is not Base64 text"_s);
    QString error;
    const ossl::Pkey key = keys.forPem(privateKeyPem, error);
    if (!key)
        return Result<SecretBytes>::failure(error);
    const ossl::PkeyCtx ctx = oaepContext(key.get(), false, error);
    if (!ctx)
        return Result<SecretBytes>::failure(error);
    const QByteArray& in = *decoded;
    size_t length = 0;
    if (EVP_PKEY_decrypt(ctx.get(), nullptr, &length, ossl::bytes(in), size_t(in.size())) != 1)
        return Result<SecretBytes>::failure(ossl::errorText(u"RSA-OAEP decryption failed"_s));
    SecretBytes out{qsizetype(length)};
    if (EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &length, ossl::bytes(in),
                         size_t(in.size())) != 1)
        return Result<SecretBytes>::failure(ossl::errorText(u"RSA-OAEP decryption failed"_s));
    out.truncate(qsizetype(length));
    return Result<SecretBytes>::success(std::move(out));
}

QByteArray publicKeyPemFromBody(const QString& pubKey)
{
    const QString pem = u"-----BEGIN PUBLIC KEY-----\r\n"_s % pubKey % u"\r\n-----END PUBLIC KEY-----"_s;
    return text::trim(pem).toLatin1();
}

QString EncryptedPayload::ivHex() const
{
    return QString::fromLatin1(iv.toHex());
}

Result<EncryptedPayload> encrypt_xor_aes(const QString& str_memo)
{
    Result<JsonValue> document = JsonValue::parse(text::trim(str_memo));
    if (!document)
        return Result<EncryptedPayload>::failure(document.error());
    return encrypt_xor_aes(document.value());
}

namespace {

// The compact document XORed with the key and encrypted under key and nonce.
Result<EncryptedPayload> sealed(const JsonValue& document, SecretBytes secretkey, QByteArray iv)
{
    EncryptedPayload out;
    out.secretkey = std::move(secretkey);
    out.iv = std::move(iv);
    out.str_body_xor = xoredInPlace(document.compactUtf8(), out.secretkey.view());
    Result<QString> data = aesgcmencrypt(out.str_body_xor.view(), out.secretkey.view(), out.iv);
    if (!data)
        return Result<EncryptedPayload>::failure(data.error());
    out.str_body_aesgcmencrypt = std::move(data).value();
    return Result<EncryptedPayload>::success(std::move(out));
}

} // namespace

Result<EncryptedPayload> encrypt_xor_aes(const JsonValue& document)
{
    SecretBytes secretkey(kKeyLength);
    QByteArray iv(kNonceLength, '\0');
    if (const Status drawn = randomAlphanumerics(secretkey.data(), kKeyLength, iv.data(), kNonceLength); !drawn)
        return Result<EncryptedPayload>::failure(drawn.error());
    return sealed(document, std::move(secretkey), std::move(iv));
}

Result<EncryptedPayload> encrypt_xor_aes(const JsonValue& document, const SecretBytes& secretkey, QByteArrayView iv)
{
    if (secretkey.size() != kKeyLength || iv.size() != kNonceLength)
        return Result<EncryptedPayload>::failure(u"The payload key must be 32 bytes and its nonce 16"_s);
    return sealed(document, SecretBytes::copyOf(secretkey.view()), iv.toByteArray());
}

Result<QString> wrap_symmetric_key(const SecretBytes& secretkey, QByteArrayView publicKeyPem)
{
    static constexpr char digits[] = "0123456789abcdef";
    SecretBytes hex(secretkey.size() * 2);
    for (qsizetype i = 0; i < secretkey.size(); ++i) {
        const auto b = static_cast<unsigned char>(secretkey.data()[i]);
        hex.data()[2 * i] = digits[b >> 4];
        hex.data()[2 * i + 1] = digits[b & 0x0f];
    }
    return rsa_encrypt_oaep(hex.view(), publicKeyPem);
}

} // namespace exchange
