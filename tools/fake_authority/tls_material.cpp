/*
 * Prepares the TLS files of the state folder with OpenSSL. A CA key pair is loaded from tls_ca.pem
 * and tls_ca_key.pem when both exist and made otherwise, so clients that trust tls_ca.pem keep
 * trusting the server across restarts. Each call then makes a new P-256 server key and a 30-day
 * server certificate for the given hosts, signed by that CA. It writes the key owner-only and
 * writes the chain. makeCert sets the common fields and the key identifiers; prepareTls adds the
 * usage extensions and signs.
 */
#include "tools/fake_authority/tls_material.h"

#include "tools/fake_authority/state_files.h"

#include <QFile>
#include "tools/fake_authority/authority_config.h"
#include <memory>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

using namespace Qt::StringLiterals;
using exchange::Result;

namespace {

// One deleter type serves every OpenSSL object held here; the overload matching the pointer type
// calls the right free function.
struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(BIGNUM* p) const { BN_free(p); }
    void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Free>;
using Cert = std::unique_ptr<X509, Free>;
using Bio = std::unique_ptr<BIO, Free>;

// Takes the earliest queued OpenSSL error, then clears the queue so later checks start empty. With
// no queued error, only the prefix and ": " are returned.
QString opensslError(const QString& what)
{
    char buf[256] = {};
    const unsigned long e = ERR_get_error();
    ERR_clear_error();
    if (e)
        ERR_error_string_n(e, buf, sizeof buf);
    return what + u": "_s + QString::fromLatin1(buf);
}

// A memory BIO's data is not NUL-terminated, so the length it returns sets the array size.
QByteArray bioBytes(BIO* bio)
{
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    return QByteArray(data, n);
}

// The key is written unencrypted, with no cipher and no passphrase.
QByteArray keyPem(EVP_PKEY* key)
{
    Bio bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    return bioBytes(bio.get());
}

QByteArray certPem(X509* cert)
{
    Bio bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(bio.get(), cert);
    return bioBytes(bio.get());
}

// The context names the issuer so that an authority key identifier can be taken from it. The -1
// appends the extension after any already present.
bool addExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, Free> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

// A certificate for `key` named `commonName`, issued by `issuer` (itself when null); the
// caller adds its extensions and signs it.
Cert makeCert(EVP_PKEY* key, const QString& commonName, X509* issuer, long days)
{
    Cert cert(X509_new());
    std::unique_ptr<BIGNUM, Free> serial(BN_new());
    // A 63-bit random serial stays positive and fits in eight bytes.
    if (!cert || !serial || !BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) ||
        !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())))
        return nullptr;
    // Value 2 means X.509 version 3, which extensions need.
    X509_set_version(cert.get(), 2);
    // notBefore is set an hour back, so a client whose clock runs slightly behind still accepts
    // the certificate. notAfter is days ahead; for example, 30 days is 2592000 seconds.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), days * 86400);
    X509_NAME* name = X509_get_subject_name(cert.get());
    // The common name is cut to 64 bytes, the upper bound for this attribute.
    const QByteArray cn = commonName.toUtf8().left(64);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.constData()),
                               -1, -1, 0);
    // With no issuer the certificate is self-signed: its issuer name is its own subject.
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    if (X509_set_pubkey(cert.get(), key) != 1)
        return nullptr;
    X509* signer = issuer ? issuer : cert.get();
    bool ok = addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    // Only a certificate issued by another gets an authority key identifier, taken from the
    // issuer's subject key identifier.
    if (issuer)
        ok = ok && addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    return ok ? std::move(cert) : nullptr;
}

Key newEcKey()
{
    // Returns null when the key cannot be made; every caller tests it before use.
    return Key(EVP_EC_gen("P-256"));
}

} // namespace

Result<TlsFiles> prepareTls(const QString& stateDir, const QStringList& hosts)
{
    TlsFiles files{stateDir + u"/tls_ca.pem"_s, stateDir + u"/tls_server.pem"_s, stateDir + u"/tls_server_key.pem"_s};
    const QString caKeyFile = stateDir + u"/tls_ca_key.pem"_s;
    QString error;

    Key caKey;
    Cert caCert;
    // The CA is reused only when both files exist. Otherwise a new pair is made and written over
    // whichever file was there.
    if (QFile::exists(files.caCert) && QFile::exists(caKeyFile)) {
        const QByteArray certBytes = readStateFile(files.caCert, &error);
        const QByteArray keyBytes = readStateFile(caKeyFile, &error);
        Bio cb(BIO_new_mem_buf(certBytes.constData(), int(certBytes.size())));
        Bio kb(BIO_new_mem_buf(keyBytes.constData(), int(keyBytes.size())));
        caCert.reset(PEM_read_bio_X509(cb.get(), nullptr, nullptr, nullptr));
        // An empty passphrase makes an encrypted key fail to load instead of prompting.
        // X509_check_private_key then rejects a key that does not match the certificate.
        caKey.reset(PEM_read_bio_PrivateKey(kb.get(), nullptr, nullptr, const_cast<char*>("")));
        if (!caCert || !caKey || X509_check_private_key(caCert.get(), caKey.get()) != 1)
            return Result<TlsFiles>::failure(opensslError(u"the CA in "_s + stateDir + u" cannot be read"_s));
    } else {
        caKey = newEcKey();
        // The CA is self-signed and valid for 3650 days.
        caCert = caKey ? makeCert(caKey.get(), u"Tavrix substitute authority CA"_s, nullptr, 3650) : nullptr;
        if (!caCert || !addExtension(caCert.get(), caCert.get(), NID_basic_constraints, "critical,CA:TRUE") ||
            !addExtension(caCert.get(), caCert.get(), NID_key_usage, "critical,keyCertSign,cRLSign") ||
            X509_sign(caCert.get(), caKey.get(), EVP_sha256()) <= 0)
            return Result<TlsFiles>::failure(opensslError(u"the CA cannot be made"_s));
        // The key is written first and owner-only. error keeps the text of the first write that
        // fails.
        if (!(error = writeStateFile(caKeyFile, keyPem(caKey.get()), true)).isEmpty() ||
            !(error = writeStateFile(files.caCert, certPem(caCert.get()), false)).isEmpty())
            return Result<TlsFiles>::failure(error);
    }

    QStringList names;
    for (const QString& h : hosts)
        names << (isIpv4Literal(h) ? u"IP:"_s : u"DNS:"_s) + h;
    const Key serverKey = newEcKey();
    // The first host becomes the common name; hosts.value(0) gives an empty name when the list is
    // empty.
    Cert server = serverKey ? makeCert(serverKey.get(), hosts.value(0), caCert.get(), 30) : nullptr;
    const QByteArray san = names.join(u',').toLatin1();
    if (!server || !addExtension(server.get(), caCert.get(), NID_basic_constraints, "critical,CA:FALSE") ||
        !addExtension(server.get(), caCert.get(), NID_key_usage, "critical,digitalSignature") ||
        !addExtension(server.get(), caCert.get(), NID_ext_key_usage, "serverAuth") ||
        !addExtension(server.get(), caCert.get(), NID_subject_alt_name, san.constData()) ||
        X509_sign(server.get(), caKey.get(), EVP_sha256()) <= 0)
        return Result<TlsFiles>::failure(opensslError(u"the server certificate cannot be made"_s));
    if (!(error = writeStateFile(files.serverKey, keyPem(serverKey.get()), true)).isEmpty() ||
        !(error = writeStateFile(files.serverChain, QByteArray(certPem(server.get()) + certPem(caCert.get())), false)).isEmpty())
        return Result<TlsFiles>::failure(error);
    return Result<TlsFiles>::success(files);
}
