#pragma once
// Hexadecimal texts of the exchange.
//
// Window method backed here: String2Hex.
#include <QByteArray>
#include <QString>

namespace exchange {

// The value of one hexadecimal digit (either case), or -1.
int hexDigitValue(char16_t c) noexcept;

// The bytes of Buffer in upper-case hexadecimal, two characters per byte. The exchange always
// sends the lower-case form.
QString String2Hex(const QByteArray& Buffer);

} // namespace exchange
