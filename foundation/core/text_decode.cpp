/*
 * Decodes bytes by trying, in order, a byte-order mark, valid UTF-8 and then Windows-1256. read
 * records which one applied, so that encodeAs can write edited text back the same way.
 */
#include "foundation/core/text_decode.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace text_decode {

Decoded read(const QByteArray& bytes)
{
    if (const auto bom = QStringConverter::encodingForData(bytes)) {
        QStringDecoder d(*bom); // drops the mark itself
        if (d.isValid())
            return {d.decode(bytes), bom, false};
    }
    QStringDecoder utf8(QStringConverter::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // Any invalid UTF-8 sequence sets hasError and sends the bytes to the code-page fallback.
    if (!utf8.hasError())
        return {text, std::nullopt, false};
    QStringDecoder arabic("windows-1256");
    // Without that code page, the lossy UTF-8 text is returned unflagged, so encodeAs later writes
    // UTF-8.
    if (!arabic.isValid())
        return {text, std::nullopt, false};
    return {arabic.decode(bytes), std::nullopt, true};
}

QString decode(const QByteArray& bytes)
{
    return read(bytes).text;
}

QByteArray encodeAs(const QString& text, const Decoded& as)
{
    if (as.bom) {
        QStringEncoder e(*as.bom, QStringConverter::Flag::WriteBom);
        return e.encode(text);
    }
    if (as.windows1256) {
        QStringEncoder arabic("windows-1256");
        if (arabic.isValid())
            return arabic.encode(text);
    }
    return text.toUtf8();
}

} // namespace text_decode
