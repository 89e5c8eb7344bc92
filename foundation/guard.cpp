/*
 * Runs a handler and catches everything it throws: a SilentAbort is dropped, and any other
 * exception is turned into text by failureText and shown through the installed sink, or through
 * qWarning when no sink is set.
 */
#include "foundation/guard.h"

#include "foundation/core/errors.h"

#include <QDebug>

namespace {
std::function<void(const QString&)>& sink()
{
    // Empty until setGuardErrorSink installs one.
    static std::function<void(const QString&)> s;
    return s;
}

void report(const QString& msg)
{
    if (sink())
        sink()(msg);
    else
        qWarning().noquote() << msg;
}
} // namespace

void setGuardErrorSink(std::function<void(const QString&)> s)
{
    sink() = std::move(s);
}

void guard(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const SilentAbort&) {
    } catch (...) {
        report(failureText(std::current_exception()));
    }
}
