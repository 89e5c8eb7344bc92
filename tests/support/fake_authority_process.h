#pragma once
// The substitute authority in a process of its own for one test: a free loopback port, a
// fresh state folder (its key pair, and a test CA with a server certificate for 127.0.0.1 and
// localhost), a folder of trusted taxpayer keys and a journal. Tests point the installation
// settings at it and control it through its standard input.
//
// When TAX_AUTHORITY_RECORD names a folder, the tool itself writes each instance's journal,
// key pair, trusted taxpayer keys and issued tokens into a new subfolder of it, named after
// the test.
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

struct InstallSettings;

class FakeAuthorityProcess {
public:
    struct Options {
        QStringList tlsHosts;       // names of the server certificate; empty: 127.0.0.1 and localhost
        QStringList extraArguments; // more options of the tool ("--max-skew", "5", "--fault", json, ...)
        QString recordName;         // name of the record subfolder; empty: test program and function
    };

    FakeAuthorityProcess();
    ~FakeAuthorityProcess();
    FakeAuthorityProcess(const FakeAuthorityProcess&) = delete;
    FakeAuthorityProcess& operator=(const FakeAuthorityProcess&) = delete;

    // Starts the tool and waits until it listens. Returns an error text, empty on success.
    QString start(const Options& options = {});
    // Asks it to quit, and ends it if it does not.
    void stop();
    bool running() const;

    int port() const { return port_; }
    QString productionBase() const { return production_; } // "https://127.0.0.1:<port>/production/"
    QString sandboxBase() const { return sandbox_; }       // "https://127.0.0.1:<port>/sandbox/"
    QString caFile() const { return ca_; }                 // the test CA to trust
    QString keyId() const { return keyId_; }               // id of the authority's public key
    QByteArray authorityPublicPem() const;
    QString stateDir() const;
    QString taxpayerKeysDir() const;
    QString journalFile() const;

    // Points the production and sandbox addresses and the extra CA file at this instance.
    void pointAt(InstallSettings& settings) const;

    // Trusts a taxpayer: writes the public key PEM as <fiscalId>.pem (fiscal id trimmed).
    void trust(const QString& fiscalId, const QByteArray& publicPem) const;

    // Sends one control command and waits for its answer. Returns an error text, empty on
    // success. See tools/fake_authority/control_channel.h for the commands.
    QString command(const QJsonObject& cmd);
    // {"cmd":"fault", ...fault}: path, base, status, body, contentType, delay (ms), missing, times,
    // trickle (ms per byte), nest and size (a generated body).
    QString fault(const QJsonObject& fault);
    QString clearFaults();

    // The journal's lines so far, in order. A line is written before its answer is sent; a
    // request whose scripted delay outlasts the client's time-out is written when the delay ends.
    QList<QJsonObject> journal() const;
    // The endpoint of each journal line ("GET_SERVER_INFORMATION", "GET_TOKEN", ...).
    QStringList endpoints() const;
    // The process's standard error so far (its failure messages).
    QString errorOutput();

private:
    bool readLine(QByteArray& line, int timeoutMs);

    std::unique_ptr<QTemporaryDir> dir_;
    QProcess process_;
    QByteArray pending_;
    int port_ = 0;
    QString production_, sandbox_, ca_, keyId_, publicKeyFile_;
};
