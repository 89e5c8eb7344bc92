#include "foundation/core/text_rules.h"

using namespace Qt::StringLiterals;

namespace text {

QString trim(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 0x20)
        --e;
    return s.mid(b, e - b);
}

bool isBlank(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() > 0x20)
            return false;
    return true;
}

QString sqlQuoted(const QString& s)
{
    QString out;
    out.reserve(s.size() + 2);
    out += u'\'';
    for (QChar c : s) {
        if (c == u'\'')
            out += u'\'';
        out += c;
    }
    out += u'\'';
    return out;
}

QString replaceAllNoCase(const QString& text, const QString& from, const QString& to)
{
    if (from.isEmpty())
        return text;
    QString out;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype hit = text.indexOf(from, pos, Qt::CaseInsensitive);
        if (hit < 0)
            break;
        out += QStringView(text).mid(pos, hit - pos);
        out += to;
        pos = hit + from.size();
    }
    out += QStringView(text).mid(pos);
    return out;
}

bool toSwitch(const QString& s, bool* ok)
{
    const QString t = trim(s);
    if (ok)
        *ok = true;
    if (t.compare(u"true"_s, Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(u"false"_s, Qt::CaseInsensitive) == 0)
        return false;
    bool isNumber = false;
    const qlonglong n = t.toLongLong(&isNumber);
    if (isNumber)
        return n != 0;
    if (ok)
        *ok = false;
    return false;
}

} // namespace text
