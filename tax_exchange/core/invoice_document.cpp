#include "tax_exchange/core/invoice_document.h"

#include "tax_exchange/core/json_value.h"

#include <span>
#include <vector>

using namespace Qt::StringLiterals;

namespace exchange {

namespace {

// One member line of a template: its name, whether its value stands in quotes, its
// placeholder and the column that fills it (none for those left to the normalisation).
struct Member {
    QStringView name;
    bool quoted;
    QStringView placeholder;
    QStringView field;
};

constexpr Member kHeader[] = {
    {u"taxid", true, u"taxid_", {}},
    {u"indatim", false, u"fdate_", {}},
    {u"indati2m", false, u"now_", {}},
    {u"inty", false, u"_inty_", u"inty_id"},
    {u"inno", true, u"inno_", u"inno"},
    {u"inp", false, u"_inp_", u"inp_id"},
    {u"ins", false, u"_ins_", u"ins_id"},
    {u"tins", true, u"_tins_", u"tins_lo"},
    {u"tob", false, u"_tob_", u"tob_id"},
    {u"bid", true, u"_bid_", u"bid"},
    {u"tinb", true, u"_tinb_", u"tinb"},
    {u"sbc", true, u"_sbc_", u"sbc"},
    {u"bpc", true, u"_bpc_", u"bpc"},
    {u"bbc", true, u"_bbc_", u"bbc"},
    {u"ft", false, u"_ft_", u"ft_id"},
    {u"bpn", true, u"_bpn_", u"bpn"},
    {u"scln", true, u"_scln_", u"scln"},
    {u"scc", true, u"_scc_", u"scc"},
    {u"cdcn", true, u"_cdcn_", u"cdcn"},
    {u"cdcd", false, u"_cdcd_", u"cdcd"},
    {u"crn", true, u"_crn_", u"crn"},
    {u"billid", true, u"_billid_", u"billid"},
    {u"tprdis", false, u"_tprdis_", u"tprdis"},
    {u"tdis", false, u"_tdis_", u"tdis"},
    {u"tadis", false, u"_tadis_", u"tadis"},
    {u"tvam", false, u"_tvam_", u"tvam"},
    {u"todam", false, u"_todam_", u"todam"},
    {u"tbill", false, u"_tbill_", u"tbill"},
    {u"tonw", false, u"_tonw_", u"tonw"},
    {u"tocv", false, u"_tocv_", u"tocv"},
    {u"torv", false, u"_torv_", u"torv"},
    {u"setm", false, u"_setm_", u"setm_id"},
    {u"cap", false, u"_cap_", u"cap"},
    {u"insp", false, u"_insp_", u"insp"},
    {u"tvop", false, u"_tvop_", u"tvop"},
    {u"tinc", false, u"_tinc_", u"tinc"},
    {u"tax17", false, u"_tax17_", u"tax17"},
};

constexpr Member kPayment[] = {
    {u"iinn", false, u"_iinn_", u"pey_iinn"},
    {u"acn", false, u"_acn_", u"pey_acn"},
    {u"trmn", false, u"_trmn_", u"pey_trmn"},
    {u"pmt", false, u"_pmt_", u"pey_pmt_id"},
    {u"trn", true, u"_trn_", u"pey_trn"},
    {u"pcn", false, u"_pcn_", u"pey_pcn"},
    {u"pid", true, u"_pid_", u"pey_pid"},
    {u"pdt", false, u"_pdt_", u"pey_pdt"},
    {u"pv", false, u"_pv_", u"pey_pv"},
};

constexpr Member kLine[] = {
    {u"sstid", true, u"_sstid_", u"sstid"},
    {u"sstt", true, u"_sstt_", u"sstt"},
    {u"am", false, u"_am_", u"am"},
    {u"mu", true, u"_mu_", u"mu_id"},
    {u"nw", false, u"_nw_", u"nw"},
    {u"fee", false, u"_fee_", u"fee"},
    {u"cfee", false, u"_cfee_", u"cfee"},
    {u"cut", true, u"_cut_", u"cut_lo"},
    {u"exr", false, u"_exr_", u"exr"},
    {u"ssrv", false, u"_ssrv_", u"ssrv"},
    {u"sscv", false, u"_sscv_", u"sscv"},
    {u"prdis", false, u"_prdis_", u"prdis"},
    {u"dis", false, u"_dis_", u"dis"},
    {u"adis", false, u"_adis_", u"adis"},
    {u"vra", false, u"_vra_", u"vra"},
    {u"vam", false, u"_vam_", u"vam"},
    {u"odt", false, u"_odt_", u"odt"},
    {u"odr", false, u"_odr_", u"odr"},
    {u"odam", false, u"_odam_", u"odam"},
    {u"olt", false, u"_olt_", u"olt"},
    {u"olr", false, u"_olr_", u"olr"},
    {u"olam", false, u"_olam_", u"olam"},
    {u"consfee", false, u"_consfee_", u"consfee"},
    {u"spro", false, u"_spro_", u"spro"},
    {u"bros", false, u"_bros_", u"bros"},
    {u"tcpbs", false, u"_tcpbs_", u"tcpbs"},
    {u"cui", false, u"_cui_", u"cui"},
    {u"cop", false, u"_cop_", u"cop"},
    {u"vop", false, u"_vop_", u"vop"},
    {u"bsrn", true, u"_bsrn_", u"bsrn"},
    {u"tsstam", false, u"_tsstam_", u"tsstam"},
    {u"pspd", false, u"_pspd_", u"pspd"},
};

constexpr Member kCancellation[] = {
    {u"taxid", true, u"taxid_", {}},
    {u"indatim", false, u"fdate_", {}},
    {u"inno", true, u"inno_", u"inno"},
    {u"irtaxid", true, u"_irantax_", u"ir_taxid"},
    {u"ins", false, u"_ins_", u"ins_id"},
    {u"tins", true, u"_tins_", u"tins_lo"},
};

// The header's reference member (irtaxid, of a referenced invoice) follows this member.
constexpr QStringView kReferenceAfter = u"inno";
// The payment's last member, written with one blank more.
constexpr QStringView kPaymentLast = u"pv";

// The row a message names: "invoice header", or "invoice line 3"; written only for a message.
struct RowName {
    QStringView what;
    qsizetype number = 0;
    QString text() const { return number > 0 ? what % u' ' % QString::number(number) : what.toString(); }
};

// A member name of the tables above as a QString that uses the table's text, not a copy: the
// tables last as long as the program.
QString literal(QStringView name)
{
    return QString::fromRawData(reinterpret_cast<const QChar*>(name.utf16()), name.size());
}

// How each part of the document decides the values of its members.
struct Rules {
    bool invoice;   // the invoice document; the cancellation takes every value as it comes
    bool dropNulls; // the null-dropping step: members whose value is null are left out
};

// `text` without the code points up to U+0020 at either end.
QStringView trimmedView(const QString& text)
{
    QStringView v(text);
    while (!v.isEmpty() && v.front().unicode() <= 0x20)
        v = v.sliced(1);
    while (!v.isEmpty() && v.back().unicode() <= 0x20)
        v.chop(1);
    return v;
}

// The value a member gets from its column's text `value` (`whole`: the same text, which the
// value then shares): a quoted one its text, a bare one the number it is. With the null
// option an empty text is the word null. In the invoice document the word null in any letter
// case is null, and a null member is left out when nulls are dropped, except a quoted value
// that is not the lower-case word, which the templates' null-dropping step never saw as
// null. False with `error` for a bare value that is not a number.
bool addValue(JsonValue& object, QStringView name, bool quoted, QStringView value, const QString* whole,
              const Rules& rules, const RowName& rowName, QString& error)
{
    const bool empty = value.isEmpty();
    const bool lowerNull = empty || value == u"null";
    const bool isNull = lowerNull || (value.size() == 4 && value.compare(u"null", Qt::CaseInsensitive) == 0);
    const auto text = [&] { return empty ? u"null"_s : whole ? *whole
                                                             : value.toString(); };
    if (quoted) {
        if (!rules.invoice || !isNull)
            object.addScalarMember(literal(name), JsonValue::Kind::String, text());
        else if (!rules.dropNulls || !lowerNull)
            object.addScalarMember(literal(name), JsonValue::Kind::Null);
        return true;
    }
    if (!isNull && !isJsonNumber(value)) {
        error = u"The value '%1' of the member '%2' of the %3 is not a number"_s.arg(text(), name, rowName.text());
        return false;
    }
    if (!isNull)
        object.addScalarMember(literal(name), JsonValue::Kind::Number, text());
    else if (!rules.invoice || !rules.dropNulls)
        object.addScalarMember(literal(name), JsonValue::Kind::Null);
    return true;
}

// Where each member's field stood in the row before; the rows of one dataset agree.
using FieldHints = std::vector<FieldRow::Hint>;

// The object of one template: each member's column with the null option, or null for those
// the normalisation fills. `reference`, when not empty, is the irtaxid member's text.
Result<JsonValue> filledObject(std::span<const Member> members, const FieldRow& row, const Rules& rules,
                               const RowName& rowName, FieldHints& hints, const QString* reference = nullptr)
{
    JsonValue object = JsonValue::object();
    object.reserve(members.size() + 1);
    hints.resize(members.size());
    QString error;
    for (size_t i = 0; i < members.size(); ++i) {
        const Member& m = members[i];
        if (m.field.isEmpty()) {
            object.addScalarMember(literal(m.name), JsonValue::Kind::Null);
        } else {
            const QString* text = row.find(m.field, hints[i]);
            if (!text)
                return Result<JsonValue>::failure(u"The %1 has no field '%2'"_s.arg(rowName.text(), m.field));
            const QStringView value = trimmedView(*text);
            if (!addValue(object, m.name, m.quoted, value, value.size() == text->size() ? text : nullptr, rules,
                          rowName, error))
                return Result<JsonValue>::failure(error);
        }
        // Not trimmed: blanks alone make a member of blanks.
        if (reference && m.name == kReferenceAfter)
            addValue(object, u"irtaxid", true, *reference, reference, rules, rowName, error);
    }
    return Result<JsonValue>::success(std::move(object));
}

QStringList fieldsOf(std::span<const Member> members)
{
    QStringList out;
    for (const Member& m : members)
        if (!m.field.isEmpty())
            out << m.field.toString();
    return out;
}

// The placeholder an unfilled member of the header stands for in the text, or nothing.
QStringView placeholderOf(QStringView name)
{
    if (name == u"taxid")
        return u"\"taxid_\"";
    if (name == u"indatim")
        return u"fdate_";
    if (name == u"indati2m")
        return u"now_";
    return {};
}

void appendValue(QString& out, const JsonValue& v)
{
    switch (v.kind()) {
    case JsonValue::Kind::String:
        out += u'"';
        appendTemplateEscaped(out, v.text());
        out += u'"';
        break;
    case JsonValue::Kind::Number: out += v.text(); break;
    case JsonValue::Kind::Bool: out += v.boolValue() ? u"true" : u"false"; break;
    default: out += u"null"; break;
    }
}

// The member lines of `object`, "name": value, joined by a comma and a carriage return.
void appendMemberLines(QString& out, const JsonValue& object, QStringView indent, bool header, bool filled)
{
    bool first = true;
    for (const JsonMember& m : object.members()) {
        if (!first)
            out += u",\r";
        first = false;
        out += indent;
        if (!indent.isEmpty() && m.name == kPaymentLast)
            out += u' ';
        out += u'"';
        out += m.name;
        out += u"\": ";
        const QStringView placeholder = header && !filled ? placeholderOf(m.name) : QStringView();
        if (!placeholder.isEmpty())
            out += placeholder;
        else
            appendValue(out, m.value);
    }
}

} // namespace

QString InvoiceDocument::text() const
{
    const JsonValue& header = *tree_.member(u"header");
    QString out;
    out.reserve(1024);
    out += u"{\r\"header\": {\r ";
    appendMemberLines(out, header, {}, true, filled_);
    out += u" \r   },\r";
    if (cancellation_) {
        out += u"   \"body\": [],\r   \"payments\": [],\r";
    } else {
        // The shapes the templates had: the null-dropping step began each kept line with a
        // carriage return, and without it the payment's last line ended with one.
        out += u"   \"body\": [\r   ";
        bool first = true;
        for (const JsonValue& line : tree_.member(u"body")->elements()) {
            out += first ? u"{\r" : u",{\r";
            first = false;
            if (dropNulls_ && !line.members().empty())
                out += u'\r';
            appendMemberLines(out, line, {}, false, filled_);
            out += u"\r}";
        }
        out += u"\r   ],\r   \"payments\": [";
        for (const JsonValue& payment : tree_.member(u"payments")->elements()) {
            out += dropNulls_ ? u"{\r\r" : u"{\r";
            appendMemberLines(out, payment, u" ", false, filled_);
            out += dropNulls_ ? u"\r}" : u"\r\r}";
        }
        out += u"],\r";
    }
    out += u"   \"extension\": null\r }";
    return out;
}

void InvoiceDocument::fill(const QString& taxId, qint64 invoiceTime)
{
    JsonValue& header = *tree_.member(u"header");
    *header.member(u"taxid") = JsonValue::string(taxId);
    *header.member(u"indatim") = JsonValue::number(QString::number(invoiceTime));
    if (JsonValue* now = header.member(u"indati2m"))
        *now = JsonValue();
    filled_ = true;
}

Result<InvoiceDocument> invoiceDocument(const InvoiceRows& invoice)
{
    const FieldRow& h = invoice.header;
    const QString* irTaxid = h.find(u"ir_taxid");
    if (!irTaxid)
        return Result<InvoiceDocument>::failure(u"The invoice header has no field 'ir_taxid'"_s);
    const Rules rules{true, invoice.set_opt_jason};

    FieldHints hints;
    Result<JsonValue> header =
        filledObject(kHeader, h, rules, {u"invoice header"}, hints, irTaxid->isEmpty() ? nullptr : irTaxid);
    if (!header)
        return Result<InvoiceDocument>::failure(header.error());
    hints.clear();
    Result<JsonValue> payment = filledObject(kPayment, h, rules, {u"invoice payment"}, hints);
    if (!payment)
        return Result<InvoiceDocument>::failure(payment.error());

    JsonValue body = JsonValue::array();
    body.reserve(size_t(invoice.lines.size()));
    hints.clear();
    for (qsizetype i = 0; i < invoice.lines.size(); ++i) {
        if (i + 1 < invoice.lines.size())
            invoice.lines[i + 1].prefetch();
        Result<JsonValue> line = filledObject(kLine, invoice.lines[i], rules, {u"invoice line", i + 1}, hints);
        if (!line)
            return Result<InvoiceDocument>::failure(line.error());
        body.append(std::move(line).value());
    }
    JsonValue payments = JsonValue::array();
    if (!payment.value().members().empty())
        payments.append(std::move(payment).value());

    InvoiceDocument doc;
    doc.dropNulls_ = invoice.set_opt_jason;
    doc.tree_ = JsonValue::object();
    doc.tree_.reserve(4);
    doc.tree_.addMember(u"header"_s, std::move(header).value());
    doc.tree_.addMember(u"body"_s, std::move(body));
    doc.tree_.addMember(u"payments"_s, std::move(payments));
    doc.tree_.addMember(u"extension"_s, JsonValue());
    return Result<InvoiceDocument>::success(std::move(doc));
}

Result<InvoiceDocument> cancellationDocument(const FieldRow& header)
{
    FieldHints hints;
    Result<JsonValue> filled = filledObject(kCancellation, header, Rules{false, false}, {u"invoice header"}, hints);
    if (!filled)
        return Result<InvoiceDocument>::failure(filled.error());
    InvoiceDocument doc;
    doc.cancellation_ = true;
    doc.tree_ = JsonValue::object();
    doc.tree_.reserve(4);
    doc.tree_.addMember(u"header"_s, std::move(filled).value());
    doc.tree_.addMember(u"body"_s, JsonValue::array());
    doc.tree_.addMember(u"payments"_s, JsonValue::array());
    doc.tree_.addMember(u"extension"_s, JsonValue());
    return Result<InvoiceDocument>::success(std::move(doc));
}

Result<QString> say_jason(const InvoiceRows& invoice)
{
    Result<InvoiceDocument> doc = invoiceDocument(invoice);
    if (!doc)
        return Result<QString>::failure(doc.error());
    return Result<QString>::success(doc.value().text());
}

Result<QString> say_jason_ebtal(const FieldRow& header)
{
    Result<InvoiceDocument> doc = cancellationDocument(header);
    if (!doc)
        return Result<QString>::failure(doc.error());
    return Result<QString>::success(doc.value().text());
}

QStringList invoiceHeaderFields()
{
    return QStringList{u"ir_taxid"_s} + fieldsOf(kHeader) + fieldsOf(kPayment);
}

QStringList invoiceLineFields()
{
    return fieldsOf(kLine);
}

} // namespace exchange
