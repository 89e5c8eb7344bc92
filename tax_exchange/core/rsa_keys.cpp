#include "tax_exchange/core/rsa_keys.h"

#include "tax_exchange/core/openssl_p.h"

#include <QStringList>
#include <openssl/pem.h>
#include <openssl/rsa.h>

using namespace Qt::StringLiterals;

namespace exchange {

namespace {

// The bytes written to a memory BIO, copied into a wiped buffer.
SecretBytes bioContents(BIO* bio)
{
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    return SecretBytes::copyOf(QByteArrayView(data, n > 0 ? n : 0));
}

} // namespace

Result<RsaKeyPair> generateRsaKeyPair(int bits)
{
    const ossl::Pkey key(EVP_RSA_gen(unsigned(bits)));
    if (!key)
        return Result<RsaKeyPair>::failure(ossl::errorText(u"The RSA key pair cannot be made"_s));

    // BIO_s_secmem keeps the private PEM in OpenSSL's secure heap when one is set up and is
    // cleansed on free either way.
    const ossl::Bio priv(BIO_new(BIO_s_secmem()));
    const ossl::Bio pub(BIO_new(BIO_s_mem()));
    if (!priv || !pub ||
        PEM_write_bio_PrivateKey(priv.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
        PEM_write_bio_PUBKEY(pub.get(), key.get()) != 1)
        return Result<RsaKeyPair>::failure(ossl::errorText(u"The RSA key pair cannot be written"_s));

    RsaKeyPair pair;
    pair.privatePem = bioContents(priv.get());
    const SecretBytes pubBytes = bioContents(pub.get());
    pair.publicPem = pubBytes.view().toByteArray();
    return Result<RsaKeyPair>::success(std::move(pair));
}

QString publicKeyPemBody(QByteArrayView publicPem)
{
    QString body;
    const QStringList lines = QString::fromLatin1(publicPem).split(u'\n');
    for (const QString& line : lines) {
        const QString t = line.trimmed();
        if (!t.isEmpty() && !t.startsWith(u"-----"))
            body += t;
    }
    return body;
}

} // namespace exchange
