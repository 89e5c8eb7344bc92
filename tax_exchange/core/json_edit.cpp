/*
 * Returns a copy of a JSON tree in which the value at a path such as a.b[2].c is replaced, or left
 * out when no replacement is given. stepsOf splits the path into member and index steps. rebuilt
 * then copies the tree level by level, descending only along those steps.
 */
#include "tax_exchange/core/json_edit.h"

#include <QList>

namespace exchange {
namespace {

struct Step {
    QString name; // a member name, or empty for an array index
    qsizetype index = -1;
};

// The steps of a path; empty when the path is malformed.
QList<Step> stepsOf(QStringView path)
{
    QList<Step> steps;
    qsizetype i = 0;
    const qsizetype n = path.size();
    while (i < n) {
        if (path[i] == u'[') {
            const qsizetype close = path.indexOf(u']', i);
            bool ok = false;
            // "[12]" gives index 12. A missing ']', a non-number or a negative index makes the
            // whole path malformed, so stepsOf returns no steps.
            const qsizetype index = close < 0 ? -1 : path.mid(i + 1, close - i - 1).toLongLong(&ok);
            if (!ok || index < 0)
                return {};
            steps.append(Step{QString(), index});
            i = close + 1;
        } else {
            qsizetype end = i;
            while (end < n && path[end] != u'.' && path[end] != u'[')
                ++end;
            // An empty name, as in "a..b" or a path starting with '.', is malformed.
            if (end == i)
                return {};
            steps.append(Step{path.mid(i, end - i).toString(), -1});
            i = end;
        }
        if (i < n && path[i] == u'.')
            ++i;
    }
    return steps;
}

JsonValue rebuilt(const JsonValue& at, const QList<Step>& steps, qsizetype depth,
                  const std::optional<JsonValue>& replacement)
{
    const Step& step = steps[depth];
    const bool last = depth + 1 == steps.size();
    // A step whose kind does not match the value, such as an index on an object or a name on an
    // array, leaves that value as it is.
    if (step.index >= 0 && at.isArray()) {
        JsonValue copy = JsonValue::array();
        for (size_t i = 0; i < at.elements().size(); ++i) {
            const JsonValue& e = at.elements()[i];
            if (qsizetype(i) != step.index)
                copy.append(e);
            else if (!last)
                copy.append(rebuilt(e, steps, depth + 1, replacement));
            else if (replacement)
                copy.append(*replacement);
        }
        return copy;
    }
    if (step.index < 0 && at.isObject()) {
        JsonValue copy = JsonValue::object();
        bool done = false;
        for (const JsonMember& m : at.members()) {
            // With duplicate names, only the first match is replaced or descended into; the others
            // are copied as they are.
            if (done || m.name != step.name)
                copy.addMember(m.name, m.value);
            else if (!last)
                copy.addMember(m.name, rebuilt(m.value, steps, depth + 1, replacement));
            else if (replacement)
                copy.addMember(m.name, *replacement);
            done = done || m.name == step.name;
        }
        return copy;
    }
    return at;
}

} // namespace

JsonValue replacedAt(const JsonValue& root, QStringView path, const std::optional<JsonValue>& replacement)
{
    const QList<Step> steps = stepsOf(path);
    // A malformed or absent path returns root unchanged.
    if (steps.isEmpty() || !root.find(path))
        return root;
    return rebuilt(root, steps, 0, replacement);
}

} // namespace exchange
