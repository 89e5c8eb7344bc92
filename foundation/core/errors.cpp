/*
 * Rethrows the stored exception to pick its text by type: SilentAbort, then RuntimeError, then any
 * std::exception, then anything else.
 */
#include "foundation/core/errors.h"

QString failureText(const std::exception_ptr& e)
{
    try {
        std::rethrow_exception(e);
    } catch (const SilentAbort& s) {
        return s.message();
    } catch (const RuntimeError& r) {
        return r.message();
    } catch (const std::exception& s) {
        return QString::fromUtf8(s.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}
