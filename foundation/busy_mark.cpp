#include "foundation/busy_mark.h"

bool& programBusy()
{
    static bool busy = false;
    return busy;
}
