/*
 * Encodes text as a Code 128, EAN-13 or QR symbol with libzint and copies the vector output into a
 * Shape, in the symbol's own units. The Shape gets the foreground rectangles and any
 * human-readable texts. Type names match ignoring case. Unknown types, EAN data of the wrong
 * length and data zint rejects all throw RuntimeError.
 */
#include "dormant_services/report/report_barcode.h"

#include "foundation/core/errors.h"

#include <zint.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace report_barcode {

namespace {

int symbology(const QString& type)
{
    if (type.compare(u"Code128"_s, Qt::CaseInsensitive) == 0)
        return BARCODE_CODE128;
    if (type.compare(u"EAN13"_s, Qt::CaseInsensitive) == 0)
        return BARCODE_EANX;
    if (type.compare(u"QR"_s, Qt::CaseInsensitive) == 0)
        return BARCODE_QRCODE;
    // 0 marks an unknown type; both isKnownType and encode test for it.
    return 0;
}

} // namespace

bool isKnownType(const QString& type) { return symbology(type) != 0; }

Shape encode(const QString& type, const QString& data)
{
    const int kind = symbology(type);
    if (kind == 0)
        throw RuntimeError(u"No such bar code type: \"%1\" (Code128, EAN13 or QR)"_s.arg(type));
    // EAN-13 is twelve digits and its check digit; zint would take shorter numbers as EAN-8.
    if (kind == BARCODE_EANX && !(data.size() == 12 || data.size() == 13))
        throw RuntimeError(u"An EAN-13 bar code holds 12 or 13 digits, not \"%1\""_s.arg(data));
    // ZBarcode_Delete frees the symbol on every path, including the throws below.
    const std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> sym(ZBarcode_Create(), ZBarcode_Delete);
    if (!sym)
        throw RuntimeError(u"The bar code cannot be made"_s);
    sym->symbology = kind;
    // The data goes in as UTF-8 bytes, which UNICODE_MODE tells zint to expect.
    sym->input_mode = UNICODE_MODE;
    const QByteArray bytes = data.toUtf8();
    const int rc = ZBarcode_Encode_and_Buffer_Vector(sym.get(), reinterpret_cast<const unsigned char*>(bytes.constData()), int(bytes.size()), 0);
    // Results below ZINT_ERROR are warnings and still give a symbol; errors throw with zint's own
    // text.
    if (rc >= ZINT_ERROR || !sym->vector)
        throw RuntimeError(u"Bar code \"%1\": %2"_s.arg(data, QString::fromUtf8(sym->errtxt)));
    Shape s;
    s.size = QSizeF(sym->vector->width, sym->vector->height);
    // Only QR codes are marked to keep their aspect.
    s.square = kind == BARCODE_QRCODE;
    for (const zint_vector_rect* r = sym->vector->rectangles; r; r = r->next)
        if (r->colour < 0 || r->colour == 7) // the foreground (or black)
            s.bars.emplace_back(r->x, r->y, r->width, r->height);
    for (const zint_vector_string* t = sym->vector->strings; t; t = t->next)
        s.texts.push_back({QPointF(t->x, t->y), t->fsize, t->halign, QString::fromUtf8(reinterpret_cast<const char*>(t->text))});
    return s;
}

} // namespace report_barcode
