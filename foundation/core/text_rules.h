#pragma once
// Text rules shared by every layer: the program's own trim, SQL literals, placeholder
// replacement and the switch values of the settings.
#include <QString>

namespace text {

// Removes the code points up to U+0020 from both ends (not QString::trimmed, which also
// removes other Unicode spaces and keeps control characters above U+0020).
QString trim(const QString& s);

// True when trim(s) is empty.
bool isBlank(const QString& s);

// A quoted SQL literal: the text in single quotes, inner quotes doubled.
QString sqlQuoted(const QString& s);

// Replaces every occurrence of `from` (letter case ignored) by `to`, left to right, without
// rescanning the replaced text.
QString replaceAllNoCase(const QString& text, const QString& from, const QString& to);

// A switch value: true for "true" in any letter case or a whole number other than 0.
// `ok` is false when the text is neither a Boolean nor a whole number.
bool toSwitch(const QString& s, bool* ok = nullptr);

// The text with each left-to-right run of each line (a path, an address, an English name,
// with the blanks and signs between its words) wrapped in Unicode isolates, so that it reads
// left to right inside a right-to-left sentence and on a right-to-left line of its own: a
// path keeps its leading "/" in front. A line that already holds an isolate is left as it is.
QString isolateLeftToRight(const QString& s);

} // namespace text
