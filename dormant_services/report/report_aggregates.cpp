/*
 * Rewrites the template's memo texts so that each SUM, COUNT, AVG, MIN or MAX call inside brackets
 * becomes a variable: a fixed prefix followed by the call's index in the list of totals. While the
 * report runs, rowPrinted feeds each printed row to the totals over that band. shown resets the
 * totals a band displays once it has printed, unless they are running totals. variable answers the
 * rewritten names with each total's current value. Sums stay whole numbers until a fractional
 * value arrives.
 */
#include "dormant_services/report/report_aggregates.h"

#include "foundation/core/errors.h"

#include <array>
#include <cmath>

using namespace Qt::StringLiterals;
using namespace report;

namespace report_aggregates {

namespace {

// Rewritten names are this prefix plus the total's index, e.g. the third call becomes
// "__aggregate_2"; variable parses the index back.
const QString kPrefix = u"__aggregate_"_s;

const std::array<std::pair<const char16_t*, Func>, 5> kFuncs{{
    {u"SUM", Func::Sum},
    {u"COUNT", Func::Count},
    {u"AVG", Func::Avg},
    {u"MIN", Func::Min},
    {u"MAX", Func::Max},
}};

std::optional<Func> funcOf(QStringView word)
{
    for (const auto& [name, f] : kFuncs)
        if (word.compare(QStringView(name), Qt::CaseInsensitive) == 0)
            return f;
    return std::nullopt;
}

// '#' counts as part of a word, so a name holding it is taken whole and never split into a
// function word.
bool identChar(QChar ch) { return ch.isLetterOrNumber() || ch == u'_' || ch == u'#'; }

// The index of the quote that closes the one at `i` (texts in '', field names in "").
qsizetype quoteEnd(const QString& s, qsizetype i)
{
    // Looks for the next quote of the same kind; with no closing quote, the rest of the string
    // counts as quoted.
    const qsizetype j = s.indexOf(s[i], i + 1);
    return j < 0 ? s.size() : j;
}

// The ")" that closes the "(" at `open`; -1 when none does.
qsizetype parenEnd(const QString& s, qsizetype open)
{
    // Starts on the '(' itself, so depth becomes 1 there; parentheses inside quotes are skipped.
    // E.g. "(a+(b))" closes at index 6.
    int depth = 0;
    for (qsizetype i = open; i < s.size(); ++i) {
        const QChar ch = s[i];
        if (ch == u'\'' || ch == u'"')
            i = quoteEnd(s, i);
        else if (ch == u'(')
            ++depth;
        else if (ch == u')' && --depth == 0)
            return i;
    }
    return -1;
}

QStringList splitArgs(const QString& s)
{
    QStringList out;
    int depth = 0;
    qsizetype from = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar ch = s[i];
        if (ch == u'\'' || ch == u'"')
            i = quoteEnd(s, i);
        else if (ch == u'(')
            ++depth;
        else if (ch == u')')
            --depth;
        else if (ch == u',' && depth == 0) {
            // Commas inside quotes or nested parentheses do not split: "x, f(a,b), 2" gives "x",
            // "f(a,b)" and "2".
            out << s.mid(from, i - from).trimmed();
            from = i + 1;
        }
    }
    const QString last = s.mid(from).trimmed();
    // Empty argument text gives no arguments, so "COUNT()" has an empty list, while "a," keeps a
    // trailing empty argument.
    if (!last.isEmpty() || !out.isEmpty())
        out << last;
    return out;
}

// A value as a number where it is one, also a number's text as a query gives it.
std::optional<QVariant> asNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return QVariant(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return QVariant(v.toDouble());
    case QMetaType::QString: {
        const QString t = v.toString().trimmed();
        bool ok = false;
        if (const qlonglong n = t.toLongLong(&ok); ok)
            return QVariant(n);
        // Non-finite results such as "inf" do not count as numbers here.
        if (const double d = t.toDouble(&ok); ok && std::isfinite(d))
            return QVariant(d);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

bool less(const QVariant& a, const QVariant& b)
{
    // Numbers compare by value across int and double; a string holding digits fails the first test
    // and goes to QVariant::compare.
    if (a.typeId() != QMetaType::QString && b.typeId() != QMetaType::QString && asNumber(a) && asNumber(b))
        return a.toDouble() < b.toDouble();
    const QPartialOrdering o = QVariant::compare(a, b);
    if (o == QPartialOrdering::Unordered)
        return report_expr::toText(a) < report_expr::toText(b);
    return o == QPartialOrdering::Less;
}

} // namespace

void Aggregate::add(const QVariant& v)
{
    // Every function skips invalid and null values, so COUNT(expr) counts only the rows where expr
    // has a value.
    if (!v.isValid() || v.isNull())
        return;
    if (func == Func::Count) {
        ++count;
        return;
    }
    const std::optional<QVariant> n = asNumber(v);
    if (func == Func::Min || func == Func::Max) {
        // MIN and MAX also take text, but use the numeric form when the value converts, so "10"
        // from a query orders above "9".
        const QVariant x = n ? *n : v;
        if (!least.isValid() || less(x, least))
            least = x;
        if (!most.isValid() || less(most, x))
            most = x;
        ++count;
        return;
    }
    if (!n)
        throw RuntimeError(u"Report total of \"%1\": numbers expected, not \"%2\""_s.arg(expr, report_expr::toText(v)));
    ++count;
    // Integers add exactly into wholeSum. The first non-integer number switches the total to
    // double: 2 and 3 then 1.5 give wholeSum 5, then sum 5.0 + 1.5 = 6.5.
    if (whole && n->typeId() == QMetaType::LongLong) {
        wholeSum += n->toLongLong();
        return;
    }
    if (whole) {
        sum = double(wholeSum);
        whole = false;
    }
    sum += n->toDouble();
}

QVariant Aggregate::value() const
{
    switch (func) {
    case Func::Sum:
        return whole ? QVariant(wholeSum) : QVariant(sum);
    case Func::Count:
        return count;
    case Func::Avg:
        // With no rows, AVG is empty rather than a division by zero.
        if (count == 0)
            return {};
        // Divides as doubles, so a whole sum of 7 over 2 rows gives 3.5.
        return (whole ? double(wholeSum) : sum) / double(count);
    case Func::Min:
        return least;
    case Func::Max:
        return most;
    }
    return {};
}

void Aggregate::reset()
{
    count = 0;
    wholeSum = 0;
    sum = 0;
    whole = true;
    least = most = QVariant();
}

Aggregates::Aggregates(ReportTemplate& t, const std::vector<report_groups::DataSection>& sections)
    : t_(t), sections_(sections)
{
    // Bands are walked by index because that index becomes each call's holder.
    for (int b = 0; b < int(t.bands.size()); ++b)
        for (ReportObject& o : t.bands[std::size_t(b)].objects) {
            QString out;
            qsizetype from = 0;
            for (qsizetype open = o.text.indexOf(u'['); open >= 0; open = o.text.indexOf(u'[', from)) {
                // An unclosed '[' ends the scan, and the rest of the text is copied unchanged.
                const qsizetype close = report_expr::expressionEnd(o.text, open);
                if (close < 0)
                    break;
                out += QStringView(o.text).mid(from, open + 1 - from);
                out += takeCalls(o.text.mid(open + 1, close - open - 1), b);
                out += u']';
                from = close + 1;
            }
            out += QStringView(o.text).mid(from);
            o.text = out;
        }
}

QString Aggregates::takeCalls(const QString& expr, int holder)
{
    QString out;
    // Only master and detail data bands can be named as the band a total runs over.
    const auto bandNamed = [&](const QString& name) -> int {
        for (int i = 0; i < int(t_.bands.size()); ++i) {
            const ReportBand& b = t_.bands[std::size_t(i)];
            if (b.name.compare(name, Qt::CaseInsensitive) == 0 && (b.kind == BandKind::MasterData || b.kind == BandKind::DetailData))
                return i;
        }
        return -1;
    };
    for (qsizetype i = 0; i < expr.size();) {
        const QChar ch = expr[i];
        if (ch == u'\'' || ch == u'"') {
            const qsizetype j = quoteEnd(expr, i);
            out += QStringView(expr).mid(i, j + 1 - i);
            i = j + 1;
            continue;
        }
        if (!identChar(ch)) {
            out += ch;
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < expr.size() && identChar(expr[j]))
            ++j;
        qsizetype k = j;
        while (k < expr.size() && expr[k].isSpace())
            ++k;
        // A field of that name (ds.sum) is no call.
        const bool afterDot = i > 0 && expr[i - 1] == u'.';
        const std::optional<Func> f = afterDot ? std::nullopt : funcOf(QStringView(expr).mid(i, j - i));
        // A known word that is not followed by '(' is an ordinary name and is copied as it stands.
        if (!f || k >= expr.size() || expr[k] != u'(') {
            out += QStringView(expr).mid(i, j - i);
            i = j;
            continue;
        }
        const qsizetype close = parenEnd(expr, k);
        // For the error text, the call runs to the end of the expression when no ')' closes it.
        const QString call = expr.mid(i, close < 0 ? -1 : close + 1 - i);
        if (close < 0)
            throw RuntimeError(u"Report total \"%1\": \")\" expected"_s.arg(call));
        QStringList args = splitArgs(expr.mid(k + 1, close - k - 1));
        Aggregate a;
        a.func = *f;
        a.holder = holder;
        // COUNT(band) is turned into COUNT(, band), so the band becomes the second argument and
        // the empty expression counts rows.
        if (a.func == Func::Count && !args.isEmpty() && bandNamed(args.front()) >= 0)
            args.insert(0, QString()); // COUNT(band): the band's rows
        // Makes "COUNT()" a single empty argument, which counts the rows of the default band.
        if (args.isEmpty())
            args << QString();
        // Every function except COUNT needs an expression.
        if (args.size() > 3 || (args.front().isEmpty() && a.func != Func::Count))
            throw RuntimeError(u"Report total \"%1\": an expression, a data band and flags expected"_s.arg(call));
        a.expr = args.front();
        if (args.size() > 1 && !args[1].isEmpty()) {
            a.over = bandNamed(args[1]);
            if (a.over < 0)
                throw RuntimeError(u"Report total \"%1\": %2 is no data band"_s.arg(call, args[1]));
        }
        if (args.size() > 2) {
            bool ok = false;
            const int flags = args[2].toInt(&ok);
            if (!ok)
                throw RuntimeError(u"Report total \"%1\": flags are a whole number"_s.arg(call));
            // Only bit 2 of the flags is read: 2 and 3 make a running total, 1 does not.
            a.running = flags & 2;
        }
        if (a.over < 0) {
            // A group's footer totals its section's master; any other band the first master.
            const report_groups::DataSection* s = report_groups::sectionOf(sections_, holder);
            // A holder inside a data section takes that section's master; any other band takes the
            // first section's master.
            a.over = s ? s->master : (sections_.empty() ? -1 : sections_.front().master);
            if (a.over < 0)
                throw RuntimeError(u"Report total \"%1\": the report has no data band"_s.arg(call));
        }
        list_.push_back(a);
        // The call's text is replaced by the variable name, so the expression evaluator reads the
        // total as a variable.
        out += kPrefix + QString::number(list_.size() - 1);
        i = close + 1;
    }
    return out;
}

void Aggregates::rowPrinted(int band, report_expr::Context& c)
{
    for (Aggregate& a : list_)
        if (a.over == band)
            a.add(a.expr.isEmpty() ? QVariant(true) : report_expr::evaluate(a.expr, c));
}

void Aggregates::shown(int band)
{
    for (Aggregate& a : list_)
        if (a.holder == band && !a.running)
            a.reset();
}

std::optional<QVariant> Aggregates::variable(const QString& name) const
{
    if (!name.startsWith(kPrefix))
        return std::nullopt;
    bool ok = false;
    const qsizetype i = name.mid(kPrefix.size()).toLongLong(&ok);
    // A name with the prefix but an unreadable or out-of-range index is not treated as a total.
    if (!ok || i < 0 || i >= qsizetype(list_.size()))
        return std::nullopt;
    return list_[std::size_t(i)].value();
}

} // namespace report_aggregates
