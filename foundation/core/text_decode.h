#pragma once
// Texts from files the program did not write (server messages, scripts): a byte-order mark
// names the encoding; without one the bytes are UTF-8 when they are valid UTF-8, else
// Windows-1256, the code page such files were written in.
#include <QByteArray>
#include <QString>
#include <QStringConverter>

#include <optional>

namespace text_decode {

// A text with the encoding it was read in, so that it can be written back the same way.
struct Decoded {
    QString text;
    std::optional<QStringConverter::Encoding> bom; // the byte-order mark's encoding, if any
    bool windows1256 = false;                      // no mark and not valid UTF-8
};

Decoded read(const QByteArray& bytes);
QString decode(const QByteArray& bytes);

// `text` in the encoding `as` was read in, with its byte-order mark when it had one.
QByteArray encodeAs(const QString& text, const Decoded& as);

} // namespace text_decode
