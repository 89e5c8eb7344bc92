#include "foundation/rtl_reding.h"

#include "foundation/core/errors.h"
#include "foundation/core/text_rules.h"
#include "foundation/registry.h"

using namespace Qt::StringLiterals;

bool rtl_reding()
{
    QString v;
    try {
        v = registry::read(u"software"_s, u"rtl_reading"_s);
    } catch (const RuntimeError&) {
        return false; // a value of another kind: the grids keep their own order
    }
    if (text::isBlank(v))
        return false;
    // A text that is neither a Boolean nor a number counts as off: the switch is read on
    // every key press, where a conversion error would make the grid unusable.
    bool ok = false;
    const bool on = text::toSwitch(v, &ok);
    return ok && on;
}
