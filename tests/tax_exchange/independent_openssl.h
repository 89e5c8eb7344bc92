#pragma once
// Checks of the exchange core's cryptography written straight against OpenSSL, apart from the
// core's own wrappers, so that a fault shared by encryption and decryption cannot hide. Also the
// test keys, made once per test program.
#include "tax_exchange/core/rsa_keys.h"

#include <QByteArray>
#include <QString>
#include <cstring>
#include <map>
#include <openssl/encoder.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

namespace independent {

inline EVP_PKEY* readPrivate(const QByteArray& pem)
{
    BIO* bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, const_cast<char*>(""));
    BIO_free(bio);
    return key;
}

inline EVP_PKEY* readPublic(const QByteArray& pem)
{
    BIO* bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return key;
}

// What was written to a memory BIO; frees the BIO.
inline QByteArray takeBioText(BIO* bio)
{
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    QByteArray out(data, n);
    BIO_free(bio);
    return out;
}

// RSA-OAEP decryption with SHA-256 as OAEP and MGF1 hash; empty on failure.
inline QByteArray oaepDecrypt(const QByteArray& privatePem, const QByteArray& ciphertext)
{
    EVP_PKEY* key = readPrivate(privatePem);
    EVP_PKEY_CTX* ctx = key ? EVP_PKEY_CTX_new(key, nullptr) : nullptr;
    QByteArray out;
    size_t n = 0;
    if (ctx && EVP_PKEY_decrypt_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) == 1 &&
        EVP_PKEY_CTX_set_rsa_oaep_md(ctx, EVP_sha256()) == 1 && EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, EVP_sha256()) == 1 &&
        EVP_PKEY_decrypt(ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(ciphertext.constData()),
                         size_t(ciphertext.size())) == 1) {
        out.resize(qsizetype(n));
        if (EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                             reinterpret_cast<const unsigned char*>(ciphertext.constData()),
                             size_t(ciphertext.size())) == 1)
            out.resize(qsizetype(n));
        else
            out.clear();
    }
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(key);
    return out;
}

// AES-256-GCM decryption of ciphertext followed by its 16-byte tag; `ok` false when the tag
// does not match.
inline QByteArray gcmDecrypt(const QByteArray& key, const QByteArray& nonce, const QByteArray& sealed, bool* ok)
{
    *ok = false;
    if (sealed.size() < 16)
        return {};
    const QByteArray ct = sealed.left(sealed.size() - 16);
    QByteArray tag = sealed.right(16);
    QByteArray out(ct.size() + 16, '\0');
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0, tail = 0;
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* iv = reinterpret_cast<const unsigned char*>(nonce.constData());
    if (EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, int(nonce.size()), nullptr) == 1 &&
        EVP_DecryptInit_ex(ctx, nullptr, nullptr, k, iv) == 1 &&
        EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                          reinterpret_cast<const unsigned char*>(ct.constData()), int(ct.size())) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, tag.data()) == 1 &&
        EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &tail) == 1)
        *ok = true;
    EVP_CIPHER_CTX_free(ctx);
    out.resize(n + tail);
    return out;
}

// RS256 verification against a public key.
inline bool verifyRs256(const QByteArray& publicPem, const QByteArray& payload, const QByteArray& signature)
{
    EVP_PKEY* key = readPublic(publicPem);
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    const bool ok =
        key && EVP_DigestVerifyInit(md, nullptr, EVP_sha256(), nullptr, key) == 1 &&
        EVP_DigestVerify(md, reinterpret_cast<const unsigned char*>(signature.constData()), size_t(signature.size()),
                         reinterpret_cast<const unsigned char*>(payload.constData()), size_t(payload.size())) == 1;
    EVP_MD_CTX_free(md);
    EVP_PKEY_free(key);
    return ok;
}

// The same private key written as PKCS#1 ("BEGIN RSA PRIVATE KEY"), or protected by a password.
inline QByteArray rewritePrivate(const QByteArray& pkcs8Pem, bool pkcs1, const char* password)
{
    EVP_PKEY* key = readPrivate(pkcs8Pem);
    BIO* bio = BIO_new(BIO_s_mem());
    if (pkcs1) {
        OSSL_ENCODER_CTX* ectx =
            OSSL_ENCODER_CTX_new_for_pkey(key, EVP_PKEY_KEYPAIR, "PEM", "type-specific", nullptr);
        OSSL_ENCODER_to_bio(ectx, bio);
        OSSL_ENCODER_CTX_free(ectx);
    } else {
        PEM_write_bio_PrivateKey(bio, key, EVP_aes_256_cbc(), reinterpret_cast<const unsigned char*>(password),
                                 int(strlen(password)), nullptr, nullptr);
    }
    EVP_PKEY_free(key);
    return takeBioText(bio);
}

// An RSA key pair of `bits` made once per test program.
inline const exchange::RsaKeyPair& keyPair(int bits = 2048)
{
    static std::map<int, exchange::RsaKeyPair> pairs;
    auto it = pairs.find(bits);
    if (it == pairs.end())
        it = pairs.emplace(bits, exchange::generateRsaKeyPair(bits).valueOrThrow()).first;
    return it->second;
}

inline QByteArray privatePem(int bits = 2048)
{
    return keyPair(bits).privatePem.view().toByteArray();
}

} // namespace independent
