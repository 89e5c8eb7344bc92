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
    QString text;
    const JsonValue* value; // nullptr for "extension"
};

// Collation of the keys: punctuation (".", "[", "]") before digits, digits before letters,
// letters without regard to case, digits one by one as characters.
int collationClass(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return 1;
    if (c.isLetter())
        return 2;
    return 0;
}

bool keyLess(const Key& a, const Key& b)
{
    const qsizetype n = std::min(a.text.size(), b.text.size());
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ca = a.text[i], cb = b.text[i];
        if (ca == cb)
            continue;
        const int classA = collationClass(ca), classB = collationClass(cb);
        if (classA != classB)
            return classA < classB;
        const char16_t wa = classA == 2 ? ca.toCaseFolded().unicode() : ca.unicode();
        const char16_t wb = classB == 2 ? cb.toCaseFolded().unicode() : cb.unicode();
        if (wa != wb)
            return wa < wb;
    }
    return a.text.size() < b.text.size();
}

// The member's JSON text: strings with only their quotes escaped, numbers as written.
QString valueText(const JsonValue& v)
{
    return v.toCompact(JsonValue::Strings::QuoteOnly);
}

QString token(const QString& valueText)
{
    if (valueText == u"\"\"" || valueText == u"null")
        return u"#"_s;
    QString t = valueText;
    t.remove(u'"');
    return t;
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
        const QString prefix = name % u'[' % QString::number(i) % u"]."_s;
        for (const JsonMember& m : element.members())
            keys.push_back({prefix + m.name, element.member(m.name)});
    }
    return Status::success();
}

} // namespace

Result<QString> normalisedText(const QString& str_memo)
{
    Result<JsonValue> parsed = JsonValue::parse(str_memo);
    if (!parsed)
        return Result<QString>::failure(parsed.error());
    const JsonValue& document = parsed.value();
    if (!document.isObject())
        return Result<QString>::failure(u"The document is not a JSON object"_s);
    const JsonValue* header = document.member(u"header");
    if (!header || !header->isObject())
        return Result<QString>::failure(u"The document has no \"header\" object"_s);

    std::vector<Key> keys;
    for (const JsonMember& m : header->members())
        keys.push_back({u"header."_s + m.name, header->member(m.name)});
    for (const QString& array : {u"body"_s, u"payments"_s})
        if (const Status added = addArrayKeys(document, array, keys); !added)
            return Result<QString>::failure(added.error());
    keys.push_back({u"extension"_s, nullptr}); // always null, whatever the document holds

    std::stable_sort(keys.begin(), keys.end(), keyLess);

    QString out;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i)
            out += u'#';
        out += keys[i].value ? token(valueText(*keys[i].value)) : u"#"_s;
    }
    return Result<QString>::success(out);
}

Result<NormalOutput> normal(const NormalInput& input, QByteArrayView privateKeyPem, const StoreIds& storeIds,
                            const Clock& clock)
{
    NormalOutput out;
    const QString inno = text::trim(input.factor_inno);

    // Values that land in string positions are escaped, so none can break the document.
    out.str_memo = text::trim(input.Memo_data);
    out.str_memo = text::replaceAllNoCase(out.str_memo, u"inno_"_s, templateEscaped(inno));
    const Result<qint64> invoiceTime = UNIXTimeInMillisecondsFDate(text::trim(input.factor_date), clock);
    if (!invoiceTime)
        return Result<NormalOutput>::failure(invoiceTime.error());
    out.str_memo = text::replaceAllNoCase(out.str_memo, u"fdate_"_s, QString::number(invoiceTime.value()));
    out.str_memo = text::replaceAllNoCase(out.str_memo, u"now_"_s, u"null"_s);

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

    out.str_memo = text::replaceAllNoCase(out.str_memo, u"taxid_"_s, templateEscaped(out.tax_id));

    Result<QString> flattened = normalisedText(out.str_memo);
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
