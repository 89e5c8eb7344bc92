/*
 * Turns an error answer of the authority into Persian text for a clerk. collect walks the parsed
 * JSON tree depth first, taking from each object a message with its code and then going into that
 * object's nested objects and arrays, so a parent's message comes before its children's.
 * refusalsOf gathers these, refusalLines makes one line of each or falls back to the status line
 * and the body's start, and refusalSentence and inquiryRefusal put a sentence naming the invoice
 * or inquiry in front.
 */
#include "tax_exchange/core/refusal_text.h"

#include "foundation/core/text_rules.h"
#include "tax_exchange/core/json_value.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace exchange {

namespace {

// A message or a code as text: a string's value or a number's digits.
QString scalarText(const JsonValue* v)
{
    // A missing member, boolean, null, object or array gives an empty text, so such a value counts
    // as no message or no code.
    return v && (v->isString() || v->isNumber()) ? text::trim(v->text()) : QString();
}

void collect(const JsonValue& v, QList<Refusal>& out)
{
    if (v.isArray()) {
        for (const JsonValue& e : v.elements())
            collect(e, out);
        return;
    }
    if (!v.isObject())
        return;
    QString message = scalarText(v.member(u"message"));
    if (message.isEmpty())
        message = scalarText(v.member(u"error"));
    // An object with a code but no message adds nothing, yet its nested values are still searched
    // below.
    if (!message.isEmpty()) {
        QString code = scalarText(v.member(u"code"));
        if (code.isEmpty())
            code = scalarText(v.member(u"check"));
        out.append({message, code});
    }
    for (const JsonMember& m : v.members())
        if (m.value.isObject() || m.value.isArray())
            collect(m.value, out);
}

} // namespace

QList<Refusal> refusalsOf(const QString& body)
{
    QList<Refusal> out;
    const auto parsed = JsonValue::parse(body);
    // A body that does not parse yields an empty list, which sends refusalLines to its fallback.
    if (parsed)
        collect(parsed.value(), out);
    return out;
}

QString refusalLines(const QString& body, const QString& statusLine)
{
    QStringList lines;
    for (const Refusal& r : refusalsOf(body))
        lines << u"پیام سامانه: "_s + r.message + (r.code.isEmpty() ? QString() : u" (کد: "_s + r.code + u')');
    if (lines.isEmpty()) {
        // Not the answer's usual shape: its status and the start of what it said.
        constexpr qsizetype kShown = 300;
        const QString said = text::trim(body);
        lines << u"پاسخ سامانه: "_s + text::trim(statusLine);
        if (!said.isEmpty())
            lines << (said.size() > kShown ? said.left(kShown) + u"…"_s : said);
    }
    // Lines are separated by a lone CR, with none after the last.
    return lines.join(u'\r');
}

QString refusalSentence(const QString& body, const QString& statusLine, const QString& invoice)
{
    return u"سامانه مالیاتی صورت حساب "_s + invoice + u" را نپذیرفت.\r"_s + refusalLines(body, statusLine);
}

QString invoiceLabel(const QString& number, qint64 id)
{
    const QString n = text::trim(number);
    // Number " 12 " and id 7 give "شماره 12 (شاخص 7)"; a blank number gives "(شاخص 7)" alone.
    return (n.isEmpty() ? QString() : u"شماره "_s + n + u' ') + u"(شاخص "_s + QString::number(id) + u')';
}

QString inquiryRefusal(InquiryKind kind, const QString& value, const QString& invoice, const QString& body,
                       const QString& statusLine)
{
    QString what;
    switch (kind) {
    case InquiryKind::FiscalInformation:
        what = u"اطلاعات شناسه یکتا"_s;
        break;
    case InquiryKind::ReferenceNumber:
        what = u"شماره مرجع"_s;
        break;
    case InquiryKind::UniqueId:
        what = u"شناسه ارسال"_s;
        break;
    case InquiryKind::NationalId:
        what = u"شناسه ملی"_s;
        break;
    }
    const QString asked = text::trim(value);
    QString s = u"استعلام "_s + what + (asked.isEmpty() ? u" خالی"_s : u' ' + asked);
    if (!invoice.isEmpty())
        s += u" صورت حساب "_s + invoice;
    s += u" انجام نشد.\r"_s;
    // Other inquiry kinds show the answer's lines, which fall back to the status line and the
    // start of the body when no message is found.
    if (kind != InquiryKind::NationalId)
        return s + refusalLines(body, statusLine);
    s += u"پاسخ سامانه: "_s + text::trim(statusLine);
    // The status line is always shown, and the message lines are added only when some were found,
    // so the raw body is never shown here.
    return refusalsOf(body).isEmpty() ? s : s + u'\r' + refusalLines(body, statusLine);
}

} // namespace exchange
