#pragma once
// Formatting of the authority's answers for the window and the database: JSON indented with
// two blanks per level and CR LF line breaks, XML re-indented.
//
// Unit backed here: My_SetFormat (SetFormat), and DecodeISO88591AsUTF8.
#include <QString>

namespace exchange {

// The longest indented JSON text SetFormat makes; a longer one is a formatting failure.
inline constexpr qsizetype kMaxFormattedChars = 4 * 1024 * 1024;

// aStr pretty-printed as Format says: "JSON" or "XML" (case ignored); any other Format gives
// aStr unchanged. A text that does not parse, or whose indented JSON text would pass
// kMaxFormattedChars, gives "error:" followed by the failure's message.
QString SetFormat(const QString& Format, const QString& aStr);

// S taken as one byte per character (the low eight bits of each) and those bytes decoded as
// UTF-8: the text of a body that was decoded byte by byte.
QString DecodeISO88591AsUTF8(const QString& S);

} // namespace exchange
