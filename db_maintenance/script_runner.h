#pragma once
// The GO-batch script runner: a script is cut into batches at the lines whose trimmed text
// is GO (any letter case); each batch goes to the server as one simple query on its own, so
// it commits on its own. A failing batch is reported and the next one runs; a transaction it
// left aborted is rolled back first, so the next batch is not refused for it. Nothing of a
// script runs on this machine: a client program's own commands are not known here.
#include <QString>
#include <QStringList>

#include <functional>

class Connection;

namespace script_runner {

// The batches of a script, in order; batches of blanks and comments alone are left out.
QStringList batches(const QString& script);

// Runs the batches on an open connection. `onError` gets the server's message and the
// batch of each failure; `onOutput`, when given, what each batch that ran gave back (its rows
// and the server's command tag, as text). Returns the number of failed batches.
int run(Connection& con, const QString& script,
        const std::function<void(const QString& message, const QString& batch)>& onError,
        const std::function<void(const QString& output)>& onOutput = {});

// Runs the batches until one fails; empty when all ran, else that batch's message.
QString runUntilFailure(Connection& con, const QString& script);

// The first line (from 1) of a script that a client program would take as its own command
// (a line that begins with a backslash); 0 when there is none.
int clientCommandLine(const QString& script);

} // namespace script_runner
