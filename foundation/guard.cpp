#include "foundation/guard.h"

#include "foundation/core/errors.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace {
std::function<void(const QString&)>& sink()
{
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
    } catch (const RuntimeError& e) {
        report(e.message());
    } catch (const std::exception& e) {
        report(QString::fromUtf8(e.what()));
    } catch (...) {
        report(u"Unknown error"_s);
    }
}
