#pragma once
// Encryption of the invoice document for the authority: the compact UTF-8 document XORed with
// a new random 32-character key, then AES-256-GCM under that key with a 16-character nonce,
// and the key itself wrapped with the authority's RSA public key (RSA-OAEP, SHA-256).
//
// Window methods backed here: Tfm_sys::encrypt_xor_aes, Tfm_sys::myxor2, Tfm_sys::aesgcmencrypt,
// Tfm_sys::rsa_encrypt_chilkat (rsa_encrypt_oaep) and GenerateRandomString.
#include "tax_exchange/core/result.h"
#include "tax_exchange/core/secret_bytes.h"

#include <QByteArray>
#include <QString>

namespace exchange {

class JsonValue;

// The 62 ASCII letters and digits the payload key and nonce are drawn from.
QString alphanumerics();

// ALength characters, each drawn independently and uniformly from ACharSequence with the
// system's cryptographically secure generator. Fails for an empty alphabet or when the
// generator fails.
Result<QString> GenerateRandomString(int ALength, const QString& ACharSequence);

// XOR of two byte strings: the shorter one (the second when the lengths are equal) repeated
// over the longer one, then every zero byte at the end of the result removed. An empty
// shorter string leaves the longer one as it is.
QByteArray myxor2(QByteArrayView a, QByteArrayView b);

// AES-256-GCM (NIST SP 800-38D) of `plaintext` with a nonce of any length of at least one byte
// and a 128-bit tag: the ciphertext followed by the tag.
Result<QByteArray> aes256GcmSeal(QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext,
                                 QByteArrayView aad = {});

// The authority's side of aes256GcmSeal: the plaintext when the tag matches.
Result<SecretBytes> aes256GcmOpen(QByteArrayView key, QByteArrayView nonce, QByteArrayView sealed,
                                  QByteArrayView aad = {});

// Standard Base64 of aes256GcmSeal of S under key_ (32 bytes) and iv_, without additional data.
Result<QString> aesgcmencrypt(QByteArrayView S, QByteArrayView key_, QByteArrayView iv_);

// Standard Base64 of the RSAES-OAEP encryption of S (SHA-256 as OAEP and MGF1 hash, empty
// label) with the RSA public key in PEM.
Result<QString> rsa_encrypt_oaep(QByteArrayView S, QByteArrayView publicKeyPem);

// The authority's side of rsa_encrypt_oaep: the plaintext of the Base64 ciphertext.
Result<SecretBytes> rsa_decrypt_oaep(const QString& ciphertextBase64, QByteArrayView privateKeyPem);

// The PEM text of the authority's public key from its published Base64 body: the marker lines
// of a public key around it, each on its own line (CR LF), the whole trimmed.
QByteArray publicKeyPemFromBody(const QString& pubKey);

// The encrypted document and what the packet needs of it.
struct EncryptedPayload {
    SecretBytes secretkey;          // 32 ASCII letters and digits: XOR and AES-256 key
    QByteArray iv;                  // 16 ASCII letters and digits: the GCM nonce
    SecretBytes str_body_xor;       // the XORed compact document
    QString str_body_aesgcmencrypt; // Base64 of ciphertext and tag: the packet's "data"

    // The packet's "iv": the nonce bytes in lower-case hexadecimal.
    QString ivHex() const;
};

// Draws a new key and nonce, writes str_memo (trimmed) as compact JSON in document order,
// XORs its UTF-8 bytes with the key and encrypts the result. Fails when str_memo is not JSON.
Result<EncryptedPayload> encrypt_xor_aes(const QString& str_memo);
// The same for the document's tree (the send's document, filled by the normalisation).
Result<EncryptedPayload> encrypt_xor_aes(const JsonValue& document);
// encrypt_xor_aes under the key and nonce given (32 and 16 bytes) instead of new ones.
Result<EncryptedPayload> encrypt_xor_aes(const JsonValue& document, const SecretBytes& secretkey, QByteArrayView iv);

// The packet's "symmetricKey": rsa_encrypt_oaep of the lower-case hexadecimal text of the
// payload key (the 64 hexadecimal characters are encrypted, not the raw key).
Result<QString> wrap_symmetric_key(const SecretBytes& secretkey, QByteArrayView publicKeyPem);

} // namespace exchange
