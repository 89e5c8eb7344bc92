#include "foundation/core/text_decode.h"

#include <QStringDecoder>

namespace text_decode {

QString decode(const QByteArray& bytes)
{
    if (const auto bom = QStringConverter::encodingForData(bytes)) {
        QStringDecoder d(*bom);
        if (d.isValid())
            return d.decode(bytes);
    }
    QStringDecoder utf8(QStringConverter::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder arabic("windows-1256");
    return arabic.isValid() ? arabic.decode(bytes) : text;
}

} // namespace text_decode
