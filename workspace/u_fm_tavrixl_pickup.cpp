// Tfm_main: the pickup of invoices that another program wrote into this database and listed
// in the hand-over table tbl_request (company and the header's other_page_id).
//
// The hand-over rows are read and deleted in one transaction, and only the rows whose
// invoices the list now shows are deleted: a row written while the pickup runs, or a row of
// another company, waits for the next pickup instead of being lost.
#include "workspace/u_fm_tavrixl.h"

#include "foundation/core/errors.h"
#include "foundation/data_grid.h"
#include "foundation/sql_transaction.h"
#include "foundation/u_dm.h"
#include "foundation/upatern.h"
#include "ui_u_fm_tavrixl.h"


using namespace Qt::StringLiterals;

namespace {

// An integer array literal for a bound parameter: "{1,2,3}".
QString intArray(const QList<qint64>& values)
{
    QStringList parts;
    for (qint64 v : values)
        parts << QString::number(v);
    return u'{' + parts.join(u',') + u'}';
}

} // namespace

void Tfm_main::b_other_dbClick()
{
    SqlTransaction tx(patern->con);

    // Rows another workstation is picking up right now are left to it.
    Dataset requests(u"tbl_request"_s);
    requests.setConnection(&patern->con);
    patern->activedataset(&requests,
                          u"select id, sherkat_id, db_page_id from tbl_request order by id for update skip locked"_s);
    if (requests.isEmpty())
        return;

    requests.first();
    dm->sherkat_id = requests.field(u"sherkat_id"_s).asString();
    if (dm->sherkat_id.isEmpty()) {
        // A hand-over without a company: the list of company 0, and the rows stay.
        patern->activedataset(dm->tbl_page_header, u"SELECT * FROM tbl_page_header WHERE sherkat_id=0 "_s);
        return;
    }

    const qint64 company = requests.field(u"sherkat_id"_s).asLargeInt();
    if (!dm->tbl_sherkat->active())
        patern->activedataset(dm->tbl_sherkat, QString());
    if (!dm->tbl_sherkat->locate(u"id"_s, company))
        return; // no such company: the rows stay for when it exists

    QList<qint64> listed, pages;
    for (requests.first(); !requests.eof(); requests.next()) {
        if (requests.field(u"sherkat_id"_s).asLargeInt() != company)
            continue;
        listed << requests.field(u"id"_s).asLargeInt();
        if (!requests.field(u"db_page_id"_s).isNull())
            pages << requests.field(u"db_page_id"_s).asLargeInt();
    }

    // The pages are named in the query itself, so a later reopen of the list still shows them.
    patern->activedataset(dm->tbl_page_header,
                          u"SELECT * FROM tbl_page_header WHERE sherkat_id= ? and other_page_id = any(cast(? as integer[])) "_s,
                          false, {company, intArray(pages)});
    ui->table->clearFilter();
    patern->execsql(u"delete from tbl_request where id = any(cast(? as integer[]))"_s, {intArray(listed)});
    tx.commit();
    ui->e_sherkat->setText(
        patern->datasetretunstr(u"SELECT co_name AS str FROM tbl_sherkat WHERE id= ?"_s, {company}));
}
