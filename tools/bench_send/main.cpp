// Sends invoices end to end, as the send batch does: each invoice is focused in the invoice
// list and its send step runs (reading the invoice's mode and company itself), against
// the substitute authority over TLS on loopback and a throwaway PostgreSQL cluster of its own.
// Prints invoices per second, SQL statements, round trips and disk flushes per invoice and peak
// memory. A flush is counted as a transaction id handed out by the server, which this program's
// cluster serves alone.
//
// With --each-outcome-alone every accepted send is stored on its own (two disk flushes per
// invoice), not with the next send's claim as the batch stores it.
//
// With --cpu N every thread of this program runs on processor N alone, once the database and
// the substitute authority are started, so that they keep the other processors.
//
// With --db-delay-ms N the database server is N ms away: every packet to and from it is held N ms
// by a relay (tools/db_relay) once the invoices are in, and the figure is named for the distance.
//
//   bench_send [--invoices N] [--lines L] [--cpu N] [--each-outcome-alone] [--db-delay-ms N]
#include "foundation/dataset.h"
#include "foundation/sql_counter.h"
#include "tax_exchange/request_transport.h"
#include "tests/tax_exchange/send_fixture.h"

#include "tools/bench_common/bench_util.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <cstdio>
#include <ctime>
#include <optional>
#include <sched.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using bench::argument;
using bench::die;
using bench::peakKib;

qint64 processCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Every thread of the process (and those it starts later) on processor `cpu` alone.
void pinTo(int cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    for (const QString& task : QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (sched_setaffinity(task.toInt(), sizeof set, &set) != 0)
            die(u"cannot run on processor %1"_s.arg(cpu));
}

} // namespace

int main(int argc, char** argv)
{
    bench::prepareEnvironment();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int invoices = argument(args, u"--invoices"_s, 1000);
    const int lines = argument(args, u"--lines"_s, 10);
    const int cpu = args.contains(u"--cpu"_s) ? argument(args, u"--cpu"_s, 0) : -1;
    const bool hold = !args.contains(u"--each-outcome-alone"_s);
    const int delayMs = args.contains(u"--db-delay-ms"_s) ? argument(args, u"--db-delay-ms"_s, 1) : 0;

    bench::Cluster cluster(u"bench-send"_s);
    std::optional<bench::DbRelay> relay;
    if (delayMs > 0)
        relay.emplace();

    int exitCode = 0;
    {
        SendFixture f;
        if (const QString err = f.start(u"bench"_s); !err.isEmpty())
            die(err);
        std::vector<int> ids;
        for (int i = 0; i < invoices; ++i)
            ids.push_back(f.addInvoice(lines));
        if (cpu >= 0)
            pinTo(cpu);
        f.focus(ids.front());
        ExchangeSession w; // as the send batch does: one session, no window, outcomes held
        HeldOutcome held;
        w.configureForInvoice(ids.front(), false);
        w.prepare_signed_request(); // the authority's key and the token, fetched once per company
        if (relay)
            relay->setDelayMs(delayMs);
        const auto nextTransactionId = [&] {
            return f.value(u"select pg_snapshot_xmax(pg_current_snapshot())::text as str"_s).toLongLong();
        };
        const qint64 ids0 = nextTransactionId();

        const long memoryBefore = peakKib();
        // A profiler attached from outside starts here: what comes before is the set-up.
        std::fprintf(stderr, "sending %d invoices\n", invoices);
        long long statements = 0, focusStatements = 0, trips = 0, focusTrips = 0;
        qint64 sendNs = 0;
        int failed = 0;
        const qint64 cpu0 = processCpuNs();
        const long long dbWait0 = sql_counter::waitNs, postWait0 = requestWaitNs;
        QElapsedTimer whole;
        whole.start();
        for (const int id : ids) {
            const Tdm::DetailsDeferred detailsDeferred; // as the batch moves through the list
            const long long s0 = sql_counter::statements;
            const long long r0 = sql_counter::roundTrips;
            // As the batch's grid focuses a row: by its key, not by a search of the list.
            Dataset* header = f.d->tbl_page_header;
            header->moveTo(header->rowOfKey(id));
            const long long s1 = sql_counter::statements;
            const long long r1 = sql_counter::roundTrips;
            QElapsedTimer t;
            t.start();
            const QString failure = runCommand([&] {
                ExchangeSession::Sent sent = w.send(id, hold ? &held : nullptr);
                if (sent.accepted && hold)
                    held.hold(*sent.accepted);
                header->refreshRecordFrom(sent.row);
            });
            if (!failure.isEmpty() || !w.lastSendAccepted())
                ++failed;
            sendNs += t.nsecsElapsed();
            focusStatements += s1 - s0;
            statements += sql_counter::statements - s1;
            trips += sql_counter::roundTrips - r1;
            focusTrips += r1 - r0;
        }
        if (!runCommand([&] { held.flush(); }).isEmpty())
            ++failed;
        const double seconds = double(whole.nsecsElapsed()) / 1e9;
        const double cpuSeconds = double(processCpuNs() - cpu0) / 1e9;
        const double flushes = double(nextTransactionId() - ids0) / invoices;
        const int recorded = f.value(u"select count(*)::text as str from tbl_header_sendes"_s).toInt();
        const double perSecond = invoices / seconds;

        std::printf("%d invoices of %d lines sent to the substitute authority on loopback (TLS), %d failed, "
                    "%d send records\n",
                    invoices, lines, failed, recorded);
        if (cpu >= 0)
            std::printf("  this program on processor %d alone; the database and the substitute on the others\n", cpu);
        if (delayMs > 0)
            std::printf("  the database %d ms away: each packet to and from it held %d ms by a relay\n", delayMs,
                        delayMs);
        std::printf("  invoices per second     %9.1f  (limit at least %d; %.2f ms each, the send alone %.2f ms)\n",
                    perSecond, delayMs > 0 ? 150 : 250, 1000.0 * seconds / invoices, double(sendNs) / 1e6 / invoices);
        std::printf("  processor time          %9.2f ms per invoice (%.1f invoices per second of this program's "
                    "processor time; the rest of the wall time it waited for the database, the substitute or "
                    "its processor)\n",
                    1000.0 * cpuSeconds / invoices, invoices / cpuSeconds);
        std::printf("  waits per invoice       %9.2f ms for the database (the list's focus included), %.2f ms "
                    "for the substitute's answers\n",
                    double(sql_counter::waitNs - dbWait0) / 1e6 / invoices,
                    double(requestWaitNs - postWait0) / 1e6 / invoices);
        std::printf("  SQL statements/invoice  %9.1f  in the send, plus %.1f to focus the invoice in the list\n",
                    double(statements) / invoices, double(focusStatements) / invoices);
        const double tripsPerInvoice = double(trips + focusTrips) / invoices;
        std::printf("  SQL round trips/invoice %9.1f  (limit at most 2: %.1f in the send, %.1f to focus the invoice "
                    "in the list)\n",
                    tripsPerInvoice, double(trips) / invoices, double(focusTrips) / invoices);
        std::printf("  disk flushes/invoice    %9.2f  (limit at most 1)\n", flushes);
        std::printf("  peak memory             %9.1f MiB  (%.1f MiB before the sends)\n", bench::mib(peakKib()),
                    bench::mib(memoryBefore));
        if (failed)
            std::printf("  last notice: %s\n", qPrintable(f.db.ui->lastNotice()));
        if (delayMs > 0) {
            std::printf("bench send_per_s_db%dms %.1f\n", delayMs, perSecond);
        } else {
            std::printf("bench send_per_s %.1f\n", perSecond);
            std::printf("bench send_round_trips %.2f\n", tripsPerInvoice);
            std::printf("bench send_flushes %.2f\n", flushes);
        }
        exitCode = failed ? 1 : 0;
        f.stop();
    }
    cluster.remove();
    return exitCode;
}
