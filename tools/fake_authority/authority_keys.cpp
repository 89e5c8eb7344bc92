/*
 * Loads the authority's RSA key pair from the state folder, or makes a 2048-bit pair and writes it
 * there. It then derives, from the public PEM, the Base64 body that clients are given and a short
 * key id.
 */
#include "tools/fake_authority/authority_keys.h"

#include "tax_exchange/core/rsa_keys.h"
#include "tools/fake_authority/state_files.h"

#include <QCryptographicHash>
#include <QFile>

using namespace Qt::StringLiterals;
using exchange::Result;

exchange::Result<AuthorityKeys> loadOrCreateAuthorityKeys(const QString& stateDir)
{
    const QString privateFile = stateDir + u"/authority_private.pem"_s;
    const QString publicFile = stateDir + u"/authority_public.pem"_s;
    AuthorityKeys keys;
    QString error;
    // Both files must exist to be reused; if either one is missing, a new pair is made and
    // overwrites both.
    if (QFile::exists(privateFile) && QFile::exists(publicFile)) {
        QByteArray priv = readStateFile(privateFile, &error);
        keys.publicPem = readStateFile(publicFile, &error);
        keys.privatePem = exchange::SecretBytes::copyOf(priv);
        // The plain buffer is zeroed once SecretBytes holds its bytes, so the private PEM does not
        // linger in an ordinary QByteArray.
        priv.fill('\0');
        if (!error.isEmpty())
            return Result<AuthorityKeys>::failure(error);
    } else {
        auto pair = exchange::generateRsaKeyPair(2048);
        if (!pair)
            return Result<AuthorityKeys>::failure(pair.error());
        keys.privatePem = std::move(pair.value().privatePem);
        keys.publicPem = pair.value().publicPem;
        if (!(error = writeStateFile(privateFile, keys.privatePem.view(), true)).isEmpty() ||
            !(error = writeStateFile(publicFile, keys.publicPem, false)).isEmpty())
            return Result<AuthorityKeys>::failure(error);
    }
    keys.publicBody = exchange::publicKeyPemBody(keys.publicPem);
    const QByteArray der = QByteArray::fromBase64(keys.publicBody.toLatin1());
    // The id is the first 16 hex digits of the SHA-256 of the key's DER bytes, so a reloaded key
    // keeps its id.
    keys.keyId = QString::fromLatin1(QCryptographicHash::hash(der, QCryptographicHash::Sha256).toHex().left(16));
    return Result<AuthorityKeys>::success(std::move(keys));
}
