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

namespace {

char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

bool isAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool equalAsciiNoCase(QStringView a, QStringView b)
{
    for (qsizetype k = 0; k < b.size(); ++k)
        if (asciiLower(a[k].unicode()) != asciiLower(b[k].unicode()))
            return false;
    return true;
}

// Where `from` (ASCII) is found in `text` (ASCII) from `pos`, letter case ignored; -1 when
// nowhere. For ASCII texts this finds what Unicode case folding finds, without its tables: the
// texts replaced in are mostly long runs of base64.
qsizetype indexOfAsciiNoCase(QStringView text, QStringView from, qsizetype pos)
{
    // A character of `from` that has no other case is looked for by the library's fast search,
    // and the rest compared around each place it is found: a placeholder ends in "_", which a
    // long run of base64 never holds.
    qsizetype anchor = from.size() - 1;
    while (anchor >= 0 && isAsciiLetter(from[anchor].unicode()))
        --anchor;
    if (anchor >= 0) {
        const QChar c = from[anchor];
        for (qsizetype at = text.indexOf(c, pos + anchor); at >= 0; at = text.indexOf(c, at + 1)) {
            const qsizetype i = at - anchor;
            if (i + from.size() > text.size())
                return -1;
            if (equalAsciiNoCase(text.sliced(i, from.size()), from))
                return i;
        }
        return -1;
    }
    const char16_t first = asciiLower(from.front().unicode());
    const qsizetype last = text.size() - from.size();
    for (qsizetype i = pos; i <= last; ++i)
        if (asciiLower(text[i].unicode()) == first && equalAsciiNoCase(text.sliced(i, from.size()), from))
            return i;
    return -1;
}

} // namespace

QString replaceAllNoCase(const QString& text, const QString& from, const QString& to)
{
    if (from.isEmpty())
        return text;
    const bool ascii = QtPrivate::isAscii(QStringView(text)) && QtPrivate::isAscii(QStringView(from));
    const auto find = [&](qsizetype pos) {
        return ascii ? indexOfAsciiNoCase(text, from, pos) : text.indexOf(from, pos, Qt::CaseInsensitive);
    };
    qsizetype hit = find(0);
    if (hit < 0)
        return text;
    QString out;
    qsizetype pos = 0;
    while (hit >= 0) {
        out += QStringView(text).mid(pos, hit - pos);
        out += to;
        pos = hit + from.size();
        hit = find(pos);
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

namespace {

constexpr char16_t kIsolateLtr = 0x2066, kIsolateEnd = 0x2069;

enum class WordKind { RightToLeft,
                      LeftToRight,
                      Neutral };

WordKind kindOf(QStringView word)
{
    bool ltr = false;
    for (QChar c : word) {
        const QChar::Direction d = c.direction();
        if (d == QChar::DirR || d == QChar::DirAL)
            return WordKind::RightToLeft;
        // A path's separators make it a left-to-right word, digits and all.
        if (d == QChar::DirL || c == u'/' || c == u'\\')
            ltr = true;
    }
    return ltr ? WordKind::LeftToRight : WordKind::Neutral;
}

QString isolateLine(QStringView line)
{
    for (QChar c : line)
        if (c.unicode() >= 0x2066 && c.unicode() <= 0x2069)
            return line.toString();
    struct Word {
        qsizetype from, to;
        WordKind kind;
    };
    QList<Word> words;
    for (qsizetype i = 0; i < line.size();) {
        if (line[i].isSpace()) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < line.size() && !line[j].isSpace())
            ++j;
        words.append({i, j, kindOf(line.mid(i, j - i))});
        i = j;
    }
    QString out;
    qsizetype done = 0;
    for (qsizetype w = 0; w < words.size();) {
        if (words[w].kind != WordKind::LeftToRight) {
            ++w;
            continue;
        }
        // The run goes on over neutral words up to the last left-to-right word before a
        // right-to-left one.
        qsizetype last = w;
        for (qsizetype k = w + 1; k < words.size() && words[k].kind != WordKind::RightToLeft; ++k)
            if (words[k].kind == WordKind::LeftToRight)
                last = k;
        out += line.mid(done, words[w].from - done);
        out += QChar(kIsolateLtr);
        out += line.mid(words[w].from, words[last].to - words[w].from);
        out += QChar(kIsolateEnd);
        done = words[last].to;
        w = last + 1;
    }
    out += line.mid(done);
    return out;
}

} // namespace

QString isolateLeftToRight(const QString& s)
{
    QString out;
    out.reserve(s.size() + 8);
    qsizetype from = 0;
    for (qsizetype i = 0; i <= s.size(); ++i) {
        if (i < s.size() && s[i] != u'\n' && s[i] != u'\r')
            continue;
        out += isolateLine(QStringView(s).mid(from, i - from));
        if (i < s.size())
            out += s[i];
        from = i + 1;
    }
    return out;
}

} // namespace text
