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

} // namespace text
