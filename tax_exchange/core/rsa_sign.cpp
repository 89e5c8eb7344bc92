#include "tax_exchange/core/rsa_sign.h"

#include "tax_exchange/core/openssl_p.h"

#include <QByteArray>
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

} // namespace

Result<QString> Sign_RSA(QByteArrayView APayload, QByteArrayView APrivateKey)
{
    QString error;
    const ossl::Pkey key = ossl::loadRsaPrivateKey(APrivateKey, error);
    if (!key)
        return Result<QString>::failure(error);
    const ossl::MdCtx md = rs256Context(key.get(), true, error);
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
    return Result<QString>::success(QString::fromLatin1(signature.toBase64()));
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
