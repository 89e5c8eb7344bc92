#pragma once
// Texts from files the program did not write (server messages, scripts): a byte-order mark
// names the encoding; without one the bytes are UTF-8 when they are valid UTF-8, else
// Windows-1256, the code page such files were written in.
#include <QByteArray>
#include <QString>

namespace text_decode {

QString decode(const QByteArray& bytes);

} // namespace text_decode
