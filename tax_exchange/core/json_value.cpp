/*
 * Implements the ordered JSON value: a tagged node whose scalar text lives in text_ and whose
 * elements or members sit in a Children block that is allocated only when something is added.
 * Parser builds values by recursive descent through the public builders, moving a cursor through
 * the UTF-16 text and recording only the first error, with its line and column. Output takes three
 * routes: writeCompact into a QString in either string mode, writeCompactUtf8 into a Utf8Writer
 * sized ahead by compactLength, and writeIndented, which stops once a character limit is passed.
 * member and find walk the tree by linear search, so a lookup costs the number of members passed.
 */
#include "tax_exchange/core/json_value.h"

#include "tax_exchange/core/hex_text.h"
#include "tax_exchange/core/utf8_bytes.h"

#include <cstring>
#include <limits>
#include <utility>

using namespace Qt::StringLiterals;

namespace exchange {

struct JsonValue::Children {
    std::vector<JsonValue> elements;
    std::vector<JsonMember> members;
};

namespace {
// Shared empty containers, so elements() and members() can return a reference for scalars and
// childless values without allocating a Children block.
const std::vector<JsonValue> kNoElements;
const std::vector<JsonMember> kNoMembers;
} // namespace

JsonValue::JsonValue() = default;
JsonValue::~JsonValue() = default;
// Deep copy: the Children block is cloned, so the copy never shares elements or members with
// `other`.
JsonValue::JsonValue(const JsonValue& other)
    : kind_(other.kind_), bool_(other.bool_), text_(other.text_),
      children_(other.children_ ? std::make_unique<Children>(*other.children_) : nullptr)
{
}
JsonValue::JsonValue(JsonValue&&) noexcept = default;
JsonValue& JsonValue::operator=(const JsonValue& other)
{
    // Copies into a temporary, then move-assigns it: if the copy throws, *this is left as it was.
    if (this != &other)
        *this = JsonValue(other);
    return *this;
}
JsonValue& JsonValue::operator=(JsonValue&&) noexcept = default;

const std::vector<JsonValue>& JsonValue::elements() const noexcept
{
    return children_ ? children_->elements : kNoElements;
}

const std::vector<JsonMember>& JsonValue::members() const noexcept
{
    return children_ ? children_->members : kNoMembers;
}

// Allocates the Children block on the first write; reads go through elements() and members(),
// which never allocate.
JsonValue::Children& JsonValue::children()
{
    if (!children_)
        children_ = std::make_unique<Children>();
    return *children_;
}

JsonValue JsonValue::boolean(bool b)
{
    JsonValue v;
    v.kind_ = Kind::Bool;
    v.bool_ = b;
    return v;
}

JsonValue JsonValue::number(QString text)
{
    JsonValue v;
    v.kind_ = Kind::Number;
    v.text_ = std::move(text);
    return v;
}

JsonValue JsonValue::string(QString s)
{
    JsonValue v;
    v.kind_ = Kind::String;
    v.text_ = std::move(s);
    return v;
}

JsonValue JsonValue::array()
{
    JsonValue v;
    v.kind_ = Kind::Array;
    return v;
}

JsonValue JsonValue::object()
{
    JsonValue v;
    v.kind_ = Kind::Object;
    return v;
}

void JsonValue::append(JsonValue element)
{
    children().elements.push_back(std::move(element));
}

void JsonValue::addMember(QString name, JsonValue value)
{
    children().members.push_back(JsonMember{std::move(name), std::move(value)});
}

// The member is built in place as a default null value whose kind and text are then set; bool_
// stays false, which is why Bool is outside the assertion.
void JsonValue::addScalarMember(QString name, Kind kind, QString text)
{
    Q_ASSERT(kind == Kind::Null || kind == Kind::Number || kind == Kind::String);
    JsonMember& m = children().members.emplace_back();
    m.name = std::move(name);
    m.value.kind_ = kind;
    m.value.text_ = std::move(text);
}

// Linear search in document order; with duplicate names, which the parser keeps, later members of
// the same name are never returned.
const JsonValue* JsonValue::member(QStringView name) const
{
    for (const JsonMember& m : members())
        if (m.name == name)
            return &m.value;
    return nullptr;
}

JsonValue* JsonValue::member(QStringView name)
{
    // Reuses the const search; casting away const is sound because *this is non-const here.
    return const_cast<JsonValue*>(std::as_const(*this).member(name));
}

void JsonValue::reserve(size_t count)
{
    // Scalars get no reservation, so they never allocate a Children block.
    if (kind_ == Kind::Array)
        children().elements.reserve(count);
    else if (kind_ == Kind::Object)
        children().members.reserve(count);
}

void JsonValue::prefetchTexts() const noexcept
{
#if defined(__GNUC__)
    // The prefetch happens only with GCC-compatible compilers; elsewhere the call does nothing.
    for (const JsonMember& m : members())
        __builtin_prefetch(m.value.text_.constData());
#endif
}

// Walks one segment per pass: a member name up to '.' or '[', then any number of [index] steps,
// then a '.' before the next name. Example "result[0].referenceNumber": member result, element 0,
// then member referenceNumber at the end of the path. An empty path returns this; a missing
// member, a non-array, a bad or out-of-range index or an unclosed bracket gives nullptr.
const JsonValue* JsonValue::find(QStringView path) const
{
    const JsonValue* at = this;
    qsizetype i = 0;
    const qsizetype n = path.size();
    while (at && i <= n) {
        qsizetype end = i;
        while (end < n && path[end] != u'.' && path[end] != u'[')
            ++end;
        if (end > i)
            at = at->member(path.mid(i, end - i));
        i = end;
        while (at && i < n && path[i] == u'[') {
            const qsizetype close = path.indexOf(u']', i);
            if (close < 0)
                return nullptr;
            bool ok = false;
            const qsizetype index = path.mid(i + 1, close - i - 1).toLongLong(&ok);
            // toLongLong refuses empty or non-numeric text between the brackets, so "[]" and "[x]"
            // fail here.
            if (!ok || !at->isArray() || index < 0 || index >= qsizetype(at->elements().size()))
                return nullptr;
            at = &at->elements()[size_t(index)];
            i = close + 1;
        }
        if (i >= n)
            return at;
        // After a name or an index only '.' may continue the path; "a]b" ends here with nullptr.
        if (path[i] != u'.')
            return nullptr;
        ++i;
    }
    return at;
}

// Checks the grammar with one pointer: an optional minus, then either a single 0 or a run of
// digits, then an optional fraction and an optional exponent that each need at least one digit.
// Example: "-0.5e+3" passes; "01" fails because after the lone 0 the pointer rests on 1, not at
// the end; "1." and "1e" fail for want of digits; an empty view fails at the first digit test.
bool isJsonNumber(QStringView s)
{
    const char16_t* p = s.utf16();
    const char16_t* const end = p + s.size();
    const auto digits = [&end](const char16_t* q) {
        while (q < end && *q >= u'0' && *q <= u'9')
            ++q;
        return q;
    };
    if (p < end && *p == u'-')
        ++p;
    if (p == end || *p < u'0' || *p > u'9')
        return false;
    p = *p == u'0' ? p + 1 : digits(p);
    if (p < end && *p == u'.') {
        const char16_t* q = digits(p + 1);
        if (q == p + 1)
            return false;
        p = q;
    }
    if (p < end && (*p == u'e' || *p == u'E')) {
        ++p;
        if (p < end && (*p == u'+' || *p == u'-'))
            ++p;
        const char16_t* q = digits(p);
        if (q == p)
            return false;
        p = q;
    }
    return p == end;
}

namespace {

// True when `s` holds a quote, a backslash, a control character or (with underscores) an
// underscore: only then does escaping change it.
bool needsEscaping(QStringView s, bool underscores)
{
    for (const char16_t *p = s.utf16(), *end = p + s.size(); p < end; ++p)
        if (*p == u'"' || *p == u'\\' || *p < 0x20 || (underscores && *p == u'_'))
            return true;
    return false;
}

} // namespace

namespace {

// Appends `s` escaped for the inside of a JSON string (and underscores as \u005f).
void appendEscaped(QString& out, QStringView s, bool underscores)
{
    // Fast path: text with nothing to escape is appended whole, not character by character.
    if (!needsEscaping(s, underscores)) {
        out += s;
        return;
    }
    for (QChar c : s) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'"': out += u"\\\""; break;
        case u'\\': out += u"\\\\"; break;
        case u'\b': out += u"\\b"; break;
        case u'\f': out += u"\\f"; break;
        case u'\n': out += u"\\n"; break;
        case u'\r': out += u"\\r"; break;
        case u'\t': out += u"\\t"; break;
        case u'_':
            if (underscores) {
                out += u"\\u005f";
                break;
            }
            out += c;
            break;
        default:
            if (u < 0x20)
                out += u"\\u00" % QString::number(u, 16).rightJustified(2, u'0');
            else
                out += c;
        }
    }
}

} // namespace

QString jsonEscaped(QStringView s)
{
    // The check runs before any allocation, so most strings come back as a plain copy; the 8 spare
    // characters cover a few escapes before the string has to grow.
    if (!needsEscaping(s, false))
        return s.toString();
    QString out;
    out.reserve(s.size() + 8);
    appendEscaped(out, s, false);
    return out;
}

QString templateEscaped(QStringView s)
{
    if (!needsEscaping(s, true))
        return s.toString();
    QString out;
    out.reserve(s.size() + 8);
    appendEscaped(out, s, true);
    return out;
}

void appendTemplateEscaped(QString& out, QStringView s)
{
    appendEscaped(out, s, true);
}

namespace {

// Escaped writes valid JSON. QuoteOnly only puts a backslash before each quote, so a backslash or
// a control character in the value is written as it is.
void writeString(QString& out, const QString& s, JsonValue::Strings strings)
{
    out += u'"';
    if (strings == JsonValue::Strings::Escaped) {
        appendEscaped(out, s, false);
    } else {
        for (QChar c : s) {
            if (c == u'"')
                out += u'\\';
            out += c;
        }
    }
    out += u'"';
}

} // namespace

// Numbers are written from their stored text, so 1.50 stays 1.50; member names are written in the
// same string mode as values.
void JsonValue::writeCompact(QString& out, Strings strings) const
{
    const std::vector<JsonValue>& elems = elements();
    const std::vector<JsonMember>& mems = members();
    switch (kind_) {
    case Kind::Null: out += u"null"; break;
    case Kind::Bool: out += bool_ ? u"true"_s : u"false"_s; break;
    case Kind::Number: out += text_; break;
    case Kind::String: writeString(out, text_, strings); break;
    case Kind::Array:
        out += u'[';
        for (size_t i = 0; i < elems.size(); ++i) {
            if (i)
                out += u',';
            elems[i].writeCompact(out, strings);
        }
        out += u']';
        break;
    case Kind::Object:
        out += u'{';
        for (size_t i = 0; i < mems.size(); ++i) {
            if (i)
                out += u',';
            writeString(out, mems[i].name, strings);
            out += u':';
            mems[i].value.writeCompact(out, strings);
        }
        out += u'}';
        break;
    }
}

// Bytes appended through a pointer into a buffer grown ahead, so each byte costs a store.
class Utf8Writer {
public:
    // The first grow sizes the buffer to expected + 256 bytes, since p_ is still null and the
    // buffer empty.
    explicit Utf8Writer(qsizetype expected) { grow(expected); }

    void put(char c)
    {
        room(1);
        *p_++ = c;
    }
    void put(QLatin1StringView s)
    {
        room(s.size());
        std::memcpy(p_, s.data(), size_t(s.size()));
        p_ += s.size();
    }
    // UTF-8 of `s`, escaped for a JSON string when `escaped`. The values are short, so the
    // ASCII characters are written here and only runs of others are handed on.
    void text(QStringView s, bool escaped)
    {
        const char16_t* d = s.utf16();
        const qsizetype n = s.size();
        // Six bytes per UTF-16 unit covers the worst case: an escape takes six bytes, a non-ASCII
        // unit at most three, a surrogate pair four for two units. With the room reserved up
        // front, the loop writes through the local p without checks.
        room(6 * n); // an escaped control character is six bytes
        char* p = p_;
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t u = d[i];
            if (u >= 0x80) {
                qsizetype end = i + 1;
                while (end < n && d[end] >= 0x80)
                    ++end;
                // Runs of non-ASCII units go to putUtf8 together, so a surrogate pair reaches it
                // whole and is not split across calls.
                p = putUtf8(p, s.sliced(i, end - i));
                i = end - 1;
            } else if (escaped && (u == u'"' || u == u'\\' || u < 0x20)) {
                // escape() writes through p_ via put(), so the local cursor is stored before the
                // call and reloaded after it; because of the room reserved above, put() never
                // grows the buffer here, and p stays valid.
                p_ = p;
                escape(u);
                p = p_;
            } else {
                *p++ = char(u);
            }
        }
        p_ = p;
    }
    std::vector<char> take()
    {
        // Cuts the buffer down to the bytes written before handing it over, dropping the spare
        // size left by growing.
        buffer_.resize(size_t(p_ - buffer_.data()));
        return std::move(buffer_);
    }

private:
    void escape(char16_t u)
    {
        static constexpr char hex[] = "0123456789abcdef";
        switch (u) {
        case u'"': put("\\\""_L1); break;
        case u'\\': put("\\\\"_L1); break;
        case u'\b': put("\\b"_L1); break;
        case u'\f': put("\\f"_L1); break;
        case u'\n': put("\\n"_L1); break;
        case u'\r': put("\\r"_L1); break;
        case u'\t': put("\\t"_L1); break;
        default:
            put("\\u00"_L1);
            put(hex[u >> 4]);
            put(hex[u & 0xf]);
        }
    }
    void room(qsizetype n)
    {
        if (end_ - p_ < n)
            grow(n);
    }
    // Grows to the larger of twice the current size and the bytes used plus the request plus 256,
    // then points p_ and end_ into the moved storage. Example: 356 bytes with 300 used and a
    // request of 100 become max(712, 656) = 712.
    void grow(qsizetype n)
    {
        const qsizetype used = p_ ? p_ - buffer_.data() : 0;
        buffer_.resize(size_t(qMax(2 * qsizetype(buffer_.size()), used + n + 256)));
        p_ = buffer_.data() + used;
        end_ = buffer_.data() + buffer_.size();
    }

    std::vector<char> buffer_;
    char* p_ = nullptr;
    char* end_ = nullptr;
};

void JsonValue::writeCompactUtf8(Utf8Writer& out) const
{
    switch (kind_) {
    case Kind::Null: out.put("null"_L1); break;
    case Kind::Bool: out.put(bool_ ? "true"_L1 : "false"_L1); break;
    // Number text is ASCII by the JSON grammar, so it is copied without escaping.
    case Kind::Number: out.text(text_, false); break;
    case Kind::String:
        out.put('"');
        out.text(text_, true);
        out.put('"');
        break;
    case Kind::Array: {
        out.put('[');
        const std::vector<JsonValue>& elems = elements();
        for (size_t i = 0; i < elems.size(); ++i) {
            if (i)
                out.put(',');
            // Prefetches the member texts of the next element while the current one is written.
            if (i + 1 < elems.size())
                elems[i + 1].prefetchTexts();
            elems[i].writeCompactUtf8(out);
        }
        out.put(']');
        break;
    }
    case Kind::Object: {
        out.put('{');
        bool first = true;
        for (const JsonMember& m : members()) {
            if (!first)
                out.put(',');
            first = false;
            out.put('"');
            out.text(m.name, true);
            out.put("\":"_L1);
            m.value.writeCompactUtf8(out);
        }
        out.put('}');
        break;
    }
    }
}

// Counts UTF-16 units, not UTF-8 bytes, and one separator per element or member, one more than the
// commas need. Example {"a":1,"bc":"x"}: 2+2, then 1+3+1 for a and 2+3+3 for bc, giving 17 for a
// 16-character text.
qsizetype JsonValue::compactLength() const
{
    switch (kind_) {
    case Kind::Null: return 4;
    case Kind::Bool: return bool_ ? 4 : 5;
    case Kind::Number: return text_.size();
    case Kind::String: return text_.size() + 2;
    case Kind::Array: {
        qsizetype n = 2 + qsizetype(elements().size());
        for (const JsonValue& e : elements())
            n += e.compactLength();
        return n;
    }
    case Kind::Object: {
        qsizetype n = 2 + qsizetype(members().size());
        for (const JsonMember& m : members()) {
            n += m.name.size() + 3;
            // Scalars here: the members of a document are nearly all numbers and strings.
            const JsonValue& v = m.value;
            // Numbers and strings are added inline without a recursive call; other kinds fall back
            // to compactLength.
            n += v.kind_ == Kind::Number ? v.text_.size() : v.kind_ == Kind::String ? v.text_.size() + 2
                                                                                    : v.compactLength();
        }
        return n;
    }
    }
    return 0;
}

std::vector<char> JsonValue::compactUtf8() const
{
    // Sized for the text at once: a large document then moves and touches no more than its bytes.
    const qsizetype length = compactLength();
    // An eighth more plus 64 bytes leaves room for the escapes and multibyte characters the
    // estimate leaves out; if that is not enough, the writer grows.
    Utf8Writer out(length + length / 8 + 64);
    writeCompactUtf8(out);
    return out.take();
}

QByteArray JsonValue::toCompactUtf8() const
{
    const std::vector<char> bytes = compactUtf8();
    // Copies the bytes into a QByteArray; compactUtf8 hands over its buffer without this copy.
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

QString JsonValue::toCompact(Strings strings) const
{
    QString out;
    writeCompact(out, strings);
    return out;
}

// Returns false once the text passes maxChars. The check runs after each value is written, so the
// text can overrun the limit by the last value and its indentation before the false travels up and
// writing stops.
bool JsonValue::writeIndented(QString& out, int level, qsizetype maxChars) const
{
    const std::vector<JsonValue>& elems = elements();
    const std::vector<JsonMember>& mems = members();
    const auto newline = [&out](int depth) {
        out += u"\r\n";
        out += QString(depth * 2, u' ');
    };
    // Empty arrays and objects, like scalars, go to writeCompact and come out as [] and {}.
    if (kind_ == Kind::Array && !elems.empty()) {
        out += u'[';
        for (size_t i = 0; i < elems.size(); ++i) {
            if (i)
                out += u',';
            newline(level + 1);
            if (!elems[i].writeIndented(out, level + 1, maxChars))
                return false;
        }
        newline(level);
        out += u']';
    } else if (kind_ == Kind::Object && !mems.empty()) {
        out += u'{';
        for (size_t i = 0; i < mems.size(); ++i) {
            if (i)
                out += u',';
            newline(level + 1);
            writeString(out, mems[i].name, Strings::Escaped);
            out += u": ";
            if (!mems[i].value.writeIndented(out, level + 1, maxChars))
                return false;
        }
        newline(level);
        out += u'}';
    } else {
        writeCompact(out, Strings::Escaped);
    }
    return out.size() <= maxChars;
}

QString JsonValue::toIndented() const
{
    QString out;
    // With the largest limit writeIndented cannot return false, so its result is ignored.
    writeIndented(out, 0, std::numeric_limits<qsizetype>::max());
    return out;
}

std::optional<QString> JsonValue::toIndented(qsizetype maxChars) const
{
    QString out;
    if (!writeIndented(out, 0, maxChars))
        return std::nullopt;
    return out;
}

// ---------------------------------------------------------------------------------------------
// Parser: recursive descent with a depth bound, so hostile input fails at once instead of
// exhausting the stack or, through the indented text and the database's rows, time and memory.

namespace {

// Holds a cursor pos_ over the UTF-16 text; each production starts with pos_ on its first
// character and leaves it just past its last. The first failure sets error_, and every caller then
// returns false up the stack without reading further.
class Parser {
public:
    // Raw characters: the hot loops index them directly.
    explicit Parser(QStringView text) : s_(text), d_(text.utf16()), n_(text.size()) {}

    Result<JsonValue> run()
    {
        skipSpace();
        JsonValue v;
        if (!value(v, 0))
            return Result<JsonValue>::failure(error_);
        skipSpace();
        // Anything but whitespace after the value fails the parse, so "1 2" is refused.
        if (pos_ < n_) {
            fail(u"unexpected text after the end of the JSON value"_s);
            return Result<JsonValue>::failure(error_);
        }
        return Result<JsonValue>::success(std::move(v));
    }

private:
    bool fail(const QString& what)
    {
        if (error_.isEmpty()) {
            qsizetype line = 1, column = 1;
            for (qsizetype i = 0; i < pos_ && i < n_; ++i) {
                const QChar c = d_[i];
                if (c == u'\n' || (c == u'\r' && (i + 1 >= n_ || d_[i + 1] != u'\n'))) {
                    ++line;
                    column = 1;
                } else if (c != u'\r') {
                    ++column;
                }
            }
            error_ = u"Invalid JSON at line %1, column %2: %3"_s.arg(line).arg(column).arg(what);
        }
        return false;
    }

    void skipSpace()
    {
        while (pos_ < n_) {
            const QChar c = d_[pos_];
            if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r')
                break;
            ++pos_;
        }
    }

    bool literal(QStringView word)
    {
        // On a mismatch pos_ stays at the start of the word, so the error points there; "tru"
        // fails as an unknown word.
        if (s_.mid(pos_).startsWith(word)) {
            pos_ += word.size();
            return true;
        }
        return fail(u"unknown word"_s);
    }

    bool value(JsonValue& out, int depth)
    {
        if (pos_ >= n_)
            return fail(u"a value is missing"_s);
        const QChar c = d_[pos_];
        // Only containers count toward depth: the root is at 0 and each array or object passes
        // depth + 1 to its children, so 16 nested brackets parse and a 17th is refused.
        if ((c == u'{' || c == u'[') && depth >= kMaxJsonDepth)
            return fail(u"nested more than %1 levels deep"_s.arg(kMaxJsonDepth));
        if (c == u'{')
            return object(out, depth);
        if (c == u'[')
            return array(out, depth);
        if (c == u'"') {
            QString str;
            if (!string(str))
                return false;
            out = JsonValue::string(str);
            return true;
        }
        if (c == u't') {
            // The value is set before the word is checked; on a mismatch the parse fails, so the
            // value is never used.
            out = JsonValue::boolean(true);
            return literal(u"true");
        }
        if (c == u'f') {
            out = JsonValue::boolean(false);
            return literal(u"false");
        }
        if (c == u'n') {
            out = JsonValue();
            return literal(u"null");
        }
        if (c == u'-' || (c >= u'0' && c <= u'9'))
            return number(out);
        return fail(u"unexpected character '%1'"_s.arg(c));
    }

    bool number(JsonValue& out)
    {
        const qsizetype start = pos_;
        // Takes the longest run of characters that can appear in a number, then checks it whole:
        // "1-2" is taken as one token and refused, not split.
        while (pos_ < n_) {
            const char16_t c = d_[pos_];
            if (!((c >= u'0' && c <= u'9') || c == u'-' || c == u'+' || c == u'.' || c == u'e' || c == u'E'))
                break;
            ++pos_;
        }
        const QStringView text = s_.mid(start, pos_ - start);
        if (!isJsonNumber(text)) {
            // Rewinds so the error's line and column point at the start of the number.
            pos_ = start;
            return fail(u"malformed number '%1'"_s.arg(text));
        }
        out = JsonValue::number(text.toString());
        return true;
    }

    bool hex4(char16_t& code)
    {
        if (pos_ + 4 > n_)
            return fail(u"incomplete \\u escape"_s);
        code = 0;
        for (qsizetype i = pos_; i < pos_ + 4; ++i) {
            // hexDigitValue gives a negative value for a non-hex character, which fails the
            // escape.
            const int d = hexDigitValue(d_[i]);
            if (d < 0)
                return fail(u"bad \\u escape"_s);
            code = char16_t(code * 16 + d);
        }
        pos_ += 4;
        return true;
    }

    bool string(QString& out)
    {
        // Precondition: pos_ is on the opening quote.
        ++pos_; // opening quote
        for (;;) {
            if (pos_ >= n_)
                return fail(u"unterminated string"_s);
            const QChar c = d_[pos_];
            if (c == u'"') {
                ++pos_;
                return true;
            }
            if (c.unicode() < 0x20)
                return fail(u"control character inside a string"_s);
            if (c != u'\\') {
                // Plain characters go over as one run.
                const qsizetype start = pos_;
                while (pos_ < n_) {
                    const char16_t u = d_[pos_];
                    if (u == u'"' || u == u'\\' || u < 0x20)
                        break;
                    ++pos_;
                }
                out += s_.mid(start, pos_ - start);
                continue;
            }
            ++pos_;
            if (pos_ >= n_)
                return fail(u"unterminated string"_s);
            const QChar e = d_[pos_++];
            switch (e.unicode()) {
            case u'"': out += u'"'; break;
            case u'\\': out += u'\\'; break;
            case u'/': out += u'/'; break;
            case u'b': out += u'\b'; break;
            case u'f': out += u'\f'; break;
            case u'n': out += u'\n'; break;
            case u'r': out += u'\r'; break;
            case u't': out += u'\t'; break;
            case u'u': {
                char16_t code = 0;
                if (!hex4(code))
                    return false;
                out += QChar(code);
                break;
            }
            // Steps back so the error position is the escape letter.
            default: --pos_; return fail(u"unknown escape '\\%1'"_s.arg(e));
            }
        }
    }

    bool array(JsonValue& out, int depth)
    {
        ++pos_;
        out = JsonValue::array();
        skipSpace();
        if (pos_ < n_ && d_[pos_] == u']') {
            ++pos_;
            return true;
        }
        for (;;) {
            skipSpace();
            JsonValue element;
            // A trailing comma such as [1,] reaches value() on ']' and fails as an unexpected
            // character.
            if (!value(element, depth + 1))
                return false;
            out.append(std::move(element));
            skipSpace();
            if (pos_ >= n_)
                return fail(u"unterminated array"_s);
            if (d_[pos_] == u']') {
                ++pos_;
                return true;
            }
            if (d_[pos_] != u',')
                return fail(u"',' or ']' expected"_s);
            ++pos_;
        }
    }

    bool object(JsonValue& out, int depth)
    {
        ++pos_;
        out = JsonValue::object();
        skipSpace();
        if (pos_ < n_ && d_[pos_] == u'}') {
            ++pos_;
            return true;
        }
        for (;;) {
            skipSpace();
            if (pos_ >= n_ || d_[pos_] != u'"')
                return fail(u"member name expected"_s);
            QString name;
            // Names are read through the same string routine, so their escapes are decoded as in
            // values.
            if (!string(name))
                return false;
            skipSpace();
            if (pos_ >= n_ || d_[pos_] != u':')
                return fail(u"':' expected"_s);
            ++pos_;
            skipSpace();
            JsonValue v;
            if (!value(v, depth + 1))
                return false;
            // Duplicate names are kept, in document order.
            out.addMember(std::move(name), std::move(v));
            skipSpace();
            if (pos_ >= n_)
                return fail(u"unterminated object"_s);
            if (d_[pos_] == u'}') {
                ++pos_;
                return true;
            }
            if (d_[pos_] != u',')
                return fail(u"',' or '}' expected"_s);
            ++pos_;
        }
    }

    QStringView s_;
    const char16_t* d_;
    qsizetype n_;
    qsizetype pos_ = 0;
    QString error_;
};

} // namespace

Result<JsonValue> JsonValue::parse(QStringView text)
{
    return Parser(text).run();
}

} // namespace exchange
