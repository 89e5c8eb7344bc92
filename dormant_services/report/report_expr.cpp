/*
 * Evaluates the bracketed expressions of report texts with a recursive-descent parser and writes
 * their values back as text. Parser reads the source once, left to right, through methods of
 * rising precedence: or, and, comparison, additive, term, unary, primary. Each of these calls the
 * next for its operands, and fields, variables and calls go to the caller's Context. Whole numbers
 * stay qlonglong when both operands are whole, other numbers become double, and other values are
 * handled as text. expandMemo finds each part with closing, evaluates it and joins the texts
 * around it, and toText gives each value its shown form.
 */
#include "dormant_services/report/report_expr.h"

#include "foundation/core/display_format.h"
#include "foundation/core/errors.h"

#include <QDate>
#include <QDateTime>

#include <cmath>

using namespace Qt::StringLiterals;

namespace report_expr {

namespace {

bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Whole means an integral QVariant type, so a double holding 6.0 is not whole and "6.0 div 2"
// fails.
bool isWhole(const QVariant& v) { return isNumber(v) && v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float; }

class Parser {
public:
    // s_ is a reference, so the source string must outlive the parser.
    Parser(const QString& src, Context& c) : s_(src), c_(c) {}

    // Anything but space left after the expression fails: "1 2" reports unexpected "2", showing at
    // most 10 characters.
    QVariant run()
    {
        QVariant v = orExpr();
        skipSpace();
        if (pos_ < s_.size())
            fail(u"unexpected \"%1\""_s.arg(s_.mid(pos_, 10)));
        return v;
    }

private:
    [[noreturn]] void fail(const QString& what) const
    {
        throw RuntimeError(u"Report expression \"%1\": %2"_s.arg(s_, what));
    }

    void skipSpace()
    {
        while (pos_ < s_.size() && s_[pos_].isSpace())
            ++pos_;
    }
    // Skips space first, so every token test ignores leading blanks; symbols match
    // case-sensitively.
    bool peek(QStringView t)
    {
        skipSpace();
        return QStringView(s_).mid(pos_).startsWith(t);
    }
    bool accept(QStringView t)
    {
        if (!peek(t))
            return false;
        pos_ += t.size();
        return true;
    }
    // A word operator (and, div, ...) not followed by a letter of a longer name.
    bool acceptWord(QStringView w)
    {
        skipSpace();
        const QStringView rest = QStringView(s_).mid(pos_);
        if (!rest.startsWith(w, Qt::CaseInsensitive))
            return false;
        // Keeps a name such as "order" from being read as "or" followed by "der".
        if (rest.size() > w.size() && identChar(rest[w.size()]))
            return false;
        pos_ += w.size();
        return true;
    }
    void expect(QStringView t)
    {
        if (!accept(t))
            fail(u"\"%1\" expected"_s.arg(t));
    }
    static bool identChar(QChar ch) { return ch.isLetterOrNumber() || ch == u'_' || ch == u'#'; }

    // A Bool is taken as it is and a number is true when not 0; texts, dates and nulls fail rather
    // than convert.
    bool truth(const QVariant& v) const
    {
        if (v.typeId() == QMetaType::Bool)
            return v.toBool();
        if (isNumber(v))
            return v.toDouble() != 0;
        fail(u"a yes or no value expected"_s);
    }

    // The right side is always parsed and evaluated before the test; the result is a Bool.
    QVariant orExpr()
    {
        QVariant v = andExpr();
        while (acceptWord(u"or")) {
            const QVariant r = andExpr();
            v = truth(v) || truth(r);
        }
        return v;
    }
    QVariant andExpr()
    {
        QVariant v = comparison();
        while (acceptWord(u"and")) {
            const QVariant r = comparison();
            v = truth(v) && truth(r);
        }
        return v;
    }
    QVariant comparison()
    {
        const QVariant a = additive();
        // Two-character operators are tried first so "<=" is not read as "<" then "=". Only one
        // comparison is taken, so in "a < b < c" the "< c" is left over and fails as unexpected.
        for (const QStringView op : {u"<=", u">=", u"<>", u"=", u"<", u">"}) {
            if (!accept(op))
                continue;
            const QVariant b = additive();
            // Numbers compare by value, anything else by shown text, case-sensitively: 10 and '9'
            // compare as "10" < "9".
            const int cmp = isNumber(a) && isNumber(b) ? (a.toDouble() < b.toDouble() ? -1 : a.toDouble() > b.toDouble() ? 1
                                                                                                                         : 0)
                                                       : toText(a).compare(toText(b));
            if (op == u"=")
                return cmp == 0;
            if (op == u"<>")
                return cmp != 0;
            if (op == u"<")
                return cmp < 0;
            if (op == u">")
                return cmp > 0;
            if (op == u"<=")
                return cmp <= 0;
            return cmp >= 0;
        }
        return a;
    }
    QVariant additive()
    {
        QVariant v = term();
        for (;;) {
            if (accept(u"+")) {
                const QVariant r = term();
                // + adds numbers and otherwise joins texts: 1 + 2 gives 3 as qlonglong, 1.5 + 2
                // gives 3.5, and 'a' + 1 gives "a1".
                if (isNumber(v) && isNumber(r))
                    v = isWhole(v) && isWhole(r) ? QVariant(v.toLongLong() + r.toLongLong()) : QVariant(v.toDouble() + r.toDouble());
                else
                    v = QString(toText(v) + toText(r));
            } else if (accept(u"-")) {
                const QVariant r = term();
                // Unlike +, a minus needs numbers on both sides.
                numbers(v, r);
                v = isWhole(v) && isWhole(r) ? QVariant(v.toLongLong() - r.toLongLong()) : QVariant(v.toDouble() - r.toDouble());
            } else {
                return v;
            }
        }
    }
    void numbers(const QVariant& a, const QVariant& b) const
    {
        if (!isNumber(a) || !isNumber(b))
            fail(u"numbers expected"_s);
    }
    QVariant term()
    {
        QVariant v = unary();
        for (;;) {
            if (accept(u"*")) {
                const QVariant r = unary();
                numbers(v, r);
                v = isWhole(v) && isWhole(r) ? QVariant(v.toLongLong() * r.toLongLong()) : QVariant(v.toDouble() * r.toDouble());
            } else if (accept(u"/")) {
                const QVariant r = unary();
                numbers(v, r);
                // / always gives a double: 7 / 2 is 3.5, and 6 / 3 is 2.0, which toText shows as
                // "2".
                if (r.toDouble() == 0)
                    fail(u"division by zero"_s);
                v = v.toDouble() / r.toDouble();
            } else if (const bool isDiv = acceptWord(u"div"); isDiv || acceptWord(u"mod")) {
                const QVariant r = unary();
                if (!isWhole(v) || !isWhole(r))
                    fail(u"whole numbers expected"_s);
                if (r.toLongLong() == 0)
                    fail(u"division by zero"_s);
                v = isDiv ? v.toLongLong() / r.toLongLong() : v.toLongLong() % r.toLongLong();
            } else {
                return v;
            }
        }
    }
    QVariant unary()
    {
        // Prefixes nest by recursion: "- -3" gives 3 and "not not 1" gives true.
        if (accept(u"-")) {
            const QVariant v = unary();
            if (!isNumber(v))
                fail(u"a number expected after \"-\""_s);
            return isWhole(v) ? QVariant(-v.toLongLong()) : QVariant(-v.toDouble());
        }
        if (acceptWord(u"not"))
            return !truth(unary());
        return primary();
    }
    QVariant primary()
    {
        skipSpace();
        if (pos_ >= s_.size())
            fail(u"the expression ends too soon"_s);
        const QChar ch = s_[pos_];
        if (accept(u"(")) {
            QVariant v = orExpr();
            expect(u")");
            return v;
        }
        if (ch == u'\'')
            return quoted();
        // Only a digit starts a number, so ".5" fails; a sign comes from unary.
        if (ch.isDigit())
            return number();
        if (ch == u'<')
            return fieldRef();
        if (identChar(ch))
            return nameOrCall();
        fail(u"unexpected \"%1\""_s.arg(ch));
    }
    // Starts on the opening quote. A doubled quote stands for one quote, so 'it''s' gives it's.
    QVariant quoted()
    {
        QString out;
        ++pos_;
        for (;;) {
            if (pos_ >= s_.size())
                fail(u"a text is not closed"_s);
            if (s_[pos_] == u'\'') {
                if (pos_ + 1 < s_.size() && s_[pos_ + 1] == u'\'') {
                    out += u'\'';
                    pos_ += 2;
                    continue;
                }
                ++pos_;
                return out;
            }
            out += s_[pos_++];
        }
    }
    QVariant number()
    {
        const qsizetype start = pos_;
        while (pos_ < s_.size() && s_[pos_].isDigit())
            ++pos_;
        bool whole = true;
        // A dot counts only when a digit follows: in "3." the number is 3 and the dot is left
        // over.
        if (pos_ + 1 < s_.size() && s_[pos_] == u'.' && s_[pos_ + 1].isDigit()) {
            whole = false;
            ++pos_;
            while (pos_ < s_.size() && s_[pos_].isDigit())
                ++pos_;
        }
        const QString t = s_.mid(start, pos_ - start);
        bool ok = false;
        if (whole) {
            // A digit run too long for qlonglong falls back to double.
            const qlonglong n = t.toLongLong(&ok);
            if (ok)
                return n;
        }
        const double d = t.toDouble(&ok);
        if (!ok)
            fail(u"no number: "_s + t);
        return d;
    }
    // <dataset."field"> as the designer writes a field.
    QVariant fieldRef()
    {
        // Uses the first ">" and the first "." followed by a quote after pos_. For
        // <orders."total"> the dataset is orders, trimmed, and the field is total, read between
        // the quotes.
        const qsizetype close = s_.indexOf(u'>', pos_);
        const qsizetype dot = s_.indexOf(u".\""_s, pos_);
        if (close < 0 || dot < 0 || dot > close || s_[close - 1] != u'"')
            fail(u"a field is written <dataset.\"field\">"_s);
        const QString ds = s_.mid(pos_ + 1, dot - pos_ - 1).trimmed();
        const QString f = s_.mid(dot + 2, close - 1 - (dot + 2));
        pos_ = close + 1;
        return c_.field(ds, f);
    }
    QVariant nameOrCall()
    {
        const qsizetype start = pos_;
        while (pos_ < s_.size() && identChar(s_[pos_]))
            ++pos_;
        const QString name = s_.mid(start, pos_ - start);
        // A name followed by "(" is a call. Its arguments are full expressions evaluated before
        // the call, and "f()" passes an empty list.
        if (accept(u"(")) {
            QVariantList args;
            if (!accept(u")")) {
                do
                    args << orExpr();
                while (accept(u","));
                expect(u")");
            }
            return c_.call(name, args);
        }
        // name.field is a field reference without the designer's brackets when a name character
        // follows the dot.
        if (pos_ < s_.size() && s_[pos_] == u'.' && pos_ + 1 < s_.size() && identChar(s_[pos_ + 1])) {
            const qsizetype fs = ++pos_;
            while (pos_ < s_.size() && identChar(s_[pos_]))
                ++pos_;
            return c_.field(name, s_.mid(fs, pos_ - fs));
        }
        // true and false match in any letter case before variables are asked; any other name is
        // tried as a variable, then as a call.
        if (name.compare(u"true"_s, Qt::CaseInsensitive) == 0)
            return true;
        if (name.compare(u"false"_s, Qt::CaseInsensitive) == 0)
            return false;
        if (const std::optional<QVariant> v = c_.variable(name))
            return *v;
        // A function without arguments may be called without parentheses, as in Pascal.
        return c_.call(name, {});
    }

    const QString& s_;
    Context& c_;
    qsizetype pos_ = 0;
};

// The end of the expression opened at `open` (the index of its "]"), -1 when it never closes.
qsizetype closing(const QString& text, qsizetype open)
{
    int depth = 0;
    bool quoted = false;
    for (qsizetype i = open; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (ch == u'\'')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (ch == u'[')
            ++depth;
        else if (ch == u']' && --depth == 0)
            return i;
    }
    return -1;
}

} // namespace

QVariant evaluate(const QString& expr, Context& c)
{
    return Parser(expr, c).run();
}

QString expandText(const QString& text, Context& c)
{
    return expandMemo(text, c, {}).text;
}

// An unclosed "[" stops the walk and the rest is copied as it is. number is set only when the
// trimmed text is one part with a numeric value: "[1+2]" and " [1+2] " give 3, while "Sum: [1+2]"
// gives none.
Shown expandMemo(const QString& text, Context& c, const QString& numberFormat)
{
    Shown out;
    qsizetype from = 0;
    int parts = 0;
    QVariant last;
    for (qsizetype open = text.indexOf(u'['); open >= 0; open = text.indexOf(u'[', from)) {
        const qsizetype close = closing(text, open);
        if (close < 0)
            break;
        out.text += QStringView(text).mid(from, open - from);
        last = evaluate(text.mid(open + 1, close - open - 1), c);
        out.text += !numberFormat.isEmpty() && isNumber(last) ? display_format::formatNumber(numberFormat, last.toDouble()) : toText(last);
        ++parts;
        from = close + 1;
    }
    out.text += QStringView(text).mid(from);
    const QString alone = text.trimmed();
    // The closing test makes the single part span the whole trimmed text.
    if (parts == 1 && isNumber(last) && alone.startsWith(u'[') && closing(alone, 0) == alone.size() - 1)
        out.number = last;
    return out;
}

qsizetype expressionEnd(const QString& text, qsizetype open)
{
    return closing(text, open);
}

bool hasExpressions(const QString& text)
{
    const qsizetype open = text.indexOf(u'[');
    // Looks only from the first "[": "[a [b]" gives false, because the first bracket never closes.
    return open >= 0 && closing(text, open) > 0;
}

// Invalid and null values give an empty text. Whole doubles below 1e15 print without a decimal
// point, others with 15 significant digits, so 1/3 gives 0.333333333333333. Dates are always
// yyyy/MM/dd.
QString toText(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? u"True"_s : u"False"_s;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    case QMetaType::QDate:
        return v.toDate().toString(u"yyyy/MM/dd"_s);
    case QMetaType::QDateTime:
        return v.toDateTime().toString(u"yyyy/MM/dd hh:mm:ss"_s);
    default:
        return v.toString();
    }
}

} // namespace report_expr
