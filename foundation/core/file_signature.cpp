/*
 * Checks a detached signature with OpenSSL's one-shot digest-verify calls, against a public key
 * decoded from Base64 DER. Every failure returns false and, when error is given, puts a text for
 * the user in it; success clears error.
 */
#include "foundation/core/file_signature.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace file_signature {

bool verify(const QByteArray& data, const QByteArray& signature, const QString& publicKeyBase64, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // Decoding stops at any bad Base64 character and gives an empty array, which the check below
    // treats as an invalid key.
    const QByteArray der = QByteArray::fromBase64(publicKeyBase64.trimmed().toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (publicKeyBase64.trimmed().isEmpty())
        return fail(u"کلید عمومی امضای نصب کننده در تنظیمات برنامه تعیین نشده است"_s);
    const auto* p = reinterpret_cast<const unsigned char*>(der.constData());
    // d2i_PUBKEY reads a SubjectPublicKeyInfo. The unique_ptr frees the key, and the context
    // below, on every return.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(d2i_PUBKEY(nullptr, &p, der.size()), EVP_PKEY_free);
    if (der.isEmpty() || !key)
        return fail(u"کلید عمومی امضای نصب کننده در تنظیمات برنامه معتبر نیست"_s);

    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Ed25519 hashes inside its own scheme; the others sign a SHA-256 digest.
    const EVP_MD* md = EVP_PKEY_get_base_id(key.get()) == EVP_PKEY_ED25519 ? nullptr : EVP_sha256();
    // Any result other than 1 counts as a bad signature, and so does a context that could not be
    // made.
    const bool ok = ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, md, nullptr, key.get()) == 1 &&
                    EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                                     size_t(signature.size()), reinterpret_cast<const unsigned char*>(data.constData()),
                                     size_t(data.size())) == 1;
    if (!ok)
        return fail(u"امضای فایل نصب کننده معتبر نیست؛ فایل حذف شد و اجرا نشد"_s);
    if (error)
        error->clear();
    return true;
}

} // namespace file_signature
