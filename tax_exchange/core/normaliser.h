#pragma once
// Normalisation of the invoice document before a send: the placeholders the builders left are
// filled, the invoice gets a new unique id (and its tax id when it has none), and the document
// is flattened into the signing text (the value of every field in sorted key order, joined by
// "#"), which is then signed.
//
// Window method backed here: Tfm_sys::normal (normal() below); normalisedText() is its
// flattening alone.
#include "tax_exchange/core/invoice_time.h"
#include "tax_exchange/core/json_value.h"
#include "tax_exchange/core/result.h"

#include <QByteArrayView>
#include <QString>
#include <functional>

namespace exchange {

struct NormalInput {
    QString Memo_data;     // the document as the builder returned it
    QString factor_inno;   // the invoice's inno
    QString factor_date;   // the invoice's Solar Hijri date (tarikh)
    QString shenase_yekta; // the fiscal memory id of the mode
    QString tax_id;        // the invoice's tax id before this send; empty when it has none
};

struct NormalOutput {
    QString str_memo;        // the filled document (shown in mem_jas_ersal)
    QString str_body_normal; // the signing text (shown trimmed in mem_normal)
    QString dataSignature;   // its RS256 signature (shown in mem_emza)
    QString u_id;            // the new unique id
    QString tax_id;          // the tax id the document carries
    JsonValue document;      // str_memo parsed, for the payload (encrypt_xor_aes)
};

// Stores the new unique id and the tax id on the invoice header. It runs before the document is
// parsed, so the ids stay saved when a later step fails. A failure (or an exception, which
// passes through normal()) ends the normalisation.
using StoreIds = std::function<Status(const QString& u_id, const QString& tax_id)>;

// The normalisation of one send. Fails with a clear message for an invoice date that cannot be
// converted, an inno that is not hexadecimal (when a tax id must be made), a document that is
// not JSON or lacks its header, body or payments, and an unreadable private key.
Result<NormalOutput> normal(const NormalInput& input, QByteArrayView privateKeyPem, const StoreIds& storeIds,
                            const Clock& clock = systemClock());

// The signing text of a filled document.
Result<QString> normalisedText(const QString& str_memo);

} // namespace exchange
