#pragma once
// An invoice as its send and its document need it, read by id in one statement: the header row
// with its company's national id (the lookup tins_lo), its lines in the order the table gives
// them, each with the yeka of its currency (the lookup cut_lo), and the company's switch
// set_opt_jason. The header's values are as the data module's dataset would hold them; the
// lines are read straight into the texts the document builders read.
#include "foundation/dataset_sql.h"
#include "tax_exchange/core/field_row.h"

#include <QList>
#include <QVariantMap>
#include <optional>

class QSqlQuery;

struct InvoiceRecord {
    qint64 id = 0;
    QVariantMap header;
    QList<exchange::FieldRow> lines; // as FieldRow::fromVariants makes them of the lines' dataset rows
    bool set_opt_jason = true;

    QString text(const QString& field) const { return header.value(field).toString(); }

    static dataset_sql::Statement statement(qint64 invoice);
    // The record of the statement's answer; none when the invoice is not there.
    static std::optional<InvoiceRecord> from(QSqlQuery& q);
};
