#pragma once
// Database and login names as the maintenance uses them: quoted as identifiers in statements
// and, for databases, also one component of a file path (dumps, reports, data folders).
#include <QString>

namespace sql_names {

// Why the name may not be used, empty when it may: empty, longer than 63 bytes (the server
// would cut it, so it would name another object), a double quote, a dot (so never ".."), a
// path separator or a control character.
QString refusal(const QString& name);

// A quoted identifier: the name in double quotes, inner quotes doubled.
QString quoted(const QString& name);

// The first line of the user's text for a refused database name.
inline const QString kRefusedDatabase = QStringLiteral("نام بانک اطلاعاتی معتبر نیست:\r");

// The user's text for a refused name.
QString refusedText(const QString& name);

} // namespace sql_names
