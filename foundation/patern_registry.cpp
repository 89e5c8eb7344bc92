// Tpatern: the per-user settings (the registry of the program) and its folders.
#include "foundation/upatern.h"

#include "foundation/core/app_paths.h"
#include "foundation/core/errors.h"
#include "foundation/patern_texts.h"
#include "foundation/registry.h"

using namespace Qt::StringLiterals;
using namespace patern_texts;

// Each call goes straight to the store with no notice of its own, and an empty key reads back as
// empty text; a value stored as a list makes registry::read throw instead of returning.
QString Tpatern::regread(const QString& addr, const QString& akey)
{
    return registry::read(addr, akey);
}

void Tpatern::regwrite(const QString& addr, const QString& akey, const QString& aval)
{
    // A failed write only raises a notice under the attention header and throws nothing, so the
    // command that asked for it carries on.
    if (!registry::write(addr, akey, aval))
        traybaloon(kRegistryWriteFailed, kAttention);
}

QString Tpatern::appdir()
{
    return app_paths::appDir();
}

QString Tpatern::tempdir()
{
    return app_paths::tempDir();
}
