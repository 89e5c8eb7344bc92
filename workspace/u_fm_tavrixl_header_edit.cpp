// Tfm_main: the header editor command.
#include "workspace/u_fm_tavrixl.h"

#include "workspace/u_header_edit.h"

void Tfm_main::b_soratClick()
{
    fm_header_edit = new Tfm_header_edit(this);
    fm_header_edit->show();
}
