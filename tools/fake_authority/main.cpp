// The substitute tax authority. See authority_config.cpp for the options and
// control_channel.h for the commands it takes on standard input. When it listens it prints
// one JSON line: {"ready":true,"port":...,"production":URL,"sandbox":URL,"ca":FILE,...}.
#include "tools/fake_authority/authority_config.h"
#include "tools/fake_authority/authority_keys.h"
#include "tools/fake_authority/authority_server.h"
#include "tools/fake_authority/authority_service.h"
#include "tools/fake_authority/authority_state.h"
#include "tools/fake_authority/control_channel.h"
#include "tools/fake_authority/journal.h"
#include "tools/fake_authority/json_build.h"
#include "tools/fake_authority/record_folder.h"
#include "tools/fake_authority/stopper.h"
#include "tools/fake_authority/taxpayer_keys.h"
#include "tools/fake_authority/tls_material.h"

#include <QCoreApplication>
#include <QDir>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>

using namespace Qt::StringLiterals;
using namespace jb;

namespace {

// Prints the message with the program's prefix to standard error and returns exit status 1, so
// callers can write return fail(...).
int fail(const QString& message)
{
    std::fprintf(stderr, "fake_authority: %s\n", message.toLocal8Bit().constData());
    return 1;
}

// These are the three signals that end the server. main blocks them in every thread, and one
// thread takes them with sigwait.
sigset_t stopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

} // namespace

int main(int argc, char** argv)
{
    // The stop stopSet are taken by one thread with sigwait, never by a handler, so stopping
    // the server runs as ordinary code. Every thread made from here on inherits the mask.
    const sigset_t stopSet = stopSignals();
    pthread_sigmask(SIG_BLOCK, &stopSet, nullptr);
    // With SIGPIPE ignored, writing to a peer or pipe that has closed fails with an error instead
    // of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    QCoreApplication app(argc, argv);
    AuthorityConfig config;
    QString help;
    // A bad option ends with status 2, not fail's 1. A help request fills help and ends with
    // status 0 before any folder or key is made.
    if (const QString e = parseArguments(app.arguments(), config, &help); !e.isEmpty()) {
        fail(e);
        return 2;
    }
    if (!help.isEmpty()) {
        std::fputs(help.toLocal8Bit().constData(), stdout);
        return 0;
    }

    // Both the state folder and the taxpayer key folder are made along with their parents.
    if (!QDir().mkpath(config.stateDir) || !QDir().mkpath(config.taxpayerKeys))
        return fail(u"cannot make the folders "_s + config.stateDir + u" and "_s + config.taxpayerKeys);
    auto keys = loadOrCreateAuthorityKeys(config.stateDir);
    if (!keys)
        return fail(keys.error());
    const auto tls = prepareTls(config.stateDir, config.tlsHosts);
    if (!tls)
        return fail(tls.error());

    RecordFolder record;
    // An unset or empty TAX_AUTHORITY_RECORD leaves the record inactive without error, so every
    // later record call does nothing.
    if (const QString e = record.open(qEnvironmentVariable("TAX_AUTHORITY_RECORD"), config.recordName); !e.isEmpty())
        return fail(e);
    Journal journal;
    if (!config.journal.isEmpty())
        if (const QString e = journal.addFile(config.journal); !e.isEmpty())
            return fail(e);
    // The taxpayer keys get the record, so each key read while serving is also kept in it.
    TaxpayerKeys taxpayers(config.taxpayerKeys, &record);
    // The record's copy of the journal is added as a second file, so each request line goes to
    // both. The authority's key pair and the CA certificate are copied once; authority_private.pem
    // is written owner-only because of its name.
    if (record.active()) {
        if (const QString e = journal.addFile(record.dir() + u"/journal.jsonl"_s); !e.isEmpty())
            return fail(e);
        for (const QString& f : {u"authority_private.pem"_s, u"authority_public.pem"_s, u"tls_ca.pem"_s})
            record.copy(config.stateDir + u'/' + f, f);
        taxpayers.recordAll();
    }

    AuthorityState state(&record);
    Outcome outcome;
    outcome.status = config.outcome;
    state.setDefaultOutcome(outcome);
    FaultScript faults;
    for (const Fault& f : config.faults)
        faults.add(f);
    Stopper stopper;
    AuthorityService service(config, keys.value(), taxpayers, state);
    AuthorityServer server(config, service, faults, journal, stopper);
    QString error;
    // A port of zero means the bind failed, and error says why.
    const int port = server.bind(tls.value(), &error);
    if (!port)
        return fail(error);

    const QString origin = u"https://"_s + config.address + u':' + QString::number(port);
    // The ready line is written only after the bind succeeds, so a test that reads it can connect
    // at once. record is null when no record folder is active.
    writeOutputLine(obj({{u"ready"_s, boolean(true)},
                         {u"port"_s, num(port)},
                         {u"production"_s, str(origin + config.productionBase)},
                         {u"sandbox"_s, str(origin + config.sandboxBase)},
                         {u"ca"_s, str(QDir(config.stateDir).absoluteFilePath(u"tls_ca.pem"_s))},
                         {u"publicKey"_s, str(QDir(config.stateDir).absoluteFilePath(u"authority_public.pem"_s))},
                         {u"keyId"_s, str(keys.value().keyId)},
                         {u"record"_s, record.active() ? str(record.dir()) : null()}})
                        .toCompact()
                        .toUtf8());

    // The stop signals are blocked everywhere, so this sigwait is the only place they are taken.
    // The lambda holds server by reference, so this thread must be joined before main returns.
    std::thread signalThread([&] {
        int sig = 0;
        sigwait(&stopSet, &sig);
        server.stop();
    });
    // Stop commands read from standard input reach the server through this callback.
    ControlChannel control(
        faults, state, stopper, [&] { server.stop(); }, config.exitWithStdin);
    control.start();
    // Blocks until server.stop() is called, from the signal thread or from the control channel.
    server.run();
    server.stop();
    // Wakes the signal thread when the stop came from a command.
    pthread_kill(signalThread.native_handle(), SIGTERM);
    // Joining here, before the locals are destroyed, keeps the thread from using server after it
    // is gone.
    signalThread.join();
    return 0;
}
