#pragma once
// What the authority remembers while it runs, for each base (production and sandbox are two
// separate services): the tokens it issued, the unique ids it has seen and the invoices it
// accepted with the status its inquiries report.
#include "tax_exchange/core/json_value.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <mutex>
#include <optional>

struct IssuedToken {
    QString base;
    QString fiscalId;
    qint64 expiresMs = 0;
    int number = 0; // the journal names a token by this number, never by its value
};

// The outcome an inquiry reports for an invoice: its status and the messages of its "data".
struct Outcome {
    QString status = QStringLiteral("SUCCESS");
    exchange::JsonValue error = exchange::JsonValue::array();
    exchange::JsonValue warning = exchange::JsonValue::array();

    // {"status":..., "error":[...], "warning":[...]}, the two lists optional.
    static std::optional<Outcome> fromJson(const exchange::JsonValue& v, QString* error);
};

struct StoredInvoice {
    QString base;
    QString referenceNumber;
    QString uid;
    QString fiscalId;
    QString taxId;
    Outcome outcome;
    qint64 hiddenUntilMs = 0; // the inquiries answer "not found" for it until then
};

class RecordFolder;

class AuthorityState {
public:
    // With a record, every token issued is also kept in its tokens.json (number to token).
    explicit AuthorityState(RecordFolder* record = nullptr) : record_(record) {}

    // A new token for the fiscal id, valid for `lifetimeMs`.
    QString issueToken(const QString& base, const QString& fiscalId, qint64 nowMs, qint64 lifetimeMs, int* number);
    std::optional<IssuedToken> token(const QString& value) const;
    // Every token issued so far expires now.
    void expireTokens();

    // Records the unique id of a packet; false when the fiscal id used it before.
    bool claimUid(const QString& base, const QString& fiscalId, const QString& uid);
    // Stores an accepted invoice with the current default outcome and returns it.
    StoredInvoice accept(const QString& base, const QString& fiscalId, const QString& uid, const QString& taxId);

    QList<StoredInvoice> byReference(const QString& base, const QString& fiscalId, const QStringList& refs) const;
    QList<StoredInvoice> byUid(const QString& base, const QString& fiscalId, const QStringList& uids) const;

    // Every invoice accepted from now on is left out of the inquiries' answers for `ms` after
    // its acceptance, as when the inquiry lags the queue; 0 ends it.
    void setInquiryLag(qint64 ms);

    void setDefaultOutcome(const Outcome& o);
    // Changes the outcome of an accepted invoice; false when the reference number is unknown.
    bool setOutcome(const QString& referenceNumber, const Outcome& o);

private:
    QList<StoredInvoice> find(const QString& base, const QString& fiscalId, const QStringList& values,
                              bool (*matches)(const StoredInvoice&, const QString&)) const;

    void recordTokens() const;

    RecordFolder* record_;
    mutable std::mutex mutex_;
    QHash<QString, IssuedToken> tokens_;
    int tokenCount_ = 0;
    QSet<QString> uids_; // base, fiscal id and uid
    QList<StoredInvoice> invoices_;
    Outcome defaultOutcome_;
    qint64 inquiryLagMs_ = 0;
};
