#pragma once
// Runs a command as a button would: "" when it ended normally, "abort" after the failure exit
// (its notice is recorded), otherwise the run time's message.
#include "foundation/core/errors.h"

#include <QString>
#include <functional>

inline QString runCommand(const std::function<void()>& fn)
{
    try {
        fn();
        return {};
    } catch (const SilentAbort&) {
        return QStringLiteral("abort");
    } catch (const RuntimeError& e) {
        return e.message();
    }
}
