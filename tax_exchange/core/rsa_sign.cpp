#include "tax_exchange/core/rsa_sign.h"

#include "tax_exchange/core/openssl_p.h"
#include "tax_exchange/core/utf8_bytes.h"

#include <QByteArray>
#include <mutex>
#include <vector>
#include <openssl/crypto.h>
#include <openssl/rsa.h>

using namespace Qt::StringLiterals;

namespace exchange {

namespace {

// A digest-sign or digest-verify context for RS256 over `key`.
ossl::MdCtx rs256Context(EVP_PKEY* key, bool sign, QString& error)
{
    ossl::MdCtx md(EVP_MD_CTX_new());
    EVP_PKEY_CTX* pctx = nullptr; // owned by md
    const int ok = md ? (sign ? EVP_DigestSignInit(md.get(), &pctx, EVP_sha256(), nullptr, key)
                              : EVP_DigestVerifyInit(md.get(), &pctx, EVP_sha256(), nullptr, key))
                      : 0;
    if (ok != 1 || EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) != 1) {
        error = ossl::errorText(u"The RS256 signature cannot be set up"_s);
        return nullptr;
    }
    return md;
}

// Private keys decoded from PEM, one per owner: decoding costs far more than a signature, and
// a send signs several texts with the same company key.
class SigningKeys {
public:
    // OpenSSL is set up before this object exists, so its exit clean-up runs after the keys
    // held here are freed.
    SigningKeys() { OPENSSL_init_crypto(0, nullptr); }

    // A kept key whose text is `pem`, of any owner; null when none.
    ossl::Pkey find(QByteArrayView pem)
    {
        const std::lock_guard lock(mutex_);
        for (const Entry& e : entries_)
            if (sameText(e.pem, pem))
                return shared(e);
        return nullptr;
    }

    ossl::Pkey forOwner(const QString& owner, QByteArrayView pem, QString& error)
    {
        {
            const std::lock_guard lock(mutex_);
            for (const Entry& e : entries_)
                if (e.owner == owner && sameText(e.pem, pem))
                    return shared(e);
        }
        ossl::Pkey key = ossl::loadRsaPrivateKey(pem, error);
        const std::lock_guard lock(mutex_);
        std::erase_if(entries_, [&owner](const Entry& e) { return e.owner == owner; });
        if (!key)
            return nullptr;
        if (entries_.size() >= kMaxOwners)
            entries_.erase(entries_.begin());
        if (EVP_PKEY_up_ref(key.get()) == 1)
            entries_.push_back(Entry{owner, SecretBytes::copyOf(pem), ossl::Pkey(key.get()), nullptr});
        return key;
    }

    // A signing context over `key`: copied from the one its entry keeps, set up at its first
    // signature, when the key is kept here; else set up anew. Setting one up fetches the
    // algorithms again each time and costs more than the copy.
    ossl::MdCtx signingContext(EVP_PKEY* key, QString& error)
    {
        {
            const std::lock_guard lock(mutex_);
            for (Entry& e : entries_) {
                if (e.key.get() != key)
                    continue;
                if (!e.context)
                    e.context = rs256Context(key, true, error);
                ossl::MdCtx md(e.context ? EVP_MD_CTX_new() : nullptr);
                if (md && EVP_MD_CTX_copy_ex(md.get(), e.context.get()) == 1)
                    return md;
                break;
            }
        }
        return rs256Context(key, true, error);
    }

private:
    static constexpr size_t kMaxOwners = 16;
    struct Entry {
        QString owner;
        SecretBytes pem;
        ossl::Pkey key;
        ossl::MdCtx context = nullptr; // set up for signing with `key`, never used itself
    };

    static bool sameText(const SecretBytes& kept, QByteArrayView pem)
    {
        return kept.size() == pem.size() && CRYPTO_memcmp(kept.data(), pem.data(), size_t(pem.size())) == 0;
    }
    static ossl::Pkey shared(const Entry& e)
    {
        return EVP_PKEY_up_ref(e.key.get()) == 1 ? ossl::Pkey(e.key.get()) : nullptr;
    }

    std::mutex mutex_;
    std::vector<Entry> entries_;
};

SigningKeys& signingKeys()
{
    static SigningKeys keys;
    return keys;
}

Result<QString> base64Of(const QByteArray& signature)
{
    return Result<QString>::success(QString::fromLatin1(signature.toBase64()));
}

// The signature of the UTF-8 of `parts` joined: each part encoded a piece at a time and fed to
// the digest. A high surrogate that ends a piece waits for the next one, so a pair split
// between pieces or parts stays one character, and a lone one is a "?" as in QString::toUtf8.
Result<QString> signUtf8Of(EVP_PKEY* key, std::initializer_list<QStringView> parts)
{
    QString error;
    const ossl::MdCtx md = signingKeys().signingContext(key, error);
    if (!md)
        return Result<QString>::failure(error);
    constexpr qsizetype kPiece = 2048;
    char bytes[utf8Room(kPiece + 1)]; // a piece and the high surrogate held before it
    const auto feed = [&md, &bytes](QStringView text) {
        const char* end = putUtf8(bytes, text);
        return EVP_DigestSignUpdate(md.get(), bytes, size_t(end - bytes)) == 1;
    };
    QString held; // a high surrogate and the piece that follows it
    for (const QStringView part : parts) {
        for (qsizetype at = 0; at < part.size(); at += kPiece) {
            QStringView piece = part.sliced(at, qMin(kPiece, part.size() - at));
            const bool pending = !held.isEmpty();
            QChar high;
            if (piece.back().isHighSurrogate()) {
                high = piece.back();
                piece.chop(1);
            }
            if (pending) {
                held += piece;
                if (!feed(held))
                    return Result<QString>::failure(ossl::errorText(u"The text cannot be signed"_s));
                held.clear();
            } else if (!feed(piece)) {
                return Result<QString>::failure(ossl::errorText(u"The text cannot be signed"_s));
            }
            if (!high.isNull())
                held = high;
        }
    }
    if (!held.isEmpty() && !feed(held))
        return Result<QString>::failure(ossl::errorText(u"The text cannot be signed"_s));
    size_t length = 0;
    if (EVP_DigestSignFinal(md.get(), nullptr, &length) != 1)
        return Result<QString>::failure(ossl::errorText(u"The text cannot be signed"_s));
    QByteArray signature(qsizetype(length), '\0');
    if (EVP_DigestSignFinal(md.get(), reinterpret_cast<unsigned char*>(signature.data()), &length) != 1)
        return Result<QString>::failure(ossl::errorText(u"The text cannot be signed"_s));
    signature.truncate(qsizetype(length));
    return base64Of(signature);
}

Result<QString> signWith(EVP_PKEY* key, QByteArrayView APayload)
{
    QString error;
    const ossl::MdCtx md = signingKeys().signingContext(key, error);
    if (!md)
        return Result<QString>::failure(error);

    size_t length = 0;
    if (EVP_DigestSign(md.get(), nullptr, &length, ossl::bytes(APayload), size_t(APayload.size())) != 1)
        return Result<QString>::failure(ossl::errorText(u"The text cannot be signed"_s));
    QByteArray signature(qsizetype(length), '\0');
    if (EVP_DigestSign(md.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       ossl::bytes(APayload), size_t(APayload.size())) != 1)
        return Result<QString>::failure(ossl::errorText(u"The text cannot be signed"_s));
    signature.truncate(qsizetype(length));
    return base64Of(signature);
}

// A key kept for its text, else the text decoded.
ossl::Pkey keptOrLoaded(QByteArrayView pem, QString& error)
{
    ossl::Pkey key = signingKeys().find(pem);
    return key ? std::move(key) : ossl::loadRsaPrivateKey(pem, error);
}

} // namespace

Result<QString> Sign_RSA(QByteArrayView APayload, QByteArrayView APrivateKey)
{
    QString error;
    const ossl::Pkey key = keptOrLoaded(APrivateKey, error);
    if (!key)
        return Result<QString>::failure(error);
    return signWith(key.get(), APayload);
}

Result<QString> signWithKeyOf(const QString& owner, QByteArrayView payload, QByteArrayView privateKeyPem)
{
    QString error;
    const ossl::Pkey key = signingKeys().forOwner(owner, privateKeyPem, error);
    if (!key)
        return Result<QString>::failure(error);
    return signWith(key.get(), payload);
}

Result<QString> Sign_RSA(QStringView text, QByteArrayView APrivateKey)
{
    QString error;
    const ossl::Pkey key = keptOrLoaded(APrivateKey, error);
    if (!key)
        return Result<QString>::failure(error);
    return signUtf8Of(key.get(), {text});
}

Result<QString> signWithKeyOf(const QString& owner, std::initializer_list<QStringView> parts,
                              QByteArrayView privateKeyPem)
{
    QString error;
    const ossl::Pkey key = signingKeys().forOwner(owner, privateKeyPem, error);
    if (!key)
        return Result<QString>::failure(error);
    return signUtf8Of(key.get(), parts);
}

Status verify_RSA(QByteArrayView payload, const QString& signatureBase64, QByteArrayView publicKeyPem)
{
    QString error;
    const ossl::Pkey key = ossl::loadRsaPublicKey(publicKeyPem, error);
    if (!key)
        return Status::failure(error);
    const auto decoded =
        QByteArray::fromBase64Encoding(signatureBase64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || signatureBase64.isEmpty())
        return Status::failure(u"The signature is not Base64 text"_s);
    const ossl::MdCtx md = rs256Context(key.get(), false, error);
    if (!md)
        return Status::failure(error);
    const QByteArray& sig = *decoded;
    const int ok = EVP_DigestVerify(md.get(), ossl::bytes(sig), size_t(sig.size()), ossl::bytes(payload),
                                    size_t(payload.size()));
    if (ok != 1) {
        ossl::errorText(QString()); // drop the queue
        return Status::failure(u"The signature does not match"_s);
    }
    return Status::success();
}

} // namespace exchange
