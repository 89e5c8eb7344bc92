/*
 * Runs an external program without a shell and collects its standard output. A missing program, a
 * failed start, a timeout or a non-zero exit becomes an error text built from device_texts. The
 * wait is a loop of 50 ms waits with event processing between them, all under one deadline.
 */
#include "dormant_services/device_programs.h"

#include "dormant_services/device_texts.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>

#include <csignal>
#include <unistd.h>

using namespace Qt::StringLiterals;

ProgramRun device_programs::run(const QString& program, const QStringList& args, int timeoutMs, bool group)
{
    ProgramRun r;
    // PATH lookup; an empty result means nothing is started and the error is kProgramMissing
    // followed by the program name.
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        r.error = device_texts::kProgramMissing + program;
        return r;
    }
    QProcess p;
    p.setProgram(path);
    p.setArguments(args);
    // Standard input is the null device, so a program that asks for input sees end of file instead
    // of waiting until the deadline.
    p.setStandardInputFile(QProcess::nullDevice());
    // The answers are read by their English texts ("system default destination: ...").
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LC_ALL overrides LC_MESSAGES, so it moves to LC_CTYPE: the character encoding is kept while
    // messages come out in the C locale.
    if (env.contains(u"LC_ALL"_s)) {
        env.insert(u"LC_CTYPE"_s, env.value(u"LC_ALL"_s));
        env.remove(u"LC_ALL"_s);
    }
    env.remove(u"LANGUAGE"_s);
    env.insert(u"LC_MESSAGES"_s, u"C"_s);
    p.setProcessEnvironment(env);
    // setsid makes the child the leader of a new group whose id equals its pid, which is what lets
    // the negative pid below reach every process in it.
    if (group)
        p.setChildProcessModifier([] { ::setsid(); });
    p.start();
    // The start wait uses its own timeoutMs, so start plus run can take up to twice the bound.
    if (!p.waitForStarted(timeoutMs)) {
        r.error = device_texts::kProgramFailed + program + u'\r' + p.errorString();
        return r;
    }
    // Short waits with events between them keep the window alive while the program runs.
    QDeadlineTimer deadline(timeoutMs);
    while (!p.waitForFinished(50)) {
        // A program that ended without waitForFinished reporting it leaves the loop here; its exit
        // status is judged below.
        if (p.state() == QProcess::NotRunning)
            break;
        if (deadline.hasExpired()) {
            if (group && p.processId() > 0)
                ::kill(-pid_t(p.processId()), SIGKILL);
            p.kill();
            p.waitForFinished(2000);
            r.error = device_texts::kProgramTimeout + program;
            return r;
        }
        QCoreApplication::processEvents();
    }
    r.output = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError()).trimmed();
    // Standard output is kept even when the run failed; the error adds the trimmed error output
    // after a carriage return when there is any.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        r.error = device_texts::kProgramFailed + program + (err.isEmpty() ? QString() : u'\r' + err);
    return r;
}
