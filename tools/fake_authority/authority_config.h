#pragma once
// The substitute authority's command line.
#include "tools/fake_authority/fault_script.h"

#include <QList>
#include <QString>
#include <QStringList>

struct AuthorityConfig {
    QString address = QStringLiteral("127.0.0.1");
    int port = 0; // 0: a free port, reported on standard output
    QString productionBase = QStringLiteral("/production/");
    QString sandboxBase = QStringLiteral("/sandbox/");
    QString taxpayerKeys; // <fiscal id>.pem per trusted taxpayer
    QString stateDir;     // the authority's key pair and TLS material
    QStringList tlsHosts{QStringLiteral("127.0.0.1"), QStringLiteral("localhost")};
    QString journal;
    QList<Fault> faults;
    int maxSkewSeconds = 600;
    int tokenLifetimeSeconds = 3600;
    QString outcome = QStringLiteral("SUCCESS");
    QString recordName = QStringLiteral("authority");
    bool exitWithStdin = false; // the end of standard input stops the server (a controlling test died)
};

// Reads the arguments (argv without the program name is not expected: pass the whole list).
// Returns an error text, empty on success; `helpText` gets the usage when asked for.
QString parseArguments(const QStringList& arguments, AuthorityConfig& config, QString* helpText);

// True for a dotted IPv4 address ("127.0.0.1").
bool isIpv4Literal(const QString& text);

// True for an address on this machine's loopback range, the only one the server listens on.
bool isLoopbackAddress(const QString& address);
