#pragma once
// Parts of the statements that the rights, dictionary and skin services build from the
// login state: ids as bound values, table and column names checked before they are used.
#include <QString>
#include <QVariant>

class Tpatern;

namespace statement_parts {

// The id trimmed; an empty one is NULL.
QVariant boundId(const QString& v);

// A table (optionally schema-qualified) or column name of the login state or the caller; any
// other text than a plain name ends the command through the failure exit, so it can never
// change what a statement does.
QString plainName(Tpatern& p, const QString& name, bool table);

} // namespace statement_parts
