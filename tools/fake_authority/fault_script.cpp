/*
 * Parses scripted faults from JSON, renders them back, builds generated bodies, and keeps the
 * active list that requests consume. fromJson checks each member against a range and rejects
 * unknown members. add and clear are called from the control channel. take, under the same mutex,
 * picks the first fault that matches a request's base, path and connection, and counts down its
 * uses.
 */
#include "tools/fake_authority/fault_script.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using exchange::JsonValue;
using exchange::Result;

namespace {

bool wholeNumber(const JsonValue* v, int& out)
{
    if (!v || !v->isNumber())
        return false;
    bool ok = false;
    // toInt rejects fractions and values outside int, so "1.5" or a huge number fails the member.
    out = v->text().toInt(&ok);
    return ok;
}

} // namespace

Result<Fault> Fault::fromJson(const JsonValue& v)
{
    if (!v.isObject())
        return Result<Fault>::failure(u"a fault is a JSON object"_s);
    Fault f;
    const JsonValue* path = v.member(u"path");
    if (!path || !path->isString() || path->text().isEmpty())
        return Result<Fault>::failure(u"a fault needs its \"path\""_s);
    f.path = path->text();
    // Leading slashes are dropped, so "/GET_TOKEN" and "GET_TOKEN" match the same requests.
    while (f.path.startsWith(u'/'))
        f.path.remove(0, 1);
    for (const exchange::JsonMember& m : v.members()) {
        const QString& n = m.name;
        // cmd is skipped so that the control channel's whole command object can be passed in.
        if (n == u"path"_s || n == u"cmd"_s)
            continue;
        bool ok = true;
        if (n == u"base"_s) {
            ok = m.value.isString() && (m.value.text() == u"production"_s || m.value.text() == u"sandbox"_s);
            f.base = m.value.text();
        } else if (n == u"status"_s) {
            ok = wholeNumber(&m.value, f.status) && f.status >= 100 && f.status <= 599;
        } else if (n == u"body"_s) {
            ok = m.value.isString();
            f.body = m.value.text();
        } else if (n == u"contentType"_s) {
            ok = m.value.isString();
            f.contentType = m.value.text();
        } else if (n == u"location"_s) {
            ok = m.value.isString();
            f.location = m.value.text();
        } else if (n == u"delay"_s) {
            ok = wholeNumber(&m.value, f.delayMs) && f.delayMs >= 0 && f.delayMs <= 600000;
        } else if (n == u"missing"_s) {
            ok = m.value.isString() && !m.value.text().isEmpty();
            f.missing = m.value.text();
        } else if (n == u"hangUp"_s) {
            ok = m.value.kind() == JsonValue::Kind::Bool;
            f.hangUp = ok && m.value.boolValue();
        } else if (n == u"closeKept"_s) {
            ok = m.value.kind() == JsonValue::Kind::Bool;
            f.closeKept = ok && m.value.boolValue();
        } else if (n == u"taken"_s) {
            ok = m.value.kind() == JsonValue::Kind::Bool;
            f.taken = ok && m.value.boolValue();
        } else if (n == u"times"_s) {
            // When given, times must be at least 1; leaving it out keeps -1, which take never
            // counts down.
            ok = wholeNumber(&m.value, f.times) && f.times >= 1;
        } else if (n == u"trickle"_s) {
            ok = wholeNumber(&m.value, f.trickleMs) && f.trickleMs >= 1 && f.trickleMs <= 60000;
        } else if (n == u"nest"_s) {
            ok = wholeNumber(&m.value, f.nest) && f.nest >= 0 && f.nest <= 1000000;
        } else if (n == u"size"_s) {
            ok = wholeNumber(&m.value, f.size) && f.size >= 0 && f.size <= 256 * 1024 * 1024;
        } else {
            // Any unknown member fails the whole fault rather than being ignored.
            return Result<Fault>::failure(u"unknown fault member \""_s + n + u'"');
        }
        if (!ok)
            return Result<Fault>::failure(u"bad value of fault member \""_s + n + u'"');
    }
    return Result<Fault>::success(std::move(f));
}

JsonValue Fault::toJson() const
{
    JsonValue v = JsonValue::object();
    v.addMember(u"path"_s, JsonValue::string(path));
    if (!base.isEmpty())
        v.addMember(u"base"_s, JsonValue::string(base));
    if (status)
        v.addMember(u"status"_s, JsonValue::number(QString::number(status)));
    if (body)
        v.addMember(u"body"_s, JsonValue::string(*body));
    if (delayMs)
        v.addMember(u"delay"_s, JsonValue::number(QString::number(delayMs)));
    if (!missing.isEmpty())
        v.addMember(u"missing"_s, JsonValue::string(missing));
    if (trickleMs)
        v.addMember(u"trickle"_s, JsonValue::number(QString::number(trickleMs)));
    if (nest)
        v.addMember(u"nest"_s, JsonValue::number(QString::number(nest)));
    if (size)
        v.addMember(u"size"_s, JsonValue::number(QString::number(size)));
    if (hangUp)
        v.addMember(u"hangUp"_s, JsonValue::boolean(true));
    if (closeKept)
        v.addMember(u"closeKept"_s, JsonValue::boolean(true));
    if (taken)
        v.addMember(u"taken"_s, JsonValue::boolean(true));
    return v;
}

std::optional<QString> Fault::generatedBody() const
{
    // When neither nest nor size is set there is no generated body, and the scripted or real body
    // applies.
    if (nest <= 0 && size <= 0)
        return std::nullopt;
    // Example: nest 3 and size 20 give 3 levels, "[[[", then (20 - 6 + 1) / 2 = 7 zeros joined by
    // commas (13 characters), then "]]]", for 19 characters in all. With size 0 and nest 5 the
    // zero count is negative, the loop never runs, and the body is "[[[[[]]]]]".
    const int levels = std::max(nest, 1);
    QString text;
    text.reserve(std::max(size, 2 * levels) + 2);
    text += QString(levels, u'[');
    const qsizetype zeros = (qsizetype(size) - 2 * levels + 1) / 2;
    for (qsizetype i = 0; i < zeros; ++i)
        text += i ? u",0"_s : u"0"_s;
    text += QString(levels, u']');
    return text;
}

void FaultScript::add(const Fault& f)
{
    std::lock_guard lock(mutex_);
    faults_.append(f);
}

void FaultScript::clear()
{
    std::lock_guard lock(mutex_);
    faults_.clear();
}

std::optional<Fault> FaultScript::take(const QString& base, const QString& endpoint, const QString& path, bool kept)
{
    std::lock_guard lock(mutex_);
    for (qsizetype i = 0; i < faults_.size(); ++i) {
        Fault& f = faults_[i];
        // A fault with an empty base applies to both bases.
        if (!f.base.isEmpty() && f.base != base)
            continue;
        // "*" matches every path; otherwise the fault's path must equal either the endpoint or the
        // whole path after the base.
        if (f.path != u"*"_s && f.path != endpoint && f.path != path)
            continue;
        // A closeKept fault waits, unused, until a request arrives on a kept connection; it never
        // matches a request on a fresh one.
        if (f.closeKept && !kept)
            continue;
        // The caller gets the copy taken before the count-down, so it still shows times as it was.
        // With times 2, the first take leaves 1, and the second reaches 0 and removes the fault;
        // times -1 is never counted and stays.
        const Fault used = f;
        if (f.times > 0 && --f.times == 0)
            faults_.removeAt(i);
        return used;
    }
    return std::nullopt;
}
