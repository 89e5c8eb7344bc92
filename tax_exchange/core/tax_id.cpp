#include "tax_exchange/core/tax_id.h"

#include "tax_exchange/core/hex_text.h"

#include <QUuid>
#include <limits>

using namespace Qt::StringLiterals;

namespace exchange {

namespace {

// clang-format off
constexpr quint8 kMultiply[10][10] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 3, 4, 0, 6, 7, 8, 9, 5}, {2, 3, 4, 0, 1, 7, 8, 9, 5, 6},
    {3, 4, 0, 1, 2, 8, 9, 5, 6, 7}, {4, 0, 1, 2, 3, 9, 5, 6, 7, 8}, {5, 9, 8, 7, 6, 0, 4, 3, 2, 1},
    {6, 5, 9, 8, 7, 1, 0, 4, 3, 2}, {7, 6, 5, 9, 8, 2, 1, 0, 4, 3}, {8, 7, 6, 5, 9, 3, 2, 1, 0, 4},
    {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}};
// clang-format on

// clang-format off
constexpr quint8 kPermute[8][10] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 5, 7, 6, 2, 8, 3, 0, 9, 4}, {5, 8, 0, 3, 7, 9, 6, 1, 4, 2},
    {8, 9, 1, 6, 0, 4, 3, 5, 2, 7}, {9, 4, 5, 3, 1, 2, 6, 8, 7, 0}, {4, 2, 8, 6, 5, 7, 3, 9, 0, 1},
    {2, 7, 9, 3, 8, 0, 6, 4, 1, 5}, {7, 0, 4, 6, 9, 1, 3, 2, 5, 8}};
// clang-format on

constexpr quint8 kInverse[10] = {0, 4, 3, 2, 1, 5, 6, 7, 8, 9};

// Upper-case hexadecimal in 16 digits (two's complement for a negative value).
QString hex16(qint64 v)
{
    return QString::number(quint64(v), 16).toUpper().rightJustified(16, u'0');
}

// Decimal text left-padded with zeros to at least `width` digits, never cut.
QString paddedDecimal(qint64 v, int width)
{
    if (v < 0)
        return u'-' + QString::number(-(v + 1) + 1ULL).rightJustified(width, u'0');
    return QString::number(v).rightJustified(width, u'0');
}

} // namespace

QString gen_UID()
{
    // QUuid draws version 4 ids from the system's secure generator.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QChar genCheckDigit(QStringView S)
{
    // The appended "0" sits at position 0 and changes nothing (its permutation row is the
    // identity), so the walk starts with the last digit of S at position 1.
    int c = 0;
    int position = 1;
    for (qsizetype i = S.size() - 1; i >= 0; --i, ++position) {
        const char16_t ch = S[i].unicode();
        if (ch < u'0' || ch > u'9')
            return QChar();
        c = kMultiply[c][kPermute[position % 8][ch - u'0']];
    }
    return QChar(u'0' + kInverse[c]);
}

QString getTaxId_2(const QString& yekta, qint64 fdate_unix, qint64 invoice_no)
{
    const qint64 days = fdate_unix / 86400000;
    const QString dayPart = hex16(days).right(5);
    const QString serialPart = hex16(invoice_no).right(10);

    QString check;
    for (QChar c : yekta) {
        if (c >= u'0' && c <= u'9')
            check += c;
        else
            check += QString::number(c.unicode());
    }
    check += paddedDecimal(days, 6);
    check += paddedDecimal(invoice_no, 12);

    return yekta % dayPart % serialPart % genCheckDigit(check);
}

Result<qint64> invoiceSerialFromInno(const QString& inno)
{
    const auto bad = [&inno] {
        return Result<qint64>::failure(u"The invoice number '%1' is not a hexadecimal number"_s.arg(inno));
    };
    if (inno.isEmpty() || inno.size() > 16)
        return bad();
    quint64 v = 0;
    for (QChar c : inno) {
        const int d = hexDigitValue(c.unicode());
        if (d < 0)
            return bad();
        v = v * 16 + quint64(d);
    }
    if (v > quint64(std::numeric_limits<qint64>::max()))
        return Result<qint64>::failure(u"The invoice number '%1' is too large"_s.arg(inno));
    return Result<qint64>::success(qint64(v));
}

} // namespace exchange
