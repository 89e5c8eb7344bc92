#pragma once
// Short builders for the authority's answers.
#include "tax_exchange/core/json_value.h"

#include <initializer_list>
#include <utility>

namespace jb {

using exchange::JsonValue;

inline JsonValue str(const QString& s) { return JsonValue::string(s); }
inline JsonValue num(qint64 n) { return JsonValue::number(QString::number(n)); }
inline JsonValue null() { return JsonValue(); }
inline JsonValue boolean(bool b) { return JsonValue::boolean(b); }

inline JsonValue obj(std::initializer_list<std::pair<QString, JsonValue>> members)
{
    JsonValue v = JsonValue::object();
    for (const auto& [name, value] : members)
        v.addMember(name, value);
    return v;
}

inline JsonValue arr(std::initializer_list<JsonValue> elements = {})
{
    JsonValue v = JsonValue::array();
    for (const JsonValue& e : elements)
        v.append(e);
    return v;
}

// A string member's text, or a null QString when the member is absent or not a string.
inline QString textOf(const JsonValue* v)
{
    return v && v->isString() ? v->text() : QString();
}

} // namespace jb
