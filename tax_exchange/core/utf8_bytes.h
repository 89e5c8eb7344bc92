#pragma once
// UTF-8 written straight into a buffer of the caller's, with no text made on the way: the
// signed texts and the payload are large, and their bytes are needed only a piece at a time.
#include <QStringView>

namespace exchange {

// The most bytes putUtf8 writes for `units` UTF-16 code units.
constexpr qsizetype utf8Room(qsizetype units)
{
    return 3 * units;
}

// The UTF-8 of `s` written at `out`, which has room for utf8Room(s.size()) bytes; returns the
// end. A surrogate pair is one character and a lone surrogate a "?", as in QString::toUtf8.
char* putUtf8(char* out, QStringView s) noexcept;

} // namespace exchange
