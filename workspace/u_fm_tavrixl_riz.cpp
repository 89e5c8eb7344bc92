// Tfm_main: the line-items window of the current invoice.
#include "foundation/u_dm.h"
#include "foundation/upatern.h"
#include "workspace/u_fm_tavrixl.h"
#include "workspace/u_riz.h"

#include <memory>

using namespace Qt::StringLiterals;

void Tfm_main::b_rizClick()
{
    patern->checkfield_val(dm->tbl_page_header->field(u"id"_s));
    // A window whose lines could not be read is not left behind hidden.
    auto w = std::make_unique<Tfm_riz>(this);
    dm->det_refresh();
    w.release()->show();
}
