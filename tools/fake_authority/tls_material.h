#pragma once
// The TLS material of the server: a CA of its own (kept in the state folder and reused, so a
// client that trusts it once keeps trusting it) and a server certificate signed by it for the
// host names given, made anew at every start.
#include "tax_exchange/core/result.h"

#include <QString>
#include <QStringList>

struct TlsFiles {
    QString caCert;      // tls_ca.pem: what clients trust
    QString serverChain; // tls_server.pem: server certificate followed by the CA certificate
    QString serverKey;   // tls_server_key.pem
};

exchange::Result<TlsFiles> prepareTls(const QString& stateDir, const QStringList& hosts);
