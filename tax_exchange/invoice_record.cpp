#include "tax_exchange/invoice_record.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QString kLines = u"record_lines"_s;
const QString kSetOptJason = u"record_set_opt_jason"_s;

// A line's value as the text FieldRow::fromVariants makes of the dataset's value: an integer
// column's number in decimal digits, a floating one's in general format. Made here without the
// value in between, as a line holds a few dozen of them.
QString lineText(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return {};
    case QJsonValue::Double: {
        const double d = v.toDouble();
        if (std::trunc(d) == d && std::fabs(d) < 9007199254740992.0)
            return QString::number(qint64(d));
        return exchange::generalFloatText(d);
    }
    case QJsonValue::Bool:
        return v.toBool() ? u"true"_s : u"false"_s;
    case QJsonValue::String:
        return v.toString();
    default:
        return v.toVariant().toString();
    }
}

} // namespace

dataset_sql::Statement InvoiceRecord::statement(qint64 invoice)
{
    // A company missing gives no national id and keeps null members out, as the company row
    // the list follows would.
    return {u"select h.*, co.co_sehnase_meli as tins_lo, "
            u"case when co.id is null then true else coalesce(co.set_opt_jason, false) end as record_set_opt_jason, "
            u"(select coalesce(json_agg(to_jsonb(b) || jsonb_build_object('cut_lo', a.yeka)), '[]'::json) "
            u"from tbl_page_body b left join tbl_arz_codes a on a.id = b.cut_id where b.header_id = h.id) "
            u"as record_lines "
            u"from tbl_page_header h left join tbl_sherkat co on co.id = h.sherkat_id where h.id = ?"_s,
            {invoice}};
}

std::optional<InvoiceRecord> InvoiceRecord::from(QSqlQuery& q)
{
    if (!q.next())
        return std::nullopt;
    InvoiceRecord r;
    const QSqlRecord columns = q.record();
    for (int i = 0; i < columns.count(); ++i) {
        const QString name = columns.fieldName(i);
        const QVariant v = q.value(i);
        if (name == kLines) {
            const QJsonArray lines = QJsonDocument::fromJson(v.toString().toUtf8()).array();
            r.lines.reserve(lines.size());
            for (const QJsonValue& line : lines) {
                exchange::FieldRow values;
                const QJsonObject o = line.toObject();
                // An object's members come in the order of their names, so each goes at the end.
                for (auto it = o.begin(); it != o.end(); ++it)
                    values.set(it.key(), lineText(it.value()));
                r.lines << std::move(values);
            }
        } else if (name == kSetOptJason) {
            r.set_opt_jason = v.toBool();
        } else {
            r.header.insert(name, v.isNull() ? QVariant() : v);
        }
    }
    r.id = r.header.value(u"id"_s).toLongLong();
    return r;
}
