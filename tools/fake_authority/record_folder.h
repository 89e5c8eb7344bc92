#pragma once
// The record of one instance for later inspection: when TAX_AUTHORITY_RECORD names a folder,
// each instance makes a new subfolder there with its journal, its key pair, the taxpayer keys
// it trusts and the tokens it issued, so that an outside verifier can rebuild every signed
// request.
#include <QByteArrayView>
#include <QString>
#include <mutex>

class RecordFolder {
public:
    // Makes <root>/<name>-<time>-<pid>. Returns an error text, empty on success (also when no
    // root is set: then nothing is recorded).
    QString open(const QString& root, const QString& name);
    bool active() const { return !dir_.isEmpty(); }
    const QString& dir() const { return dir_; }

    // Copies a file into the record under `relativeName` (once; later copies of the same name
    // are skipped).
    void copy(const QString& source, const QString& relativeName);
    // Writes (or replaces) a file of the record, readable by the owner only.
    void writePrivate(const QString& relativeName, QByteArrayView bytes);
    // Keeps a taxpayer's key as taxpayer_keys/<fiscal id>.pem. A different key already kept
    // there moves aside to <fiscal id>.1.pem, .2.pem, ... in the order the keys were replaced,
    // so requests signed with an earlier key can still be checked.
    void keepTaxpayerKey(const QString& fiscalId, QByteArrayView pem);

private:
    QString dir_;
    std::mutex mutex_;
};
