#pragma once
// The acceptance of a batch's last send, held by the batch to be stored with its next send's
// claim, in that claim's transaction: each invoice then costs one disk flush, not two, and the
// acceptance is still on disk before the next packet leaves. The batch flushes it on its own
// when a send fails and at the batch's end; the destructor does so quietly. Lost with the
// database, the held send stays marked unknown and the next send of its invoice inquires it.
#include "foundation/dataset_sql.h"

#include <QString>
#include <optional>

// An accepted send: its invoice, its send record, its unique id and the authority's reference
// number.
struct SendOutcome {
    qint64 invoice = 0, send = 0;
    QString u_id, referenceNumber;
    // The one function of the database that stores it: the record and the invoice change
    // together or not at all.
    dataset_sql::Statement statement() const;
};

class HeldOutcome {
public:
    HeldOutcome() = default;
    ~HeldOutcome();
    HeldOutcome(const HeldOutcome&) = delete;
    HeldOutcome& operator=(const HeldOutcome&) = delete;

    // Holds `outcome`; one still held is flushed first.
    void hold(const SendOutcome& outcome);
    const std::optional<SendOutcome>& held() const { return outcome_; }
    // A claim's transaction stored it.
    void stored() { outcome_.reset(); }
    // Stores it on its own, once. Throws, with the text of a send whose outcome is not known,
    // when it cannot be stored.
    void flush();

private:
    static void store(const SendOutcome& o);
    std::optional<SendOutcome> outcome_;
};

// The notice of a send that may have reached the authority while its outcome is not known.
extern const QString kSendMaybeSent;
