#include "tax_exchange/core/normaliser.h"

#include "foundation/core/text_rules.h"
#include "tax_exchange/core/json_value.h"
#include "tax_exchange/core/rsa_sign.h"
#include "tax_exchange/core/tax_id.h"

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace exchange {

namespace {

struct Key {
    std::u32string weights; // collation weights of the key text
    const JsonValue* value; // nullptr for "extension"
};

// Collation of the keys: punctuation (".", "[", "]") before digits, digits before letters,
// letters without regard to case, digits one by one as characters. Each character gets one
// weight (class, then code), so keys sort by plain comparison of their weights.
void appendWeights(std::u32string& w, QStringView text)
{
    const size_t at = w.size();
    w.resize(at + size_t(text.size()));
    char32_t* out = w.data() + at;
    for (const char16_t* p = text.utf16(), *end = p + text.size(); p < end; ++p, ++out) {
        const char16_t c = *p;
        if (c >= u'0' && c <= u'9')
            *out = 0x10000u | c;
        else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
            *out = 0x20000u | (c | 0x20u);
        else if (c >= 0x80 && QChar(c).isLetter())
            *out = 0x20000u | QChar(c).toCaseFolded().unicode();
        else
            *out = c;
    }
}

// The keys "prefix" + member of every member of `object` (a name that occurs twice gives two
// keys, each with its own value).
void addObjectKeys(const JsonValue& object, QStringView prefix, std::vector<Key>& keys)
{
    std::u32string base;
    appendWeights(base, prefix);
    for (const JsonMember& m : object.members()) {
        Key k{base, &m.value};
        appendWeights(k.weights, m.name);
        keys.push_back(std::move(k));
    }
}

void addKey(std::vector<Key>& keys, QStringView text, const JsonValue* value)
{
    Key k{{}, value};
    appendWeights(k.weights, text);
    keys.push_back(std::move(k));
}

// Every member of every object of the array `name`, as keys "name[i].member".
Status addArrayKeys(const JsonValue& document, const QString& name, std::vector<Key>& keys)
{
    const JsonValue* array = document.member(name);
    if (!array || !array->isArray())
        return Status::failure(u"The document has no \"%1\" array"_s.arg(name));
    for (size_t i = 0; i < array->elements().size(); ++i) {
        const JsonValue& element = array->elements()[i];
        if (!element.isObject())
            return Status::failure(u"Element %1 of \"%2\" is not an object"_s.arg(i).arg(name));
        addObjectKeys(element, QString(name % u'[' % QString::number(i) % u"]."_s), keys);
    }
    return Status::success();
}

// The token of a member: its JSON text (strings in quotes with inner quotes written \", numbers
// as written) without any quote character; "#" for an empty string or null. So a string gives
// its text with each quote turned into a backslash.
void appendToken(QString& out, const JsonValue* v)
{
    if (!v || v->isNull() || (v->isString() && v->text().isEmpty())) {
        out += u'#';
    } else if (v->isString()) {
        const qsizetype at = out.size();
        out += v->text();
        std::replace(out.begin() + at, out.end(), QChar(u'"'), QChar(u'\\'));
    } else {
        QString text = v->toCompact(JsonValue::Strings::QuoteOnly);
        out += text.remove(u'"');
    }
}

// One pass over `text` replacing each placeholder (letter case ignored) by its value. Every
// placeholder ends with its only underscore, so matches are found at the underscores. The
// result is that of replacing them one after another, since no value holds an underscore.
QString fillPlaceholders(QStringView text, std::initializer_list<std::pair<QStringView, QString>> values)
{
    QString out;
    out.reserve(text.size() + 64);
    qsizetype from = 0;
    for (qsizetype u = text.indexOf(u'_'); u >= 0; u = text.indexOf(u'_', u + 1)) {
        for (const auto& [placeholder, value] : values) {
            const qsizetype start = u + 1 - placeholder.size();
            if (start < from || text.mid(start, placeholder.size()).compare(placeholder, Qt::CaseInsensitive) != 0)
                continue;
            out += text.mid(from, start - from);
            out += value;
            from = u + 1;
            break;
        }
    }
    out += text.mid(from);
    return out;
}

Result<QString> flatten(const JsonValue& document)
{
    if (!document.isObject())
        return Result<QString>::failure(u"The document is not a JSON object"_s);
    const JsonValue* header = document.member(u"header");
    if (!header || !header->isObject())
        return Result<QString>::failure(u"The document has no \"header\" object"_s);

    std::vector<Key> keys;
    addObjectKeys(*header, u"header.", keys);
    for (const QString& array : {u"body"_s, u"payments"_s})
        if (const Status added = addArrayKeys(document, array, keys); !added)
            return Result<QString>::failure(added.error());
    addKey(keys, u"extension", nullptr); // always null, whatever the document holds

    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.weights < b.weights; });

    QString out;
    out.reserve(qsizetype(keys.size()) * 8);
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i)
            out += u'#';
        appendToken(out, keys[i].value);
    }
    return Result<QString>::success(out);
}

} // namespace

Result<QString> normalisedText(const QString& str_memo)
{
    Result<JsonValue> parsed = JsonValue::parse(str_memo);
    if (!parsed)
        return Result<QString>::failure(parsed.error());
    return flatten(parsed.value());
}

Result<NormalOutput> normal(const NormalInput& input, QByteArrayView privateKeyPem, const StoreIds& storeIds,
                            const Clock& clock)
{
    NormalOutput out;
    const QString inno = text::trim(input.factor_inno);
    const Result<qint64> invoiceTime = UNIXTimeInMillisecondsFDate(text::trim(input.factor_date), clock);
    if (!invoiceTime)
        return Result<NormalOutput>::failure(invoiceTime.error());

    out.u_id = gen_UID();
    out.tax_id = input.tax_id;
    if (out.tax_id.isEmpty()) {
        const Result<qint64> serial = invoiceSerialFromInno(inno);
        if (!serial)
            return Result<NormalOutput>::failure(serial.error());
        out.tax_id = getTaxId_2(text::trim(input.shenase_yekta), invoiceTime.value(), serial.value());
    }
    if (const Status stored = storeIds(out.u_id, out.tax_id); !stored)
        return Result<NormalOutput>::failure(stored.error());

    // Values that land in string positions are escaped, so none can break the document.
    out.str_memo = fillPlaceholders(text::trim(input.Memo_data), {{u"inno_", templateEscaped(inno)},
                                                                  {u"fdate_", QString::number(invoiceTime.value())},
                                                                  {u"now_", u"null"_s},
                                                                  {u"taxid_", templateEscaped(out.tax_id)}});

    Result<JsonValue> parsed = JsonValue::parse(out.str_memo);
    if (!parsed)
        return Result<NormalOutput>::failure(parsed.error());
    out.document = std::move(parsed).value();
    Result<QString> flattened = flatten(out.document);
    if (!flattened)
        return Result<NormalOutput>::failure(flattened.error());
    out.str_body_normal = std::move(flattened).value();

    Result<QString> signature = Sign_RSA(out.str_body_normal.toUtf8(), privateKeyPem);
    if (!signature)
        return Result<NormalOutput>::failure(signature.error());
    out.dataSignature = std::move(signature).value();
    return Result<NormalOutput>::success(std::move(out));
}

} // namespace exchange
