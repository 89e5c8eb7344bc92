#pragma once
// The authority's JSON document of one invoice, built from the invoice's columns by the
// member tables of its header, payment and line templates.
//
// Window methods backed here: Tdm::say_jason and Tdm::say_jason_ebtal.
//
// A send builds the document once, as a tree, and takes everything from that tree: the text
// the window shows, the signing text and the payload. The text is the one the templates give
// when their placeholders are filled one after another; it keeps the placeholders taxid_,
// fdate_ and now_ (the cancellation taxid_ and fdate_) until the normalisation fills them.
//
// Unlike plain template filling, every value is made safe for its position: a value in a
// string position is JSON-escaped, and a value in a bare position must be a JSON number or
// empty (null), so no column can add or change members of the signed document.
#include "tax_exchange/core/field_row.h"
#include "tax_exchange/core/json_value.h"
#include "tax_exchange/core/result.h"

#include <QList>
#include <QStringList>

namespace exchange {

struct InvoiceRows {
    // The tbl_page_header row with its payment columns (pey_*) and the lookup tins_lo (the
    // national id co_sehnase_meli of the invoice's company).
    FieldRow header;
    // The tbl_page_body rows of the invoice in dataset order, each with the lookup cut_lo
    // (the yeka of its currency in tbl_arz_codes).
    QList<FieldRow> lines;
    // The company's switch set_opt_jason: drop members whose value is null.
    bool set_opt_jason = true;
};

class InvoiceDocument {
public:
    // The document: header, body, payments and extension. Until fill() the members the
    // normalisation fills (taxid, indatim, indati2m) hold null.
    const JsonValue& tree() const noexcept { return tree_; }

    // The document text: one member a line, lines broken by carriage returns alone, the
    // placeholders in place of the members fill() has not filled yet.
    QString text() const;

    // The normalisation's part: the tax id and the invoice time (Unix milliseconds) in their
    // members, indati2m null.
    void fill(const QString& taxId, qint64 invoiceTime);
    bool filled() const noexcept { return filled_; }

private:
    friend Result<InvoiceDocument> invoiceDocument(const InvoiceRows& invoice);
    friend Result<InvoiceDocument> cancellationDocument(const FieldRow& header);

    JsonValue tree_;
    bool cancellation_ = false;
    bool dropNulls_ = false;
    bool filled_ = false;
};

// The invoice document (subjects 1, 2 and 4). Fails, naming the member, for a field missing
// from a row or a value that is not a number in a numeric member.
Result<InvoiceDocument> invoiceDocument(const InvoiceRows& invoice);

// The cancellation document (subject 3) of the header row (ir_taxid, inno, ins_id, tins_lo).
Result<InvoiceDocument> cancellationDocument(const FieldRow& header);

// The texts of the two documents.
Result<QString> say_jason(const InvoiceRows& invoice);
Result<QString> say_jason_ebtal(const FieldRow& header);

// The fields the builders read, for the window layer that fills the rows.
QStringList invoiceHeaderFields(); // header and payment columns, tins_lo included
QStringList invoiceLineFields();   // cut_lo included

} // namespace exchange
