#pragma once
// The text operations with which the invoice document and every request body are filled.
//
// Window methods backed here: Tdm::replacer and Tfm_sys::opt_null.
#include <QString>

namespace exchange {

// `val` trimmed of code points up to U+0020, or the four letters null when nothing is left.
QString nullOption(const QString& val);

// `source` with every occurrence of `megh` (letter case ignored, left to right, no rescan)
// replaced by `val`; with gnull, by nullOption(val).
QString replacer(const QString& source, const QString& megh, const QString& val, bool gnull);

// replacer for a placeholder that stands inside a JSON string of a request body: the value
// (after the null option, when gnull) is JSON-escaped, so it cannot end the string early or
// add members. A value holding another placeholder is still altered by a later replacement,
// as request bodies always were.
QString replacerInString(const QString& source, const QString& megh, const QString& val, bool gnull);

// The value of a member line `"name": value` without its trailing comma and the blanks around
// it; empty when the line is not a member line.
QStringView memberValue(QStringView line);

// The null-dropping step: when set_opt_jason is on, every member line of `ref` whose value is
// null (bare, or the lower-case word alone in quotes) is dropped, each kept line is preceded by
// a carriage return, and one comma at the very end is removed. A text that merely contains the
// letters is kept. When it is off, `ref` is returned as it is.
QString opt_null(const QString& ref, bool set_opt_jason);

} // namespace exchange
