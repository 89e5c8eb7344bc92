/*
 * Parses a filter text once, in the constructor, into a tree of Node objects, and evaluates that
 * tree for each row passed to matches(). The Parser reads tokens on demand, with tok_ holding the
 * one token of lookahead. It descends by precedence: OR lowest, then AND, then NOT and
 * parentheses, then a comparison between operands. Field names are turned into indexes through the
 * Resolver while parsing, so evaluation only asks Values for those indexes. Any parse fault throws
 * RuntimeError quoting the filter text.
 */
#include "foundation/dataset_filter.h"

#include "foundation/core/errors.h"

#include <QRegularExpression>

#include <vector>

using namespace Qt::StringLiterals;

// Or, And and Cmp have two args. Not, IsNull, IsNotNull and Like have one. Field and Literal have
// none. A Literal holding an invalid QVariant stands for NULL.
struct DatasetFilter::Node {
    enum class Op { Or,
                    And,
                    Not,
                    Cmp,
                    IsNull,
                    IsNotNull,
                    Like,
                    Field,
                    Literal };
    Op op = Op::Literal;
    QString cmp; // Cmp: = <> < > <= >=
    int field = -1;
    QVariant literal;
    std::vector<std::unique_ptr<Node>> args;
    QRegularExpression like;
};

namespace {

using Node = DatasetFilter::Node;

// End marks the end of the input. Name covers both plain and [bracketed] names, and Symbol holds
// one of the comparison or parenthesis signs.
struct Token {
    enum class Kind { End,
                      Name,
                      Text,
                      Number,
                      Symbol } kind = Kind::End;
    QString text;
};

class Parser {
public:
    // Reading the first token here keeps tok_ always on the current, not yet consumed, token.
    // resolve_ is held by reference, which is enough because the Parser lives only inside the
    // DatasetFilter constructor.
    Parser(const QString& text, const DatasetFilter::Resolver& resolve) : src_(text), resolve_(resolve) { advance(); }

    std::unique_ptr<Node> parse()
    {
        auto n = orExpr();
        if (tok_.kind != Token::Kind::End)
            fail(u"unexpected '%1'"_s.arg(tok_.text));
        return n;
    }

private:
    [[noreturn]] void fail(const QString& why) const
    {
        throw RuntimeError(u"Filter '%1': %2"_s.arg(src_, why));
    }

    bool isWord(const char16_t* w) const
    {
        return tok_.kind == Token::Kind::Name && tok_.text.compare(QStringView(w), Qt::CaseInsensitive) == 0;
    }
    bool isSymbol(const char16_t* s) const { return tok_.kind == Token::Kind::Symbol && tok_.text == QStringView(s); }

    void advance()
    {
        while (pos_ < src_.size() && src_[pos_].isSpace())
            ++pos_;
        tok_ = Token();
        if (pos_ >= src_.size())
            return;
        const QChar c = src_[pos_];
        // Two quotes in a row inside a text stand for one quote. For example, 'it''s' becomes
        // it's. Running out of input before the closing quote throws.
        if (c == u'\'') {
            QString s;
            for (++pos_;; ++pos_) {
                if (pos_ >= src_.size())
                    fail(u"a text is not closed"_s);
                if (src_[pos_] == u'\'') {
                    if (pos_ + 1 < src_.size() && src_[pos_ + 1] == u'\'') {
                        s += u'\'';
                        ++pos_;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                s += src_[pos_];
            }
            tok_ = {Token::Kind::Text, s};
        } else if (c == u'[') {
            const qsizetype end = src_.indexOf(u']', pos_);
            if (end < 0)
                fail(u"a field name is not closed"_s);
            tok_ = {Token::Kind::Name, src_.mid(pos_ + 1, end - pos_ - 1)};
            pos_ = end + 1;
        } else if (c.isDigit() || ((c == u'-' || c == u'.') && pos_ + 1 < src_.size() && src_[pos_ + 1].isDigit())) {
            const qsizetype from = pos_++;
            while (pos_ < src_.size() && (src_[pos_].isDigit() || src_[pos_] == u'.'))
                ++pos_;
            tok_ = {Token::Kind::Number, src_.mid(from, pos_ - from)};
        } else if (c.isLetter() || c == u'_') {
            const qsizetype from = pos_;
            while (pos_ < src_.size() && (src_[pos_].isLetterOrNumber() || src_[pos_] == u'_' || src_[pos_] == u'.'))
                ++pos_;
            tok_ = {Token::Kind::Name, src_.mid(from, pos_ - from)};
        } else {
            // The two-character signs are tried first so "<=" is not read as "<" then "=". "!=" is
            // stored as "<>", so later code deals with one form.
            static const QStringList two{u"<>"_s, u"<="_s, u">="_s, u"!="_s};
            const QString pair = src_.mid(pos_, 2);
            const QString sym = two.contains(pair) ? pair : QString(c);
            if (!QStringList{u"<>"_s, u"<="_s, u">="_s, u"!="_s, u"="_s, u"<"_s, u">"_s, u"("_s, u")"_s}.contains(sym))
                fail(u"unexpected '%1'"_s.arg(sym));
            tok_ = {Token::Kind::Symbol, sym == u"!="_s ? u"<>"_s : sym};
            pos_ += sym.size();
        }
    }

    static std::unique_ptr<Node> node(Node::Op op)
    {
        auto n = std::make_unique<Node>();
        n->op = op;
        return n;
    }

    // Operands of `next` joined by the word, left to right.
    std::unique_ptr<Node> joined(const char16_t* word, Node::Op op, std::unique_ptr<Node> (Parser::*next)())
    {
        auto left = (this->*next)();
        while (isWord(word)) {
            advance();
            auto n = node(op);
            n->args.push_back(std::move(left));
            n->args.push_back((this->*next)());
            left = std::move(n);
        }
        return left;
    }
    std::unique_ptr<Node> orExpr() { return joined(u"or", Node::Op::Or, &Parser::andExpr); }
    std::unique_ptr<Node> andExpr() { return joined(u"and", Node::Op::And, &Parser::notExpr); }

    // NOT binds tighter than AND, so "not a and b" is And(Not(a), b). It recurses, so repeated
    // NOTs nest. Parentheses restart at orExpr so any expression fits inside.
    std::unique_ptr<Node> notExpr()
    {
        if (isWord(u"not")) {
            advance();
            auto n = node(Node::Op::Not);
            n->args.push_back(notExpr());
            return n;
        }
        if (isSymbol(u"(")) {
            advance();
            auto n = orExpr();
            if (!isSymbol(u")"))
                fail(u"')' expected"_s);
            advance();
            return n;
        }
        return comparison();
    }

    std::unique_ptr<Node> comparison()
    {
        auto left = operand();
        if (isWord(u"is")) {
            advance();
            bool negated = false;
            if (isWord(u"not")) {
                negated = true;
                advance();
            }
            if (!isWord(u"null"))
                fail(u"'null' expected"_s);
            advance();
            auto n = node(negated ? Node::Op::IsNotNull : Node::Op::IsNull);
            n->args.push_back(std::move(left));
            return n;
        }
        if (isWord(u"like")) {
            advance();
            if (tok_.kind != Token::Kind::Text)
                fail(u"a text expected after like"_s);
            // LIKE becomes a regular expression: % turns into .*, _ into ., and every other
            // character is escaped. Anchoring makes the whole value match, so 'ab%' matches "abc"
            // but not "xab". DotMatchesEverything lets % and _ span line breaks.
            QString re;
            for (const QChar ch : std::as_const(tok_.text))
                re += ch == u'%' ? u".*"_s : ch == u'_' ? u"."_s
                                                        : QRegularExpression::escape(QString(ch));
            advance();
            auto n = node(Node::Op::Like);
            n->like = QRegularExpression(QRegularExpression::anchoredPattern(re),
                                         QRegularExpression::DotMatchesEverythingOption);
            n->args.push_back(std::move(left));
            return n;
        }
        // With no comparison sign following, the operand is tested as "= true". For example, "not
        // sand_box" becomes Not(Cmp(sand_box = true)).
        if (tok_.kind != Token::Kind::Symbol || isSymbol(u"(") || isSymbol(u")")) {
            // A lone operand: a Boolean field or value.
            auto n = node(Node::Op::Cmp);
            n->cmp = u"="_s;
            n->args.push_back(std::move(left));
            auto t = node(Node::Op::Literal);
            t->literal = true;
            n->args.push_back(std::move(t));
            return n;
        }
        const QString cmp = tok_.text;
        advance();
        auto right = operand();
        // Only = and <> against NULL turn into IS checks. Other signs keep a NULL operand, and the
        // comparison then fails at evaluation.
        const bool nullRight = right->op == Node::Op::Literal && !right->literal.isValid();
        if (nullRight && (cmp == u"="_s || cmp == u"<>"_s)) {
            auto n = node(cmp == u"="_s ? Node::Op::IsNull : Node::Op::IsNotNull);
            n->args.push_back(std::move(left));
            return n;
        }
        auto n = node(Node::Op::Cmp);
        n->cmp = cmp;
        n->args.push_back(std::move(left));
        n->args.push_back(std::move(right));
        return n;
    }

    // The words null, true and false are recognized case-insensitively before field lookup.
    // Numbers are kept as double, and an unknown field name fails here, at parse time.
    std::unique_ptr<Node> operand()
    {
        auto n = node(Node::Op::Literal);
        switch (tok_.kind) {
        case Token::Kind::Text:
            n->literal = tok_.text;
            break;
        case Token::Kind::Number: {
            bool ok = false;
            const double d = tok_.text.toDouble(&ok);
            if (!ok)
                fail(u"'%1' is no number"_s.arg(tok_.text));
            n->literal = d;
            break;
        }
        case Token::Kind::Name:
            if (isWord(u"null")) {
                n->literal = QVariant();
            } else if (isWord(u"true") || isWord(u"false")) {
                n->literal = isWord(u"true");
            } else {
                n->op = Node::Op::Field;
                n->field = resolve_(tok_.text);
                if (n->field < 0)
                    fail(u"Field '%1' not found"_s.arg(tok_.text));
            }
            break;
        default:
            fail(tok_.kind == Token::Kind::End ? u"a value expected at the end"_s : u"unexpected '%1'"_s.arg(tok_.text));
        }
        advance();
        return n;
    }

    QString src_;
    const DatasetFilter::Resolver& resolve_;
    qsizetype pos_ = 0;
    Token tok_;
};

bool isNull(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

QVariant valueOf(const Node& n, const DatasetFilter::Values& values)
{
    return n.op == Node::Op::Field ? values(n.field) : n.literal;
}

// Text is trimmed before it is read, so ' 12 ' counts as 12, while '12a' is not a number.
bool number(const QVariant& v, double* out)
{
    bool ok = false;
    if (v.typeId() == QMetaType::QString)
        *out = v.toString().trimmed().toDouble(&ok);
    else
        *out = v.toDouble(&ok);
    return ok;
}

// Both values as numbers give numeric order, so '10' > 9 holds even though "10" sorts before "9"
// as text. Otherwise the values compare as case-sensitive text. A right-hand text ending in *
// after = matches by prefix, so 'ab*' matches "abc".
bool compare(const QString& cmp, const QVariant& a, const QVariant& b)
{
    int order = 0;
    double x = 0, y = 0;
    if (number(a, &x) && number(b, &y)) {
        order = x < y ? -1 : x > y ? 1
                                   : 0;
    } else {
        const QString s = a.toString(), t = b.toString();
        if (cmp == u"="_s && t.endsWith(u'*'))
            return s.startsWith(QStringView(t).chopped(1));
        order = s.compare(t);
    }
    if (cmp == u"="_s)
        return order == 0;
    if (cmp == u"<>"_s)
        return order != 0;
    if (cmp == u"<"_s)
        return order < 0;
    if (cmp == u">"_s)
        return order > 0;
    if (cmp == u"<="_s)
        return order <= 0;
    return order >= 0;
}

// OR and AND short-circuit. The parser never returns a bare Field or Literal node, because
// comparison() wraps every operand, so the final false is only a fallback.
bool eval(const Node& n, const DatasetFilter::Values& values)
{
    switch (n.op) {
    case Node::Op::Or:
        return eval(*n.args[0], values) || eval(*n.args[1], values);
    case Node::Op::And:
        return eval(*n.args[0], values) && eval(*n.args[1], values);
    case Node::Op::Not:
        return !eval(*n.args[0], values);
    case Node::Op::IsNull:
        return isNull(valueOf(*n.args[0], values));
    case Node::Op::IsNotNull:
        return !isNull(valueOf(*n.args[0], values));
    case Node::Op::Like: {
        const QVariant v = valueOf(*n.args[0], values);
        return !isNull(v) && n.like.match(v.toString()).hasMatch();
    }
    case Node::Op::Cmp: {
        const QVariant a = valueOf(*n.args[0], values), b = valueOf(*n.args[1], values);
        return !isNull(a) && !isNull(b) && compare(n.cmp, a, b);
    }
    case Node::Op::Field:
    case Node::Op::Literal:
        break;
    }
    return false;
}

} // namespace

DatasetFilter::DatasetFilter(const QString& text, const Resolver& resolve)
{
    root_ = Parser(text, resolve).parse();
}

DatasetFilter::~DatasetFilter() = default;

// Values is called only with field indexes resolved at construction, and only for the fields the
// evaluated branches reach.
bool DatasetFilter::matches(const Values& values) const
{
    return eval(*root_, values);
}
