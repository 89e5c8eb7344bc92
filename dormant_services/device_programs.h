#pragma once
// The device programs (lp, lpstat, lpoptions, sendfax) run with argument lists, never through
// a shell, each within a bound. A program that is missing, fails or overruns its bound is a
// failure with a clear message.
#include <QString>
#include <QStringList>

struct ProgramRun {
    QString output; // standard output
    QString error;  // empty on success; else the text for the user
};

namespace device_programs {

// Runs `program` (found on PATH) with `args` and waits at most `timeoutMs`; a non-zero exit is
// a failure whose text is the program's own error output. Events are processed while it runs.
// With `group` the program and all it starts run in a process group of their own, and an
// overrun stops them all (an office suite hands its work to a child process).
ProgramRun run(const QString& program, const QStringList& args, int timeoutMs = 30000, bool group = false);

} // namespace device_programs
