/*
 * Rebuilds a PEM block from pasted text. It takes the first BEGIN marker and the END marker that
 * follows it with the same label, and keeps only the base64 characters between them. The block is
 * written back with 64-character lines and a newline after each line; any other shape gives no
 * value.
 */
#include "tax_exchange/pem_text.h"

using namespace Qt::StringLiterals;

namespace pem_text {

namespace {

const QString kDashes = u"-----"_s;

bool isBase64Char(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'+' ||
           u == u'/' || u == u'=';
}

// The label of a marker "-----BEGIN label-----" starting at `at`; `end` gets the position after it.
std::optional<QString> markerLabel(const QString& text, qsizetype at, const QString& word, qsizetype* end)
{
    const QString open = kDashes + word + u' ';
    if (text.mid(at, open.size()) != open)
        return std::nullopt;
    const qsizetype close = text.indexOf(kDashes, at + open.size());
    if (close < 0)
        return std::nullopt;
    const QString label = text.mid(at + open.size(), close - at - open.size());
    // A label with a dash or a line break would let a marker run past its own line, so such a
    // label is refused.
    if (label.isEmpty() || label.contains(u'-') || label.contains(u'\n') || label.contains(u'\r'))
        return std::nullopt;
    *end = close + kDashes.size();
    return label;
}

} // namespace

std::optional<QString> normalise(const QString& text)
{
    const qsizetype begin = text.indexOf(kDashes + u"BEGIN "_s);
    if (begin < 0)
        return std::nullopt;
    qsizetype bodyStart = 0;
    const auto label = markerLabel(text, begin, u"BEGIN"_s, &bodyStart);
    if (!label)
        return std::nullopt;
    const qsizetype endAt = text.indexOf(kDashes + u"END "_s, bodyStart);
    qsizetype after = 0;
    // The END marker is looked for only after the body starts.
    const auto endLabel = endAt < 0 ? std::nullopt : markerLabel(text, endAt, u"END"_s, &after);
    if (!endLabel || *endLabel != *label)
        return std::nullopt;

    QString body;
    body.reserve(endAt - bodyStart);
    for (qsizetype i = bodyStart; i < endAt; ++i) {
        const QChar c = text.at(i);
        if (c.isSpace())
            continue;
        if (!isBase64Char(c))
            return std::nullopt;
        body += c;
    }
    // Base64 comes in groups of four characters, so a body of 70 characters is refused.
    if (body.isEmpty() || body.size() % 4 != 0)
        return std::nullopt;

    QString out = kDashes + u"BEGIN "_s + *label + kDashes + u'\n';
    // A body of 100 characters becomes one line of 64 and one of 36.
    for (qsizetype i = 0; i < body.size(); i += 64)
        out += QStringView(body).mid(i, 64) + u'\n';
    out += kDashes + u"END "_s + *label + kDashes + u'\n';
    // The gathered key text is overwritten before it goes out of scope.
    body.fill(QChar(0));
    return out;
}

} // namespace pem_text
