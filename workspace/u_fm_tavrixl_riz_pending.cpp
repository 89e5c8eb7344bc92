// Tfm_main: stands in for the line-items command until its window is here; it only counts
// its calls, so the header editor's forwarding can be seen.
#include "workspace/u_fm_tavrixl.h"

int riz_pending_calls = 0;

void Tfm_main::b_rizClick()
{
    ++riz_pending_calls;
}
