#include "tax_exchange/core/invoice_document.h"

#include "foundation/core/text_rules.h"
#include "tax_exchange/core/json_value.h"
#include "tax_exchange/core/template_text.h"

#include <span>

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
    {u"taxid", true, u"taxid_", {}},         {u"indatim", false, u"fdate_", {}},
    {u"indati2m", false, u"now_", {}},       {u"inty", false, u"_inty_", u"inty_id"},
    {u"inno", true, u"inno_", u"inno"},      {u"inp", false, u"_inp_", u"inp_id"},
    {u"ins", false, u"_ins_", u"ins_id"},    {u"tins", true, u"_tins_", u"tins_lo"},
    {u"tob", false, u"_tob_", u"tob_id"},    {u"bid", true, u"_bid_", u"bid"},
    {u"tinb", true, u"_tinb_", u"tinb"},     {u"sbc", true, u"_sbc_", u"sbc"},
    {u"bpc", true, u"_bpc_", u"bpc"},        {u"bbc", true, u"_bbc_", u"bbc"},
    {u"ft", false, u"_ft_", u"ft_id"},       {u"bpn", true, u"_bpn_", u"bpn"},
    {u"scln", true, u"_scln_", u"scln"},     {u"scc", true, u"_scc_", u"scc"},
    {u"cdcn", true, u"_cdcn_", u"cdcn"},     {u"cdcd", false, u"_cdcd_", u"cdcd"},
    {u"crn", true, u"_crn_", u"crn"},        {u"billid", true, u"_billid_", u"billid"},
    {u"tprdis", false, u"_tprdis_", u"tprdis"}, {u"tdis", false, u"_tdis_", u"tdis"},
    {u"tadis", false, u"_tadis_", u"tadis"}, {u"tvam", false, u"_tvam_", u"tvam"},
    {u"todam", false, u"_todam_", u"todam"}, {u"tbill", false, u"_tbill_", u"tbill"},
    {u"tonw", false, u"_tonw_", u"tonw"},    {u"tocv", false, u"_tocv_", u"tocv"},
    {u"torv", false, u"_torv_", u"torv"},    {u"setm", false, u"_setm_", u"setm_id"},
    {u"cap", false, u"_cap_", u"cap"},       {u"insp", false, u"_insp_", u"insp"},
    {u"tvop", false, u"_tvop_", u"tvop"},    {u"tinc", false, u"_tinc_", u"tinc"},
    {u"tax17", false, u"_tax17_", u"tax17"},
};

constexpr Member kPayment[] = {
    {u"iinn", false, u"_iinn_", u"pey_iinn"}, {u"acn", false, u"_acn_", u"pey_acn"},
    {u"trmn", false, u"_trmn_", u"pey_trmn"}, {u"pmt", false, u"_pmt_", u"pey_pmt_id"},
    {u"trn", true, u"_trn_", u"pey_trn"},     {u"pcn", false, u"_pcn_", u"pey_pcn"},
    {u"pid", true, u"_pid_", u"pey_pid"},     {u"pdt", false, u"_pdt_", u"pey_pdt"},
    {u"pv", false, u"_pv_", u"pey_pv"},
};

constexpr Member kLine[] = {
    {u"sstid", true, u"_sstid_", u"sstid"},       {u"sstt", true, u"_sstt_", u"sstt"},
    {u"am", false, u"_am_", u"am"},               {u"mu", true, u"_mu_", u"mu_id"},
    {u"nw", false, u"_nw_", u"nw"},               {u"fee", false, u"_fee_", u"fee"},
    {u"cfee", false, u"_cfee_", u"cfee"},         {u"cut", true, u"_cut_", u"cut_lo"},
    {u"exr", false, u"_exr_", u"exr"},            {u"ssrv", false, u"_ssrv_", u"ssrv"},
    {u"sscv", false, u"_sscv_", u"sscv"},         {u"prdis", false, u"_prdis_", u"prdis"},
    {u"dis", false, u"_dis_", u"dis"},            {u"adis", false, u"_adis_", u"adis"},
    {u"vra", false, u"_vra_", u"vra"},            {u"vam", false, u"_vam_", u"vam"},
    {u"odt", false, u"_odt_", u"odt"},            {u"odr", false, u"_odr_", u"odr"},
    {u"odam", false, u"_odam_", u"odam"},         {u"olt", false, u"_olt_", u"olt"},
    {u"olr", false, u"_olr_", u"olr"},            {u"olam", false, u"_olam_", u"olam"},
    {u"consfee", false, u"_consfee_", u"consfee"}, {u"spro", false, u"_spro_", u"spro"},
    {u"bros", false, u"_bros_", u"bros"},         {u"tcpbs", false, u"_tcpbs_", u"tcpbs"},
    {u"cui", false, u"_cui_", u"cui"},            {u"cop", false, u"_cop_", u"cop"},
    {u"vop", false, u"_vop_", u"vop"},            {u"bsrn", true, u"_bsrn_", u"bsrn"},
    {u"tsstam", false, u"_tsstam_", u"tsstam"},   {u"pspd", false, u"_pspd_", u"pspd"},
};

constexpr Member kCancellation[] = {
    {u"taxid", true, u"taxid_", {}},        {u"indatim", false, u"fdate_", {}},
    {u"inno", true, u"inno_", u"inno"},     {u"irtaxid", true, u"_irantax_", u"ir_taxid"},
    {u"ins", false, u"_ins_", u"ins_id"},   {u"tins", true, u"_tins_", u"tins_lo"},
};

// The reference line of a referenced invoice goes at the start of the line after inno (the
// template's slot @iran_tax@).
constexpr QStringView kReferenceAfter = u"inno";

struct Layout {
    QStringView indent;     // before each member line
    QStringView lastIndent; // before the last member line
    bool breakAfterLast;    // a carriage return after the last member
    bool referenceSlot;     // the header's slot for the reference line
};

// The filled template text: one member line each, "name": value, a comma after all but the
// last. Members without a column keep their placeholder for the normalisation; the others get
// the row's value with the null option, quoted values escaped, bare ones checked to be numbers
// or null. Filled in one pass, which gives what replacing the placeholders one after another
// gives, since no escaped value holds a placeholder's letters.
Result<QString> filledTemplate(std::span<const Member> members, const Layout& layout, const FieldRow& row,
                               QStringView rowName, const QString& reference = {})
{
    QString out;
    out.reserve(qsizetype(members.size()) * 32);
    for (size_t i = 0; i < members.size(); ++i) {
        const Member& m = members[i];
        const bool last = i + 1 == members.size();
        if (layout.referenceSlot && i > 0 && members[i - 1].name == kReferenceAfter)
            out += reference;
        out += last ? layout.lastIndent : layout.indent;
        out += u'"';
        out += m.name;
        out += u"\": ";
        QString value;
        if (m.field.isEmpty()) {
            value = m.placeholder.toString();
        } else {
            const QString* text = row.find(m.field);
            if (!text)
                return Result<QString>::failure(u"The %1 has no field '%2'"_s.arg(rowName, m.field));
            value = nullOption(*text);
            if (!m.quoted && value.compare(u"null", Qt::CaseInsensitive) == 0)
                value = u"null"_s; // the word in any case means null, written as JSON has it
            if (!m.quoted && value != u"null" && !isJsonNumber(value))
                return Result<QString>::failure(
                    u"The value '%1' of the member '%2' of the %3 is not a number"_s.arg(value, m.name, rowName));
            if (m.quoted)
                value = templateEscaped(value);
        }
        if (m.quoted)
            out += u'"';
        out += value;
        if (m.quoted)
            out += u'"';
        if (!last)
            out += u',';
        if (!last || layout.breakAfterLast)
            out += u'\r';
    }
    return Result<QString>::success(out);
}

constexpr Layout kHeaderLayout{u"", u"", true, true};
constexpr Layout kPaymentLayout{u" ", u"  ", true, false};
constexpr Layout kLineLayout{u"", u"", false, false};
constexpr Layout kCancellationLayout{u"", u"", false, false};

// The wrapper around header, lines and payment, cut at its three placeholders, so that a
// value that happens to hold a placeholder's letters is never replaced.
QString wrap(const QString& header, const QString& lines, const QString& payment, bool cancellation)
{
    QString out = u"{\r\"header\": {\r "_s % nullOption(header) % u" \r   },\r"_s;
    if (cancellation) {
        out += u"   \"body\": [],\r   \"payments\": [],\r"_s;
    } else {
        out += u"   \"body\": [\r   "_s % lines % u"\r   ],\r"_s;
        out += u"   \"payments\": ["_s % payment % u"],\r"_s;
    }
    out += u"   \"extension\": null\r }"_s;
    return out;
}

// A member of text type that was left empty becomes a JSON null: a value that is the word
// null in quotes (any letter case) loses its quotes. Only whole values count, so a text that
// merely holds the word (or an escaped quote before it) stays as it is.
QString bareNulls(const QString& text)
{
    // The texts break their lines with carriage returns alone.
    QString out;
    out.reserve(text.size());
    bool first = true;
    for (const QStringView line : QStringView(text).tokenize(u'\r')) {
        if (!first)
            out += u'\r';
        first = false;
        const QStringView value = memberValue(line);
        if (value.compare(u"\"null\"", Qt::CaseInsensitive) != 0) {
            out += line;
            continue;
        }
        const qsizetype at = value.data() - line.data();
        out += line.first(at);
        out += u"null";
        out += line.sliced(at + value.size());
    }
    return out;
}

QStringList fieldsOf(std::span<const Member> members)
{
    QStringList out;
    for (const Member& m : members)
        if (!m.field.isEmpty())
            out << m.field.toString();
    return out;
}

} // namespace

Result<QString> say_jason(const InvoiceRows& invoice)
{
    const FieldRow& h = invoice.header;
    if (!h.contains(u"ir_taxid"_s))
        return Result<QString>::failure(u"The invoice header has no field 'ir_taxid'"_s);
    const QString irTaxid = h.text(u"ir_taxid"_s);
    const QString reference =
        irTaxid.isEmpty() ? QString() : u"\"irtaxid\": \""_s % templateEscaped(irTaxid) % u"\",\r"_s;

    Result<QString> header = filledTemplate(kHeader, kHeaderLayout, h, u"invoice header", reference);
    if (!header)
        return header;
    const QString headerText = bareNulls(opt_null(header.value(), invoice.set_opt_jason));

    Result<QString> payment = filledTemplate(kPayment, kPaymentLayout, h, u"invoice payment");
    if (!payment)
        return payment;
    QString paymentText = opt_null(payment.value(), invoice.set_opt_jason);
    paymentText = text::isBlank(paymentText) ? QString() : bareNulls(u"{\r"_s % paymentText % u"\r}"_s);

    QString linesText;
    for (qsizetype i = 0; i < invoice.lines.size(); ++i) {
        Result<QString> line = filledTemplate(kLine, kLineLayout, invoice.lines[i], u"invoice line %1"_s.arg(i + 1));
        if (!line)
            return line;
        if (i > 0)
            linesText += u',';
        linesText += u"{\r"_s % opt_null(line.value(), invoice.set_opt_jason) % u"\r}"_s;
    }
    linesText = bareNulls(linesText);

    return Result<QString>::success(wrap(headerText, linesText, paymentText, false));
}

Result<QString> say_jason_ebtal(const FieldRow& header)
{
    Result<QString> filled = filledTemplate(kCancellation, kCancellationLayout, header, u"invoice header");
    if (!filled)
        return filled;
    return Result<QString>::success(wrap(filled.value(), {}, {}, true));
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
