#pragma once
// Private keys as people paste them: a PEM block, possibly with its line breaks lost or
// changed on the way (a one-line field, CR LF, blanks). No widgets, no database.
#include <QString>
#include <optional>

namespace pem_text {

// The PEM block of `text` in its standard form: the BEGIN line, the Base64 body in lines of
// 64 characters and the END line, each ended by a line feed. Empty when `text` holds no
// complete block whose BEGIN and END labels match and whose body is Base64.
std::optional<QString> normalise(const QString& text);

} // namespace pem_text
