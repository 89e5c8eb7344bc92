#pragma once
// The taxpayers' public keys that the authority trusts: <fiscal id>.pem in one folder, read
// at each request so that a test can add a taxpayer while the server runs.
#include <QByteArray>
#include <QString>
#include <optional>

class RecordFolder;

class TaxpayerKeys {
public:
    TaxpayerKeys(QString dir, RecordFolder* record) : dir_(std::move(dir)), record_(record) {}

    // A fiscal id that can name a key file: ASCII letters and digits only.
    static bool isSafeFiscalId(const QString& fiscalId);
    // The PEM public key of the taxpayer; empty when none is trusted.
    std::optional<QByteArray> publicPem(const QString& fiscalId) const;
    // Copies every key of the folder into the record.
    void recordAll() const;

private:
    QString dir_;
    RecordFolder* record_;
};
