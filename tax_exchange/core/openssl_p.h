#pragma once
// Internal to the exchange core: OpenSSL handles and key loading shared by its .cpp files.
// No public header includes this file, so OpenSSL types stay out of the core's interface.
#include "tax_exchange/core/secret_bytes.h"

#include <QByteArrayView>
#include <QString>
#include <memory>
#include <openssl/bio.h>
#include <openssl/evp.h>

namespace exchange::ossl {

struct PkeyFree {
    void operator()(EVP_PKEY* p) const noexcept { EVP_PKEY_free(p); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* p) const noexcept { EVP_PKEY_CTX_free(p); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* p) const noexcept { EVP_MD_CTX_free(p); }
};
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* p) const noexcept { EVP_CIPHER_CTX_free(p); }
};
struct BioFree {
    void operator()(BIO* p) const noexcept { BIO_free(p); }
};

using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

// `context` followed by the text of OpenSSL's pending errors; empties the error queue.
QString errorText(const QString& context);

// An RSA private key from PEM text (PKCS#1 or PKCS#8). A key protected by a password is
// refused, never prompted for. On failure returns null and sets `error`.
Pkey loadRsaPrivateKey(QByteArrayView pem, QString& error);

// An RSA public key from PEM text (SubjectPublicKeyInfo or PKCS#1). On failure returns null
// and sets `error`. Keys once read are kept for the next call with the same text.
Pkey loadRsaPublicKey(QByteArrayView pem, QString& error);
Pkey decodeRsaPublicKey(QByteArrayView pem, QString& error);

// A size that OpenSSL's int-sized parameters can take.
inline bool fitsInt(qsizetype n)
{
    return n >= 0 && n <= qsizetype(0x7fffffff);
}

inline const unsigned char* bytes(QByteArrayView v)
{
    return reinterpret_cast<const unsigned char*>(v.data());
}

} // namespace exchange::ossl
