#pragma once
// Normalisation of the invoice document before a send: the placeholders the builders left are
// filled, the invoice gets a new unique id (and its tax id when it has none), and the document
// is flattened into the signing text (the value of every field in sorted key order, joined by
// "#"), which is then signed.
//
// Window method backed here: Tfm_sys::normal (normal() below); normalisedText() is its
// flattening alone.
#include "tax_exchange/core/invoice_document.h"
#include "tax_exchange/core/invoice_time.h"
#include "tax_exchange/core/json_value.h"
#include "tax_exchange/core/result.h"

#include <QByteArrayView>
#include <QString>
#include <functional>

namespace exchange {

struct NormalInput {
    QString factor_inno;   // the invoice's inno
    QString factor_date;   // the invoice's Solar Hijri date (tarikh)
    QString shenase_yekta; // the fiscal memory id of the mode
    QString tax_id;        // the invoice's tax id before this send; empty when it has none
};

struct NormalOutput {
    QString str_body_normal; // the signing text (shown trimmed in mem_normal)
    QString dataSignature;   // its RS256 signature (shown in mem_emza)
    QString u_id;            // the new unique id
    QString tax_id;          // the tax id the document carries
};

// Stores the new unique id and the tax id on the invoice header. It runs before the document is
// filled, so the ids stay saved when a later step fails. A failure (or an exception, which
// passes through normal()) ends the normalisation.
using StoreIds = std::function<Status(const QString& u_id, const QString& tax_id)>;

// The normalisation of one send: fills `document` in place (its text is then str_memo) and
// takes the signing text from its tree. Fails with a clear message for an invoice date that
// cannot be converted, an inno that is not hexadecimal (when a tax id must be made), no
// document (a subject that has none; after the ids are stored) and an unreadable private key.
Result<NormalOutput> normal(InvoiceDocument* document, const NormalInput& input, QByteArrayView privateKeyPem,
                            const StoreIds& storeIds, const Clock& clock = systemClock());

// The signing text of a document: of a filled document's text, or of its tree.
Result<QString> normalisedText(const QString& str_memo);
Result<QString> normalisedText(const JsonValue& document);

} // namespace exchange
