// Tpatern: small helpers: a check box as an SQL value, whole numbers from text, comparisons,
// comma-separated fields and the keyboard's language.
#include "foundation/upatern.h"

#include "dormant_services/keyboard_layout.h"

#include <QCheckBox>
#include <QLocale>

using namespace Qt::StringLiterals;

QString Tpatern::chekbox_sql_val(const QCheckBox* ch)
{
    return ch->isChecked() ? u"1"_s : u"0"_s;
}

int Tpatern::checkint(const QString& Astr)
{
    // As the classic integer parsing reads it: leading blanks, a sign, then decimal digits or
    // hexadecimal after "$" or "0x"; anything else, or a number out of range, is no number.
    QStringView s(Astr);
    while (!s.isEmpty() && s.front() == u' ')
        s = s.mid(1);
    bool negative = false;
    if (!s.isEmpty() && (s.front() == u'-' || s.front() == u'+')) {
        negative = s.front() == u'-';
        s = s.mid(1);
    }
    int base = 10;
    if (s.startsWith(u'$')) {
        base = 16;
        s = s.mid(1);
    } else if (s.startsWith(u"0x"_s, Qt::CaseInsensitive)) {
        base = 16;
        s = s.mid(2);
    }
    if (s.isEmpty() || s.front() == u'-' || s.front() == u'+')
        return 0;
    for (QChar c : s)
        if (c.isSpace())
            return 0; // the platform's parsing would skip blanks after the number
    bool ok = false;
    const qlonglong v = s.toLongLong(&ok, base);
    const qlonglong signedValue = negative ? -v : v;
    if (!ok || signedValue < std::numeric_limits<int>::min() || signedValue > std::numeric_limits<int>::max())
        return 0;
    return int(signedValue);
}

bool Tpatern::substr_exist(const QString& st, const QString& sub)
{
    return !sub.isEmpty() && st.contains(sub, Qt::CaseSensitive);
}

QString Tpatern::comalight(const QString& a, int coman)
{
    // Field n lies between comma n - 1 and comma n; only the first 100 commas count, and a
    // field without its closing comma is empty.
    QList<int> commas;
    for (int i = 0; i < a.size() && commas.size() < 100; ++i)
        if (a.at(i) == u',')
            commas << i;
    if (coman < 1 || coman > commas.size())
        return {};
    const int from = coman == 1 ? 0 : commas[coman - 2] + 1;
    return a.mid(from, commas[coman - 1] - from);
}

QString Tpatern::GetLayoutShortName()
{
    // The layout the keyboard types with, not the program's locale: a Persian layout is "FA"
    // whatever language the program runs in.
    const QString code = keyboard_layout::activeLanguage();
    if (code.isEmpty())
        return u"?"_s;
    const QLocale::Language language = QLocale::codeToLanguage(code);
    if (language == QLocale::AnyLanguage || language == QLocale::C)
        return u"?"_s;
    const QString twoLetters = QLocale::languageToCode(language, QLocale::ISO639Part1);
    return (twoLetters.isEmpty() ? code : twoLetters).left(2).toUpper();
}
