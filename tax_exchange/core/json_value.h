#pragma once
// The program's JSON value: members keep their document order and numbers keep the text they
// were written with (1.50 stays 1.50), which the signing text, the payload and the shown
// answers depend on. Qt's JSON classes sort members and rewrite numbers, so they do not serve.
#include "tax_exchange/core/result.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <memory>
#include <optional>
#include <vector>

namespace exchange {

struct JsonMember;
class Utf8Writer;

// The deepest nesting of objects and arrays that parse accepts. The documents and answers of
// the exchange nest a few levels; every level adds its indentation to each line of an indented
// text and a step to each row the database makes of it.
inline constexpr int kMaxJsonDepth = 16;

class JsonValue {
public:
    enum class Kind { Null,
                      Bool,
                      Number,
                      String,
                      Array,
                      Object };

    // How string values are written.
    enum class Strings {
        // Quote, backslash and control characters escaped: always valid JSON.
        Escaped,
        // Only the quote escaped, every other character as it is: the value texts of the
        // signing text.
        QuoteOnly,
    };

    JsonValue(); // null
    ~JsonValue();
    JsonValue(const JsonValue&);
    JsonValue(JsonValue&&) noexcept;
    JsonValue& operator=(const JsonValue&);
    JsonValue& operator=(JsonValue&&) noexcept;

    static JsonValue boolean(bool b);
    // `text` must be a JSON number (see isJsonNumber); it is kept as given.
    static JsonValue number(QString text);
    static JsonValue string(QString s);
    static JsonValue array();
    static JsonValue object();

    // Parses one JSON text (RFC 8259); whitespace may surround the value. Objects and arrays
    // nested more than kMaxJsonDepth deep are refused.
    static Result<JsonValue> parse(QStringView text);

    Kind kind() const noexcept { return kind_; }
    bool isNull() const noexcept { return kind_ == Kind::Null; }
    bool isObject() const noexcept { return kind_ == Kind::Object; }
    bool isArray() const noexcept { return kind_ == Kind::Array; }
    bool isString() const noexcept { return kind_ == Kind::String; }
    bool isNumber() const noexcept { return kind_ == Kind::Number; }

    bool boolValue() const noexcept { return bool_; }
    // The number as written, or the string's value.
    const QString& text() const noexcept { return text_; }

    const std::vector<JsonValue>& elements() const noexcept;
    const std::vector<JsonMember>& members() const noexcept;
    // The first member of that name, or nullptr.
    const JsonValue* member(QStringView name) const;
    JsonValue* member(QStringView name);
    // A nested value by a path of member names and array indexes: "result[0].referenceNumber".
    const JsonValue* find(QStringView path) const;

    void append(JsonValue element);
    void addMember(QString name, JsonValue value);
    // A member that is null, a number or a string (`kind`) of `text`, made in place: a
    // document's many scalar members are then never made and moved as values first.
    void addScalarMember(QString name, Kind kind, QString text = {});
    // Room for `count` elements or members, so that adding them moves nothing.
    void reserve(size_t count);
    // Asks the processor to fetch the texts of an object's members ahead of their reading: the
    // lines of a large document are read one after another, their texts cold in the cache.
    void prefetchTexts() const noexcept;

    // One line, no whitespace between tokens.
    QString toCompact(Strings strings = Strings::Escaped) const;
    // toCompact() as UTF-8, written straight into bytes: the same bytes as toCompact().toUtf8(),
    // a lone surrogate included (a "?").
    QByteArray toCompactUtf8() const;
    // The same bytes in a buffer the caller may take over and change in place (the payload is
    // encrypted where it was written).
    std::vector<char> compactUtf8() const;
    // The length of the compact text when nothing in it needs escaping, a size to hold it in.
    qsizetype compactLength() const;
    // Two blanks per level, CR LF line breaks, "name": value.
    QString toIndented() const;
    // The same, or nothing once the text grows past `maxChars`: the indentation multiplies a
    // deep text's size, and the writing stops before it is held whole.
    std::optional<QString> toIndented(qsizetype maxChars) const;

private:
    void writeCompact(QString& out, Strings strings) const;
    void writeCompactUtf8(Utf8Writer& out) const;
    bool writeIndented(QString& out, int level, qsizetype maxChars) const;

    Kind kind_ = Kind::Null;
    bool bool_ = false;
    QString text_;
    // The elements and members of an array or object that has any; a scalar, the bulk of a
    // large answer, carries no empty containers.
    struct Children;
    std::unique_ptr<Children> children_;
    Children& children();
};

struct JsonMember {
    QString name;
    JsonValue value;
};

// True when `s` is a number by the JSON grammar: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool isJsonNumber(QStringView s);

// `s` as the inside of a JSON string: quote, backslash and control characters escaped.
QString jsonEscaped(QStringView s);

// jsonEscaped, with the underscore written as \u005f as well: a value placed into a template
// then never holds a placeholder's letters (every placeholder has an underscore), so a later
// replacement cannot alter it. The parsed value is the same.
QString templateEscaped(QStringView s);
// templateEscaped(s) appended to `out`.
void appendTemplateEscaped(QString& out, QStringView s);

} // namespace exchange
