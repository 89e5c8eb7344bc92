#pragma once
// The authority's JSON document of one invoice, built from text templates whose placeholders
// are filled with the invoice's columns. The text keeps the placeholders taxid_, fdate_ and
// now_ (and the cancellation taxid_ and fdate_) for the normalisation of the send to fill.
//
// Window methods backed here: Tdm::say_jason and Tdm::say_jason_ebtal.
//
// Unlike plain template filling, every value is made safe for its position: a value in a
// string position is JSON-escaped, and a value in a bare position must be a JSON number or
// empty (null), so no column can add or change members of the signed document.
#include "tax_exchange/core/field_row.h"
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

// The invoice document (subjects 1, 2 and 4). Fails, naming the member, for a field missing
// from a row or a value that is not a number in a numeric member.
Result<QString> say_jason(const InvoiceRows& invoice);

// The cancellation document (subject 3) of the header row (ir_taxid, inno, ins_id, tins_lo).
Result<QString> say_jason_ebtal(const FieldRow& header);

// The fields the builders read, for the window layer that fills the rows.
QStringList invoiceHeaderFields(); // header and payment columns, tins_lo included
QStringList invoiceLineFields();   // cut_lo included

} // namespace exchange
