#pragma once
// RSA key pairs made on this machine (a demo company's keys, the keys of tests).
#include "tax_exchange/core/result.h"
#include "tax_exchange/core/secret_bytes.h"

#include <QByteArray>
#include <QString>

namespace exchange {

struct RsaKeyPair {
    SecretBytes privatePem; // PKCS#8 PEM, no password
    QByteArray publicPem;   // SubjectPublicKeyInfo PEM
};

Result<RsaKeyPair> generateRsaKeyPair(int bits = 2048);

// The Base64 body of a public key PEM, marker lines and line breaks removed: the form in which
// the authority publishes its key.
QString publicKeyPemBody(QByteArrayView publicPem);

} // namespace exchange
