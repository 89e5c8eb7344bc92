#pragma once
// Calls of the database's procedures and functions with bound arguments: "select name(?,?)"
// for those that return nothing or one value, "select * from name(?,?)" for those that return
// rows. The name is one of the program's own, never a value from outside.
#include <QString>
#include <QStringList>

namespace sql_call {

inline QString marks(int count)
{
    QStringList m;
    for (int i = 0; i < count; ++i)
        m << QStringLiteral("?");
    return m.join(u',');
}

inline QString proc(const QString& name, int argCount)
{
    return QStringLiteral("select ") + name + u'(' + marks(argCount) + u')';
}

inline QString rows(const QString& name, int argCount)
{
    return QStringLiteral("select * from ") + name + u'(' + marks(argCount) + u')';
}

} // namespace sql_call
