/*
 * Parses the answer once on construction, then serves members by path, throwing RuntimeError
 * naming the path when one is absent or unsuitable.
 */
#include "tax_exchange/answer_reader.h"

#include "foundation/core/errors.h"

using namespace Qt::StringLiterals;
using exchange::JsonValue;

AnswerReader::AnswerReader(const QString& answer) : parsed_(JsonValue::parse(answer))
{
    if (!parsed_)
        throw RuntimeError(u"پاسخ سامانه JSON نیست: "_s + parsed_.error());
}

QString AnswerReader::member(const QString& path, bool jsonText) const
{
    const JsonValue* v = parsed_.value().find(path);
    // Strings and numbers always pass; any other non-null value passes only with jsonText.
    if (!v || (!v->isString() && !(v->isNumber() || (jsonText && !v->isNull()))))
        throw RuntimeError(u"عضو "_s + path + u" در پاسخ سامانه نیست"_s);
    return jsonText ? v->toCompact() : v->text();
}
