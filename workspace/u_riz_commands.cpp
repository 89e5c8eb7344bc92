// Tfm_riz: the invoice check from a line with the findings of that line, the merge of the
// selected lines into the first and the copy of a line.
#include "foundation/core/sql_call.h"
#include "foundation/data_grid.h"
#include "foundation/patern_texts.h"
#include "foundation/service_texts.h"
#include "foundation/u_dm.h"
#include "foundation/upatern.h"
#include "ui_u_riz.h"
#include "workspace/u_debugger.h"
#include "workspace/u_riz.h"

using namespace Qt::StringLiterals;

namespace {

qint64 idOf(Dataset& ds, const QString& field)
{
    return Tpatern::isnull(ds.field(field).asString(), u"0"_s).toLongLong();
}

void doneNotice()
{
    patern->traybaloon(service_texts::kDone, patern_texts::kAttention);
}

} // namespace

void Tfm_riz::b_chekerClick()
{
    Dataset& line = *dm->tbl_page_body;
    // The check sees what was typed, and the reload of the lines below cannot drop it.
    patern->datasetpost(line);
    const qint64 lineId = idOf(line, u"id"_s);
    // Without lines the check is still the current invoice's.
    const qint64 header = line.active() && line.recNo() >= 0 ? idOf(line, u"header_id"_s)
                                                             : idOf(*dm->tbl_page_header, u"id"_s);
    patern->execsql(sql_call::proc(u"sp_check"_s, 1), {header});
    dm->det_refresh();
    if (dm->tbl_page_header->active() && !dm->tbl_page_header->isEmpty())
        dm->refresh_rec(*dm->tbl_page_header);
    // The lines were reloaded: the checked line is the current one again.
    if (lineId != 0)
        line.locate(u"id"_s, lineId);

    const qint64 n =
        patern->datasetretunadad(u"select count(id) as adad from tbl_debugger where body_id =?"_s, {lineId});
    if (n <= 0)
        return;
    auto* w = new Tfm_debugger(this);
    patern->activedataset(dm->tbl_debugger, u"select * from tbl_debugger where body_id =?"_s, false, {lineId});
    w->show();
}

void Tfm_riz::dxBarButton1Click()
{
    patern->requset_grid(ui->table, u"id"_s, u"آیا تجمیع در سطر اول انجام شود؟"_s);
    patern->execsql(sql_call::proc(u"sp_riz_tajmi_1"_s, 0));
    patern->activedataset(dm->tbl_page_body, QString());
    doneNotice();
}

void Tfm_riz::dxBarButton2Click()
{
    Dataset& line = *dm->tbl_page_body;
    patern->datasetpost(line);
    patern->checkfield_val(line.field(u"sstt"_s));
    patern->checkermsg(u"آیا سطر جاری در صورت کپی شود ؟"_s);
    // The table and its key are this window's own; only the line's id is a value.
    patern->execsql(u"select sp_sys_RowCopy('tbl_page_body', ?, 'id')"_s, {idOf(line, u"id"_s)});
    patern->activedataset(&line, QString());
    doneNotice();
}
