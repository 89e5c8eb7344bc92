#pragma once
// A request that fails one of the authority's checks: answered with a 4xx status and a JSON
// body that names the check.
#include <QString>

struct CheckFailed {
    int status = 400;
    QString check;
    QString message;
};

[[noreturn]] inline void failCheck(const QString& check, const QString& message, int status = 400)
{
    throw CheckFailed{status, check, message};
}
