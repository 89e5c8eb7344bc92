/*
 * Fills templates by replacing placeholders, optionally with a null fallback and JSON escaping,
 * and drops member lines whose value is null. opt_null walks the text one line at a time, taking
 * CR, LF or CRLF as a break, and asks memberValue for each line's value. memberValue relies on the
 * local trimmed helper for the blanks around the name and the value.
 */
#include "tax_exchange/core/template_text.h"

#include "foundation/core/text_rules.h"
#include "tax_exchange/core/json_value.h"

using namespace Qt::StringLiterals;

namespace exchange {

QString nullOption(const QString& val)
{
    const QString t = text::trim(val);
    // Example: "  " gives null, and " 12 " gives 12.
    return t.isEmpty() ? u"null"_s : t;
}

QString replacer(const QString& source, const QString& megh, const QString& val, bool gnull)
{
    return text::replaceAllNoCase(source, megh, gnull ? nullOption(val) : val);
}

QString replacerInString(const QString& source, const QString& megh, const QString& val, bool gnull)
{
    return text::replaceAllNoCase(source, megh, jsonEscaped(gnull ? nullOption(val) : val));
}

namespace {
bool blank(QChar c)
{
    return c.unicode() <= 0x20;
}

QStringView trimmed(QStringView v)
{
    while (!v.isEmpty() && blank(v.front()))
        v = v.sliced(1);
    while (!v.isEmpty() && blank(v.back()))
        v.chop(1);
    return v;
}
} // namespace

QStringView memberValue(QStringView line)
{
    // Member names hold no quote, and quoted values are escaped, so the first quote after the
    // opening one closes the name.
    const QStringView t = trimmed(line);
    if (!t.startsWith(u'"'))
        return {};
    const qsizetype close = t.indexOf(u'"', 1);
    // The colon must follow the closing quote directly, so a line such as "a" : 1, with a blank
    // before the colon, is not a member line and is kept.
    if (close < 0 || close + 1 >= t.size() || t[close + 1] != u':')
        return {};
    QStringView value = trimmed(t.sliced(close + 2));
    if (value.endsWith(u','))
        value = trimmed(value.chopped(1));
    return value;
}

QString opt_null(const QString& ref, bool set_opt_jason)
{
    if (!set_opt_jason)
        return ref;
    QString result;
    qsizetype start = 0;
    const qsizetype n = ref.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && ref[end] != u'\r' && ref[end] != u'\n')
            ++end;
        const QStringView line = QStringView(ref).mid(start, end - start);
        const QStringView value = memberValue(line);
        // A line that is not a member line gives an empty value, so it is always kept.
        if (value != u"null" && value != u"\"null\"") {
            result += u'\r';
            result += line;
        }
        // A CRLF pair counts as one break, so it does not yield an extra empty line.
        if (end < n && ref[end] == u'\r' && end + 1 < n && ref[end + 1] == u'\n')
            ++end;
        start = end + 1;
    }
    // Only the very last character is checked, so a comma followed by blanks stays.
    if (result.endsWith(u','))
        result.chop(1);
    return result;
}

} // namespace exchange
