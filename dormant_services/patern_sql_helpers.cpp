// Tpatern: a rowset over the program's own server and the version comparison with the database.
#include "foundation/upatern.h"

#include "dormant_services/helper_texts.h"
#include "foundation/core/text_rules.h"
#include "foundation/patern_texts.h"

#include <QSqlDatabase>

using namespace Qt::StringLiterals;
using namespace helper_texts;
using patern_texts::kCR;

namespace {
const QString kSelfLink = u"tavrix_self"_s;

// A value of a libpq connection string: quoted, its quotes and backslashes escaped.
QString connValue(const QString& v)
{
    QString e = v;
    e.replace(u'\\', u"\\\\"_s).replace(u'\'', u"\\'"_s);
    return u"'"_s + e + u"'"_s;
}
} // namespace

QString Tpatern::openrowset(const QString& cmt)
{
    // The link is opened once per session of `con`; its connection string (with the
    // password) reaches the server as a bound value only, so neither the remembered SQL text
    // nor a developer-mode notice can show it.
    // The extension is the server administrator's to add; without it the caller learns why.
    if (datasetretunadad(u"select count(*) as adad from pg_extension where extname = 'dblink'"_s) == 0)
        raiser(kNoDblink);
    const QString open =
        datasetretunstr(u"select case when $1 = any(coalesce(dblink_get_connections(), '{}')) then '1' else '0' end as str"_s,
                        {kSelfLink});
    if (open != u"1"_s) {
        const QSqlDatabase db = con.db();
        const QString conninfo = u"host="_s + connValue(con.host()) + u" port="_s + QString::number(con.port()) +
                                 u" dbname="_s + connValue(con.database()) + u" user="_s + connValue(con.user()) +
                                 u" password="_s + connValue(db.password());
        const QString answer = datasetretunstr(u"select dblink_connect($1, $2) as str"_s, {kSelfLink, conninfo});
        if (answer != u"OK"_s)
            raiser(kNoLink + answer);
    }
    return u" dblink("_s + text::sqlQuoted(kSelfLink) + u", "_s + text::sqlQuoted(cmt) + u")"_s;
}

void Tpatern::update_ver(const QString& exe_version)
{
    const QString d = datasetretunstr(u"select ver as str from tbl_pub_options limit 1"_s);
    // A version that cannot be read is reported, never taken for an older database.
    if (d.isEmpty())
        raiser(kNoVersion);
    const QString versions = con.database() + kCR + kProgram + exe_version + kCR + kDatabase + d + kCR;
    const int order = exe_version.compare(d, Qt::CaseSensitive);
    if (order > 0) {
        if (chmsg(kDbBehind + versions + kAskUpdateDb)) {
            if (sql_ui_runner)
                sql_ui_runner(true);
            else
                sql_ui(true);
        }
    } else if (order < 0) {
        // Copying the program from the central machine has no counterpart here: the answer
        // changes nothing.
        chmsg(kDbAhead + versions + kAskCopyProgram);
    }
    if (!is_debuger() && order != 0)
        raiser(kVersionsDiffer + exe_version + kCR + kVersionsDifferDb + d);
}
