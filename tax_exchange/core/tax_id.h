#pragma once
// The authority's identifiers of an invoice: the unique id of one send and the tax id that the
// issuer computes from its fiscal memory id, the invoice time and the invoice serial.
//
// Window methods backed here: Tfm_sys::gen_UID, Tfm_sys::genCheckDigit, Tfm_sys::getTaxId_2.
#include "tax_exchange/core/result.h"

#include <QString>

namespace exchange {

// A new random (version 4) GUID: 36 upper-case hexadecimal characters with hyphens, no braces.
QString gen_UID();

// The Verhoeff check digit of the digit text S, so that S followed by it is valid. S must hold
// only the digits 0 to 9; any other character gives a null QChar.
QChar genCheckDigit(QStringView S);

// The tax id: yekta, the last 5 hexadecimal digits of the invoice day (fdate_unix / 86400000),
// the last 10 hexadecimal digits of invoice_no, and the check digit of yekta (letters as their
// character codes), the day (at least 6 decimal digits) and invoice_no (at least 12 decimal digits).
QString getTaxId_2(const QString& yekta, qint64 fdate_unix, qint64 invoice_no);

// The invoice serial: the invoice's inno read as a hexadecimal number. Fails, naming the text,
// for anything but 1 to 16 hexadecimal digits that fit a signed 64-bit integer.
Result<qint64> invoiceSerialFromInno(const QString& inno);

} // namespace exchange
