// Tfm_main: the reference-lists window.
#include "workspace/u_fm_tavrixl.h"

#include "workspace/u_ref.h"

void Tfm_main::dxBarButton2Click()
{
    auto* f = new Tfm_ref;
    f->show();
    f->b_refreshClick();
}
