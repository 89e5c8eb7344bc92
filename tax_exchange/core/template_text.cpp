#include "tax_exchange/core/template_text.h"

#include "foundation/core/text_rules.h"
#include "tax_exchange/core/json_value.h"

using namespace Qt::StringLiterals;

namespace exchange {

QString nullOption(const QString& val)
{
    const QString t = text::trim(val);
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
        if (!line.contains(u"null")) {
            result += u'\r';
            result += line;
        }
        if (end < n && ref[end] == u'\r' && end + 1 < n && ref[end + 1] == u'\n')
            ++end;
        start = end + 1;
    }
    if (result.endsWith(u','))
        result.chop(1);
    return result;
}

} // namespace exchange
