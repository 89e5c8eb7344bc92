#pragma once
// The authority's own RSA key pair, with which taxpayers wrap the invoice keys. Kept in the
// state folder and reused, so a client that cached the public key keeps a valid one.
#include "tax_exchange/core/result.h"
#include "tax_exchange/core/secret_bytes.h"

#include <QByteArray>
#include <QString>

struct AuthorityKeys {
    exchange::SecretBytes privatePem;
    QByteArray publicPem;
    QString publicBody; // the Base64 body, as GET_SERVER_INFORMATION publishes it
    QString keyId;      // derived from the public key, so it follows the key
};

// Reads authority_private.pem and authority_public.pem of the folder, or makes and writes them.
exchange::Result<AuthorityKeys> loadOrCreateAuthorityKeys(const QString& stateDir);
