// Tpatern: the write-ahead log and size figures of a database, and its log optimisation.
#include "foundation/upatern.h"

#include "db_maintenance/maintenance_procs.h"
#include "db_maintenance/sql_names.h"
#include "foundation/core/app_paths.h"
#include "foundation/patern_texts.h"

using namespace Qt::StringLiterals;

namespace {

const QString kLogAsk = u"آیا بهینه سازی اس کیو ال سرور انجام شود؟\r sql server shirink single \rحجم لاک "_s;
const QString kLogAskTail =
    u"قبل از اینکار مطمئن باشید سیستم در حالت کار نباشد یا کاربر دیگری در حال انجام این کار نباشد"_s;
const QString kLogSize = u"حجم لاک \r"_s;

// Database names are identifiers of at most 63 bytes that also serve as one path component.
bool safeDbName(const QString& name)
{
    return !name.isEmpty() && name.toUtf8().size() <= 63 && app_paths::safeComponent(name) == name;
}

// The log figure in whole megabytes: the server's write-ahead log when the login may list it
// (it is shared by every database of the server), else the size of the database itself.
qint64 logSizeMb(Tpatern& p, const QString& db_name)
{
    if (p.datasetretunadad(u"select case when has_function_privilege('pg_ls_waldir()', 'execute') "
                           u"then 1 else 0 end as adad"_s) == 1)
        return p.datasetretunadad(
            u"select floor(coalesce(sum(size), 0) / 1048576)::bigint as adad from pg_ls_waldir()"_s);
    return p.datasetretunadad(u"select pg_database_size(?::text::name) / 1048576 as adad"_s, {db_name});
}

} // namespace

void Tpatern::free_log_sql(bool ques, int limit_mb, const QString& db_name)
{
    if (!safeDbName(db_name))
        raiser(sql_names::kRefusedDatabase + db_name);
    const qint64 size = logSizeMb(*this, db_name);
    if (limit_mb > 0 && size < limit_mb)
        return;
    if (ques)
        checkermsg(kLogAsk + QString::number(size) + u" MB "_s + patern_texts::kCR + kLogAskTail);
    // The log shrink: a checkpoint lets the server recycle the log segments it no longer
    // needs. A login that may not run one leaves the log as it is.
    maintenance_procs::checkpoint(*this, con);
    const qint64 after = logSizeMb(*this, db_name);
    traybaloon(kLogSize + db_name + patern_texts::kCR + QString::number(after) + u"MB"_s, patern_texts::kAttention);
}
