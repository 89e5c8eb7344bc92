/*
 * Reformats a text for display by its format name: XML is re-indented by copying the reader's
 * tokens to an auto-formatting writer, JSON is parsed and re-indented under a character limit, and
 * any other format is returned unchanged. A failure comes back as text starting with "error:".
 */
#include "tax_exchange/core/my_setformat.h"

#include "tax_exchange/core/json_value.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

using namespace Qt::StringLiterals;

namespace exchange {
namespace {

QString indentedXml(const QString& text, QString* error)
{
    QXmlStreamReader reader(text);
    QString out;
    QXmlStreamWriter writer(&out);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(2);
    while (!reader.atEnd()) {
        reader.readNext();
        // A document without a declaration is not given one.
        if (reader.isWhitespace() || (reader.isStartDocument() && reader.documentVersion().isEmpty()))
            continue;
        if (!reader.hasError())
            writer.writeCurrentToken(reader);
    }
    // On an error the partial output is still returned, but SetFormat then replaces it with the
    // message.
    if (reader.hasError())
        *error = reader.errorString();
    // Trimmed, so leading or trailing line breaks from the writer are not returned.
    return out.trimmed();
}

} // namespace

QString SetFormat(const QString& Format, const QString& aStr)
{
    if (Format.compare(u"XML"_s, Qt::CaseInsensitive) == 0) {
        QString error;
        const QString out = indentedXml(aStr, &error);
        return error.isEmpty() ? out : u"error:"_s + error;
    }
    if (Format.compare(u"JSON"_s, Qt::CaseInsensitive) == 0) {
        const Result<JsonValue> parsed = JsonValue::parse(aStr);
        if (!parsed)
            return u"error:"_s + parsed.error();
        // kMaxFormattedChars bounds the indented text, which indentation can make far longer than
        // the input.
        const std::optional<QString> indented = parsed.value().toIndented(kMaxFormattedChars);
        return indented ? *indented
                        : u"error:the indented text is longer than %1 characters"_s.arg(kMaxFormattedChars);
    }
    return aStr;
}

QString DecodeISO88591AsUTF8(const QString& S)
{
    QByteArray bytes;
    bytes.reserve(S.size());
    // Takes the low byte of each character and decodes the bytes as UTF-8: "Ã©", the bytes C3 A9
    // read as Latin-1, becomes "é". A character above 0xFF loses its high byte.
    for (const QChar c : S)
        bytes.append(char(c.unicode() & 0xFF));
    return QString::fromUtf8(bytes);
}

} // namespace exchange
