#include "tax_exchange/core/refusal_text.h"

#include "foundation/core/text_rules.h"
#include "tax_exchange/core/json_value.h"

using namespace Qt::StringLiterals;

namespace exchange {

namespace {

// A message or a code as text: a string's value or a number's digits.
QString scalarText(const JsonValue* v)
{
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
    if (parsed)
        collect(parsed.value(), out);
    return out;
}

QString refusalSentence(const QString& body, const QString& statusLine, const QString& invoice)
{
    QString s = u"سامانه مالیاتی صورت حساب "_s + invoice + u" را نپذیرفت."_s;
    const QList<Refusal> refusals = refusalsOf(body);
    for (const Refusal& r : refusals) {
        s += u"\r"_s + u"پیام سامانه: "_s + r.message;
        if (!r.code.isEmpty())
            s += u" (کد: "_s + r.code + u')';
    }
    if (refusals.isEmpty()) {
        // Not the answer's usual shape: its status and the start of what it said.
        constexpr qsizetype kShown = 300;
        const QString said = text::trim(body);
        s += u"\r"_s + u"پاسخ سامانه: "_s + text::trim(statusLine);
        if (!said.isEmpty())
            s += u"\r"_s + (said.size() > kShown ? said.left(kShown) + u"…"_s : said);
    }
    return s;
}

} // namespace exchange
