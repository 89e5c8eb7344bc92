#pragma once
// The GO-batch script runner: a script is cut into batches at the lines whose trimmed text
// is GO (any letter case); each batch goes to the server as one simple query on its own, so
// it commits on its own. A failing batch is reported and the next one runs; a transaction it
// left aborted is rolled back first, so the next batch is not refused for it.
#include <QString>
#include <QStringList>

#include <functional>

class Connection;

namespace script_runner {

// The batches of a script, in order; batches of blanks and comments alone are left out.
QStringList batches(const QString& script);

// Runs the batches on an open connection. `onError` gets the server's message and the
// batch of each failure. Returns the number of failed batches.
int run(Connection& con, const QString& script,
        const std::function<void(const QString& message, const QString& batch)>& onError);

} // namespace script_runner
