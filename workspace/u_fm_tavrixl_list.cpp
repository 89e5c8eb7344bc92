// Tfm_main: the invoice list and the saving of its layout when the window closes.
#include "workspace/u_fm_tavrixl.h"

#include "foundation/data_grid.h"
#include "foundation/u_dm.h"
#include "foundation/upatern.h"
#include "ui_u_fm_tavrixl.h"

using namespace Qt::StringLiterals;

void Tfm_main::b_refreshClick()
{
    // Until the list's own query with company and date range is built, the list shows the
    // header dataset's designed query.
    patern->activedataset(dm->tbl_page_header, QString());
}

void Tfm_main::FormClose()
{
    patern->iniact(u"fm_main"_s, u"fm_main"_s, ui->table, u"save"_s, u"grid"_s);
    patern->iniact(u"fm_main"_s, u"fm_main"_s, ui->table, u"save"_s, u"filter"_s);
}
