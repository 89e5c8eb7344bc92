/*
 * Checks and quotes database and login names: refusal returns the first rule a name breaks, and
 * refusedText joins the refusal heading, the name and that reason.
 */
#include "db_maintenance/sql_names.h"

using namespace Qt::StringLiterals;

namespace sql_names {

QString refusal(const QString& name)
{
    if (name.isEmpty())
        return u"نام خالی است"_s;
    // Counts UTF-8 bytes, not characters: a name of 40 Persian letters takes 80 bytes and is
    // refused.
    if (name.toUtf8().size() > 63)
        return u"نام بیش از ۶۳ بایت است"_s;
    for (const QChar c : name) {
        if (c == u'"')
            return u"نام شامل \" است"_s;
        if (c == u'.')
            return u"نام شامل . است"_s;
        if (c == u'/' || c == u'\\')
            return u"نام شامل جداکننده مسیر است"_s;
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return u"نام شامل نویسه کنترلی است"_s;
    }
    return {};
}

QString quoted(const QString& name)
{
    QString q = name;
    q.replace(u'"', u"\"\""_s);
    return u'"' + q + u'"';
}

QString refusedText(const QString& name)
{
    return kRefusedDatabase + name + u"\r"_s + refusal(name);
}

} // namespace sql_names
