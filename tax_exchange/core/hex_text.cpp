/*
 * Reads single hexadecimal digits of either case, and writes byte arrays as upper-case hexadecimal
 * text, two characters per byte.
 */
#include "tax_exchange/core/hex_text.h"

namespace exchange {

int hexDigitValue(char16_t c) noexcept
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

QString String2Hex(const QByteArray& Buffer)
{
    return QString::fromLatin1(Buffer.toHex()).toUpper();
}

} // namespace exchange
