#include "foundation/core/xlsx_number_format.h"

#include <QCalendar>
#include <QDate>
#include <QList>
#include <QStringList>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace xlsx {

namespace {

// A piece of a format code: text shown as it stands, or format characters.
struct Piece {
    bool literal;
    QString text;
};

// Quoted texts, backslash escapes and the blank of "_x" are literal; "*x" fills and
// [colour], [$-409] and [>100] conditions show nothing.
QList<Piece> pieces(const QString& code)
{
    QList<Piece> out;
    auto add = [&out](bool literal, const QString& t) {
        if (!out.isEmpty() && out.last().literal == literal)
            out.last().text += t;
        else
            out.append({literal, t});
    };
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar ch = code[i];
        if (ch == u'"') {
            const qsizetype end = code.indexOf(u'"', i + 1);
            add(true, code.mid(i + 1, (end < 0 ? code.size() : end) - i - 1));
            i = end < 0 ? code.size() : end;
        } else if (ch == u'\\' && i + 1 < code.size()) {
            add(true, code.mid(++i, 1));
        } else if (ch == u'_' && i + 1 < code.size()) {
            add(true, u" "_s);
            ++i;
        } else if (ch == u'*' && i + 1 < code.size()) {
            ++i;
        } else if (ch == u'[') {
            const qsizetype end = code.indexOf(u']', i + 1);
            const QString inner = code.mid(i + 1, (end < 0 ? code.size() : end) - i - 1);
            // Elapsed hours, minutes or seconds ([h], [mm]) stay format characters, bracketed.
            if (!inner.isEmpty() && QStringView(u"hHmMsS").contains(inner[0]))
                add(false, u'[' + inner + u']');
            i = end < 0 ? code.size() : end;
        } else {
            add(false, QString(ch));
        }
    }
    return out;
}

// The format code split at its ";" outside quotes.
QStringList sections(const QString& code)
{
    QStringList out{QString()};
    bool quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar ch = code[i];
        if (ch == u'"')
            quoted = !quoted;
        if (ch == u'\\' && i + 1 < code.size()) {
            out.last() += ch;
            out.last() += code[++i];
            continue;
        }
        if (ch == u';' && !quoted)
            out << QString();
        else
            out.last() += ch;
    }
    return out;
}

QString generalText(double v)
{
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(qint64(v));
    QString s = QString::number(v, 'g', 15);
    if (s.contains(u'e')) {
        s = QString::number(v, 'f', 15);
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
    }
    return s;
}

bool isDateCode(const QList<Piece>& ps)
{
    for (const Piece& p : ps)
        if (!p.literal)
            for (const QChar ch : p.text)
                if (QStringView(u"yYmMdDhHsS").contains(ch))
                    return true;
    return false;
}

// A day counted from the epoch as the spreadsheet shows it: in the Julian calendar before the
// Gregorian reform (1582-10-15), with no year 0, as LibreOffice shows dates before 1900.
QCalendar::YearMonthDay calendarDay(const QDate& d)
{
    static const QDate reform(1582, 10, 15);
    static const QCalendar julian(QCalendar::System::Julian);
    if (d < reform && julian.isValid())
        return julian.partsFromDate(d);
    return {d.year(), d.month(), d.day()};
}

// `v` as a date and time under the format's runs. A negative serial counts days back from the
// epoch and its fraction forward within the day (-0.25 is 18:00 of the day before), except
// under elapsed hours, minutes or seconds ([h], [mm], [ss]), which show the signed duration.
QString dateText(double v, const QList<Piece>& ps, bool date1904)
{
    static const char* const months[] = {"January", "February", "March", "April", "May", "June",
                                         "July", "August", "September", "October", "November", "December"};
    static const char* const days[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

    bool twelve = false;
    for (const Piece& p : ps)
        if (!p.literal && (p.text.contains(u"AM/PM"_s, Qt::CaseInsensitive) || p.text.contains(u"A/P"_s, Qt::CaseInsensitive)))
            twelve = true;

    // The runs of one letter, in order, so that "m" after an hour or before a second is minutes.
    struct Run {
        bool literal;
        QString text;
        bool elapsed = false;
    };
    QList<Run> runs;
    bool elapsed = false;
    for (const Piece& p : ps) {
        if (p.literal) {
            runs.append({true, p.text});
            continue;
        }
        for (qsizetype i = 0; i < p.text.size();) {
            if (p.text[i] == u'[') {
                const qsizetype end = p.text.indexOf(u']', i);
                runs.append({false, p.text.mid(i + 1, end - i - 1).toLower(), true});
                elapsed = true;
                i = end + 1;
            } else if (p.text.mid(i, 5).compare(u"AM/PM"_s, Qt::CaseInsensitive) == 0) {
                runs.append({false, u"AM/PM"_s});
                i += 5;
            } else if (p.text.mid(i, 3).compare(u"A/P"_s, Qt::CaseInsensitive) == 0) {
                runs.append({false, u"A/P"_s});
                i += 3;
            } else {
                const QChar c = p.text[i].toLower();
                qsizetype j = i + 1;
                if (QStringView(u"ymdhs").contains(c))
                    while (j < p.text.size() && p.text[j].toLower() == c)
                        ++j;
                runs.append({!QStringView(u"ymdhs").contains(c), p.text.mid(i, j - i).toLower()});
                i = j;
            }
        }
    }

    // Past any calendar's reach the number shows as it stands.
    if (std::fabs(v) >= 1e11)
        return generalText(v);
    const bool negative = v < 0 && elapsed;
    if (negative)
        v = -v;
    double whole = std::floor(v);
    qint64 secs = std::llround((v - whole) * 86400.0);
    if (secs >= 86400) {
        whole += 1;
        secs -= 86400;
    }
    const qint64 totalSecs = qint64(whole) * 86400 + secs;
    // Serial 1 is 1900-01-01; the 1900 system counts a 29 February that never was, so serials 1
    // to 60 start a day later than the rest.
    const QDate base = date1904 ? QDate(1904, 1, 1) : whole >= 1 && whole < 61 ? QDate(1899, 12, 31)
                                                                               : QDate(1899, 12, 30);
    const QDate d = base.addDays(qint64(whole));
    const QCalendar::YearMonthDay ymd = calendarDay(d);
    const int hour = int(secs / 3600), minute = int(secs / 60 % 60), second = int(secs % 60);

    auto pad = [](qint64 n, int width) -> QString {
        return (n < 0 ? u"-"_s : QString()) + QString::number(n < 0 ? -n : n).rightJustified(width, u'0');
    };
    QString out = negative ? u"-"_s : QString();
    for (qsizetype k = 0; k < runs.size(); ++k) {
        const Run& r = runs[k];
        if (r.literal) {
            out += r.text;
            continue;
        }
        const QChar c = r.text[0];
        const int n = int(r.text.size());
        if (r.elapsed) {
            const qint64 unit = c == u'h' ? 3600 : c == u'm' ? 60
                                                             : 1;
            out += pad(totalSecs / unit, n);
        } else if (r.text == u"AM/PM"_s)
            out += hour < 12 ? u"AM"_s : u"PM"_s;
        else if (r.text == u"A/P"_s)
            out += hour < 12 ? u"A"_s : u"P"_s;
        else if (c == u'y')
            out += n <= 2 ? pad(std::abs(ymd.year) % 100, 2) : pad(ymd.year, 4);
        else if (c == u'd')
            out += n <= 2 ? pad(ymd.day, n) : n == 3 ? QString::fromLatin1(days[d.dayOfWeek() - 1]).left(3)
                                                     : QString::fromLatin1(days[d.dayOfWeek() - 1]);
        else if (c == u'h')
            out += pad(twelve ? (hour % 12 == 0 ? 12 : hour % 12) : hour, qMin(n, 2));
        else if (c == u's')
            out += pad(second, qMin(n, 2));
        else if (c == u'm') {
            bool minutes = false;
            for (qsizetype b = k - 1; b >= 0; --b)
                if (!runs[b].literal) {
                    minutes = runs[b].text[0] == u'h';
                    break;
                }
            for (qsizetype a = k + 1; a < runs.size() && !minutes; ++a)
                if (!runs[a].literal) {
                    minutes = runs[a].text[0] == u's';
                    break;
                }
            if (minutes)
                out += pad(minute, qMin(n, 2));
            else if (n <= 2)
                out += pad(ymd.month, n);
            else {
                const QString name = QString::fromLatin1(months[ymd.month - 1]);
                out += n == 3 ? name.left(3) : n == 4 ? name
                                                      : name.left(1);
            }
        }
    }
    return out;
}

QString numberPart(double x, const QString& digits)
{
    const qsizetype point = digits.indexOf(u'.');
    const QString intPart = point < 0 ? digits : digits.left(point);
    const QString fracPart = point < 0 ? QString() : digits.mid(point + 1);
    int decimals = 0;
    for (const QChar ch : fracPart)
        if (ch == u'0' || ch == u'#' || ch == u'?')
            ++decimals;
    const int minInt = int(intPart.count(u'0'));
    const qsizetype lastDigit = [&] {
        qsizetype i = intPart.size() - 1;
        while (i >= 0 && !QStringView(u"0#?").contains(intPart[i]))
            --i;
        return i;
    }();
    const bool grouped = intPart.left(qMax<qsizetype>(0, lastDigit)).contains(u',');
    QString s = QString::number(x, 'f', decimals);
    QString whole = s.section(u'.', 0, 0), frac = s.section(u'.', 1);
    if (whole == u"0"_s && minInt == 0)
        whole.clear();
    whole = whole.rightJustified(minInt, u'0');
    if (grouped)
        for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
            whole.insert(i, u',');
    // Optional decimals ("#") drop their trailing zeros.
    int required = 0;
    for (const QChar ch : fracPart)
        if (ch == u'0')
            ++required;
    while (frac.size() > required && frac.endsWith(u'0'))
        frac.chop(1);
    return frac.isEmpty() ? (point >= 0 && decimals == 0 ? whole + u'.' : whole) : whole + u'.' + frac;
}

QString numericText(double v, const QList<Piece>& ps, bool negativeSection)
{
    // The format characters between the first and the last digit placeholder make the number;
    // what stands before and after it is shown as it stands.
    QString flat;
    QList<bool> literal;
    for (const Piece& p : ps) {
        flat += p.text;
        for (qsizetype i = 0; i < p.text.size(); ++i)
            literal << p.literal;
    }
    // An exponent marker ("E+", "E-") ends the mantissa's placeholders.
    qsizetype e = -1;
    for (qsizetype i = 0; i + 1 < flat.size() && e < 0; ++i)
        if (!literal[i] && (flat[i] == u'E' || flat[i] == u'e') && (flat[i + 1] == u'+' || flat[i + 1] == u'-'))
            e = i;
    const qsizetype mantissaEnd = e < 0 ? flat.size() : e;
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < mantissaEnd; ++i)
        if (!literal[i] && QStringView(u"0#?.").contains(flat[i])) {
            if (first < 0)
                first = i;
            last = i;
        }
    double x = std::fabs(v);
    for (qsizetype i = 0; i < flat.size(); ++i)
        if (!literal[i] && flat[i] == u'%')
            x *= 100;
    if (first < 0) // no digits at all: the literal text alone
        return flat;
    const QString digits = flat.mid(first, last - first + 1);
    QString number;
    if (e == last + 1) {
        // Exponent form: the mantissa by the digit pattern, the exponent by the digits after "E+".
        qsizetype end = e + 2;
        while (end < flat.size() && !literal[end] && flat[end] == u'0')
            ++end;
        const int expDigits = int(end - e - 2);
        int exp = x == 0 ? 0 : int(std::floor(std::log10(x)));
        // Rounding the mantissa may carry it to 10.
        if (numberPart(x / std::pow(10.0, exp), digits).startsWith(u"10"_s))
            ++exp;
        // "E+" signs every exponent, "E-" only the negative ones.
        const QString expSign = exp < 0 ? u"-"_s : flat[e + 1] == u'+' ? u"+"_s
                                                                       : QString();
        number = numberPart(x / std::pow(10.0, exp), digits) + flat[e] + expSign +
                 QString::number(std::abs(exp)).rightJustified(expDigits, u'0');
        last = end - 1;
    } else {
        number = numberPart(x, digits);
    }
    // A negative number that shows as zero shows no sign.
    const bool shownNonZero = std::any_of(number.cbegin(), number.cend(), [](QChar c) { return c >= u'1' && c <= u'9'; });
    const QString sign = v < 0 && !negativeSection && shownNonZero ? u"-"_s : QString();
    return sign + flat.left(first) + number + flat.mid(last + 1);
}

} // namespace

QString builtinFormat(int id)
{
    switch (id) {
    case 1: return u"0"_s;
    case 2: return u"0.00"_s;
    case 3: return u"#,##0"_s;
    case 4: return u"#,##0.00"_s;
    case 9: return u"0%"_s;
    case 10: return u"0.00%"_s;
    case 11: return u"0.00E+00"_s;
    case 14: return u"mm-dd-yy"_s;
    case 15: return u"d-mmm-yy"_s;
    case 16: return u"d-mmm"_s;
    case 17: return u"mmm-yy"_s;
    case 18: return u"h:mm AM/PM"_s;
    case 19: return u"h:mm:ss AM/PM"_s;
    case 20: return u"h:mm"_s;
    case 21: return u"h:mm:ss"_s;
    case 22: return u"m/d/yy h:mm"_s;
    case 37: return u"#,##0 ;(#,##0)"_s;
    case 38: return u"#,##0 ;[Red](#,##0)"_s;
    case 39: return u"#,##0.00;(#,##0.00)"_s;
    case 40: return u"#,##0.00;[Red](#,##0.00)"_s;
    case 45: return u"mm:ss"_s;
    case 46: return u"[h]:mm:ss"_s;
    case 47: return u"mmss.0"_s;
    case 48: return u"##0.0E+0"_s;
    case 49: return u"@"_s;
    default: return {};
    }
}

QString formatNumber(double v, const QString& code, bool date1904)
{
    if (!std::isfinite(v))
        return generalText(v);
    const QStringList secs = sections(code);
    bool negativeSection = false;
    QString section = secs[0];
    if (v < 0 && secs.size() >= 2) {
        section = secs[1];
        negativeSection = true;
    } else if (v == 0 && secs.size() >= 3) {
        section = secs[2];
    }
    const QString plain = section.trimmed();
    if (plain.isEmpty() || plain.compare(u"General"_s, Qt::CaseInsensitive) == 0 || plain == u"@"_s)
        return (negativeSection ? u"-"_s : QString()) + generalText(negativeSection ? std::fabs(v) : v);
    const QList<Piece> ps = pieces(section);
    if (isDateCode(ps))
        return dateText(negativeSection ? std::fabs(v) : v, ps, date1904);
    return numericText(v, ps, negativeSection);
}

} // namespace xlsx
