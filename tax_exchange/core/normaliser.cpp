#include "tax_exchange/core/normaliser.h"

#include "foundation/core/text_rules.h"
#include "tax_exchange/core/json_value.h"
#include "tax_exchange/core/rsa_sign.h"
#include "tax_exchange/core/tax_id.h"

#include <algorithm>
#include <string_view>
#include <vector>

using namespace Qt::StringLiterals;

namespace exchange {

namespace {

// Collation of the keys: punctuation (".", "[", "]") before digits, digits before letters,
// letters without regard to case, digits one by one as characters. Each character gets one
// weight (class, then code), and keys sort by plain comparison of their weights.
char32_t weight(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return 0x10000u | c;
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
        return 0x20000u | (c | 0x20u);
    if (c >= 0x80 && QChar(c).isLetter())
        return 0x20000u | QChar(c).toCaseFolded().unicode();
    return c;
}

bool collatesBefore(QStringView a, QStringView b)
{
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x == y)
            continue;
        const char32_t wx = weight(x), wy = weight(y);
        if (wx != wy)
            return wx < wy;
    }
    return a.size() < b.size();
}

// The sorted key list is, group by group: "body[..].", "extension", "header.", "payments[..]."
// (their first letters decide). Within an array the elements go by their index's decimal
// text ("]" sorts before the digits, so 1 < 10 < 2), all keys of one element before the next
// one's; within an object its members go by name, equal names in document order. So the
// sorted list is walked object by object without making the keys.
class Flattener {
public:
    // `expected`: the room the text is first given; it grows should that not do.
    explicit Flattener(qsizetype expected) : out_(qMax<qsizetype>(expected, 16), Qt::Uninitialized)
    {
        p_ = begin();
        end_ = p_ + out_.size();
    }

    QString take()
    {
        out_.truncate(p_ - begin());
        return std::move(out_);
    }

    void object(const JsonValue& object)
    {
        const std::vector<JsonMember>& members = object.members();
        if (!sameNames(members)) {
            order_.resize(members.size());
            for (size_t i = 0; i < order_.size(); ++i)
                order_[i] = i;
            std::stable_sort(order_.begin(), order_.end(), [&members](size_t a, size_t b) {
                return collatesBefore(members[a].name, members[b].name);
            });
            names_.clear();
            for (const JsonMember& m : members)
                names_.push_back(m.name);
        }
        for (const size_t i : order_)
            token(&members[i].value);
    }

    void array(const JsonValue& array)
    {
        const std::vector<JsonValue>& elements = array.elements();
        const std::vector<size_t> order = indexOrder(elements.size());
        for (size_t k = 0; k < order.size(); ++k) {
            if (k + 1 < order.size())
                elements[order[k + 1]].prefetchTexts();
            object(elements[order[k]]);
        }
    }

    // The token of a member: its JSON text (strings in quotes with inner quotes written \",
    // numbers as written) without any quote character; "#" for an empty string or null. So a
    // string gives its text with each quote turned into a backslash.
    void token(const JsonValue* v)
    {
        if (!first_)
            put(u'#');
        first_ = false;
        if (!v || v->isNull() || (v->isString() && v->text().isEmpty())) {
            put(u'#');
        } else if (v->isString() || v->isNumber()) {
            put(v->text());
        } else {
            QString text = v->toCompact(JsonValue::Strings::QuoteOnly);
            put(text.remove(u'"'));
        }
    }

private:
    char16_t* begin() { return reinterpret_cast<char16_t*>(out_.data()); }
    void room(qsizetype n)
    {
        if (end_ - p_ >= n)
            return;
        const qsizetype used = p_ - begin();
        out_.resize(qMax(2 * out_.size(), used + n + 256));
        p_ = begin() + used;
        end_ = begin() + out_.size();
    }
    void put(char16_t c)
    {
        room(1);
        *p_++ = c;
    }
    // The text with every quote a backslash (numbers have none).
    void put(QStringView text)
    {
        room(text.size());
        for (const char16_t c : std::u16string_view(text.utf16(), size_t(text.size())))
            *p_++ = c == u'"' ? u'\\' : c;
    }

    // True when `members` have the names of the object before, so its order serves again:
    // the lines of an invoice mostly have the same members, their names the same texts.
    bool sameNames(const std::vector<JsonMember>& members) const
    {
        if (members.size() != names_.size())
            return false;
        for (size_t i = 0; i < members.size(); ++i) {
            const QString& a = members[i].name;
            const QString& b = names_[i];
            if (a.size() != b.size() || (a.constData() != b.constData() && a != b))
                return false;
        }
        return true;
    }

    // 0 .. n-1 in the order of their decimal texts.
    static std::vector<size_t> indexOrder(size_t n)
    {
        std::vector<size_t> order(n);
        for (size_t i = 0; i < n; ++i)
            order[i] = i;
        if (n > 10) {
            std::vector<QByteArray> digits(n);
            for (size_t i = 0; i < n; ++i)
                digits[i] = QByteArray::number(qulonglong(i));
            std::sort(order.begin(), order.end(), [&digits](size_t a, size_t b) { return digits[a] < digits[b]; });
        }
        return order;
    }

    QString out_;
    char16_t* p_ = nullptr;
    char16_t* end_ = nullptr;
    bool first_ = true;
    std::vector<QString> names_;
    std::vector<size_t> order_;
};

// An array of objects named `name`, or the failure that says what is wrong with it.
Result<const JsonValue*> arrayOfObjects(const JsonValue& document, const QString& name)
{
    const JsonValue* array = document.member(name);
    if (!array || !array->isArray())
        return Result<const JsonValue*>::failure(u"The document has no \"%1\" array"_s.arg(name));
    for (size_t i = 0; i < array->elements().size(); ++i)
        if (!array->elements()[i].isObject())
            return Result<const JsonValue*>::failure(u"Element %1 of \"%2\" is not an object"_s.arg(i).arg(name));
    return Result<const JsonValue*>::success(array);
}

Result<QString> flatten(const JsonValue& document)
{
    if (!document.isObject())
        return Result<QString>::failure(u"The document is not a JSON object"_s);
    const JsonValue* header = document.member(u"header");
    if (!header || !header->isObject())
        return Result<QString>::failure(u"The document has no \"header\" object"_s);
    const Result<const JsonValue*> body = arrayOfObjects(document, u"body"_s);
    if (!body)
        return Result<QString>::failure(body.error());
    const Result<const JsonValue*> payments = arrayOfObjects(document, u"payments"_s);
    if (!payments)
        return Result<QString>::failure(payments.error());

    // The values alone, without names: at most the compact text's length.
    Flattener f(document.compactLength());
    f.array(*body.value());
    f.token(nullptr); // extension: always null, whatever the document holds
    f.object(*header);
    f.array(*payments.value());
    return Result<QString>::success(f.take());
}

} // namespace

Result<QString> normalisedText(const QString& str_memo)
{
    Result<JsonValue> parsed = JsonValue::parse(str_memo);
    if (!parsed)
        return Result<QString>::failure(parsed.error());
    return flatten(parsed.value());
}

Result<QString> normalisedText(const JsonValue& document)
{
    return flatten(document);
}

Result<NormalOutput> normal(InvoiceDocument* document, const NormalInput& input, QByteArrayView privateKeyPem,
                            const StoreIds& storeIds, const Clock& clock)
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
    if (!document)
        return Result<NormalOutput>::failure(u"The invoice's subject has no document"_s);

    document->fill(out.tax_id, invoiceTime.value());
    Result<QString> flattened = flatten(document->tree());
    if (!flattened)
        return Result<NormalOutput>::failure(flattened.error());
    out.str_body_normal = std::move(flattened).value();

    Result<QString> signature = Sign_RSA(QStringView(out.str_body_normal), privateKeyPem);
    if (!signature)
        return Result<NormalOutput>::failure(signature.error());
    out.dataSignature = std::move(signature).value();
    return Result<NormalOutput>::success(std::move(out));
}

} // namespace exchange
