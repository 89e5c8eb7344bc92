#pragma once
// An invoice as its send and its document need it, read by id in one statement: the header row
// with its company's national id (the lookup tins_lo), its lines in the order the table gives
// them, each with the yeka of its currency (the lookup cut_lo), and the company's switch
// set_opt_jason. Values are as the data module's datasets would hold them.
#include "foundation/dataset_sql.h"

#include <QList>
#include <QVariantMap>
#include <optional>

class QSqlQuery;

struct InvoiceRecord {
    qint64 id = 0;
    QVariantMap header;
    QList<QVariantMap> lines;
    bool set_opt_jason = true;

    QString text(const QString& field) const { return header.value(field).toString(); }

    static dataset_sql::Statement statement(qint64 invoice);
    // The record of the statement's answer; none when the invoice is not there.
    static std::optional<InvoiceRecord> from(QSqlQuery& q);
};
