// One pass of the automatic engine over many invoices of several companies: the program on
// offscreen windows, logged in to a throwaway PostgreSQL cluster of its own, each company with
// its own generated key, against the substitute authority over TLS on loopback. The pass
// inquires (none is awaiting an answer here), sends every invoice, and inquires each by
// reference number after the send. Prints the time of the pass, SQL statements per invoice and
// peak memory. The batches' fixed pauses (2 s after the sends, 0.2 s per inquired invoice) are
// counted and printed apart from the work; --with-pauses sleeps them as well. The "bench" lines
// give both for 10,000 invoices, scaled from a shorter pass.
//
//   bench_engine [--invoices N] [--companies C] [--with-pauses]
#include "foundation/guard.h"
#include "foundation/sql_counter.h"
#include "tax_exchange/request_transport.h"
#include "tax_exchange/core/rsa_keys.h"
#include "tests/database/pg_session.h"
#include "tests/support/fake_authority_process.h"
#include "tests/workspace/main_window_fixture.h"

#include "tools/bench_common/bench_util.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

using bench::argument;
using bench::die;
using bench::peakKib;

// `count` companies, each with a fiscal id and a key pair of its own that `authority` trusts.
QVariantList addCompanies(PgSession& s, FakeAuthorityProcess& authority, int count)
{
    QVariantList ids;
    for (int c = 0; c < count; ++c) {
        const QString fiscal = u"BENCH"_s + QString::number(c + 1);
        auto pair = exchange::generateRsaKeyPair(2048);
        if (!pair)
            die(pair.error());
        authority.trust(fiscal, pair.value().publicPem);
        ids << s.value(u"insert into tbl_sherkat (co_name, co_sehnase_meli, co_shenase_yekta, co_privatekey, "
                       u"read_timer, set_inno, set_opt_jason, set_opt_vals, token_ver) "
                       u"values (?, '10101010101', ?, ?, 30, true, true, true, 1) returning id"_s,
                       {QString(u"شرکت "_s + fiscal), fiscal,
                        Tdm::protectKey(QString::fromUtf8(pair.value().privatePem.view()))});
    }
    return ids;
}

// `count` invoices to send, spread over the companies in turn, each with two lines whose
// arithmetic and totals agree.
void addInvoices(PgSession& s, const QVariantList& companies, int count)
{
    QStringList ids;
    for (const QVariant& id : companies)
        ids << id.toString();
    s.run(u"insert into tbl_page_header (sherkat_id, sand_box, tarikh, ins_id, inp_id, inty_id, tob_id, setm_id, "
          u"tinb, inf_shomare, inf_coname, tprdis, tdis, tadis, tvam, todam, tbill, status_id) "
          u"select (array["_s +
              ids.join(u',') +
              u"])[1 + g % "_s + QString::number(companies.size()) +
              u"], false, '1403/01/15', 1, 1, 1, 2, 1, '14000000001', 'F-' || g, 'خریدار', '2500', '100', '2400', "
              u"'240', '0', '2640', 0 from generate_series(1, ?) g"_s,
          {count});
    s.run(u"insert into tbl_page_body (header_id, inf_item, sstid, sstt, am, mu_id, fee, prdis, dis, adis, vra, "
          u"vam, tsstam) select h.id, v.* from tbl_page_header h cross join (values "
          u"('کالای یک', '2710000138624', 'کالای مالیاتی یک', '2', '1627', '1000', '2000', '0', '2000', '10', "
          u"'200', '2200'), "
          u"('خدمت دو', '2710000138625', 'خدمت مالیاتی دو', '1', '1627', '500', '500', '100', '400', '10', "
          u"'40', '440')) v"_s);
    s.run(u"select count(sp_set_tree(id)) from tbl_page_header"_s);
}

} // namespace

int main(int argc, char** argv)
{
    bench::prepareEnvironment();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int invoices = argument(args, u"--invoices"_s, 10000);
    const int companyCount = argument(args, u"--companies"_s, 5);
    const bool withPauses = args.contains(u"--with-pauses"_s);

    bench::Cluster cluster(u"bench-engine"_s);

    int exitCode = 0;
    {
        FakeAuthorityProcess authority;
        if (const QString err = authority.start(); !err.isEmpty())
            die(err);
        QString err, db;
        auto s = PgSession::onNewDatabase(u"bench"_s, &err, &db);
        if (!s)
            die(err);
        QDir().mkpath(app_paths::dataDir());
        const QVariantList companies = addCompanies(*s, authority, companyCount);
        addInvoices(*s, companies, invoices);
        main_fixture::storeLogin(db);

        main_fixture::Program prog;
        authority.pointAt(prog.p->settings);
        prog.start();
        if (!prog.ui->errors.isEmpty())
            die(prog.ui->errors.join(u'\n'));
        int pauses = 0;
        qint64 pausedTenths = 0;
        qint64 batchTenths = 0; // the pause after a send batch, once per pass whatever its size
        QElapsedTimer t;
        qint64 sendsEndNs = 0; // when the send batch ended
        prog.w->pause = [&](int tenths) {
            ++pauses;
            if (tenths == 20) {
                batchTenths += tenths;
                sendsEndNs = t.nsecsElapsed();
            }
            pausedTenths += tenths;
            if (withPauses)
                patern->sys_sleep(tenths, true);
        };
        prog.find<QTabWidget>(u"page_main"_s)->setCurrentWidget(prog.find<QWidget>(u"p_robot"_s));

        const long memoryBefore = peakKib();
        const long long statements0 = sql_counter::statements;
        const long long dbWait0 = sql_counter::waitNs, postWait0 = requestWaitNs;
        // A profiler attached from outside starts here: what comes before is the set-up.
        std::fprintf(stderr, "engine pass starts\n");
        t.start();
        guard([&] { prog.w->b_ato_sendClick(); });
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        const long long statements = sql_counter::statements - statements0;

        const int accepted = s->count(u"select count(*) from tbl_page_header where status_id = 1"_s);
        const int sends = s->count(u"select count(*) from tbl_header_sendes"_s);
        int failures = 0;
        for (const auto& n : prog.ui->notices)
            failures += n.msg.startsWith(u"خطای سرور"_s) ? 1 : 0;

        std::printf("engine pass over %d invoices of %d companies, substitute authority on loopback (TLS)\n",
                    invoices, companyCount);
        std::printf("  sent %d, accepted after the inquiry %d, failures shown %d, errors %lld\n", sends, accepted,
                    failures, static_cast<long long>(prog.ui->errors.size()));
        const double pausedSeconds = double(pausedTenths) / 10.0;
        const double work = withPauses ? seconds - pausedSeconds : seconds;
        std::printf("  work of the pass        %9.1f s  (%.2f ms per invoice; for 10,000 invoices the limit is at most "
                    "90 s)\n",
                    work, 1000.0 * work / invoices);
        if (sendsEndNs > 0 && !withPauses)
            std::printf("  of which                %9.1f s  sending, %.1f s inquiring and showing the outcomes\n",
                        double(sendsEndNs) / 1e9, seconds - double(sendsEndNs) / 1e9);
        std::printf("  fixed pauses            %9.1f s  (%d of them: 2 s after the sends, 0.2 s per inquired "
                    "invoice; %s)\n",
                    pausedSeconds, pauses, withPauses ? "slept, and taken out of the work" : "counted, not slept");
        std::printf("  SQL statements/invoice  %9.1f  (%lld in all)\n", double(statements) / invoices, statements);
        std::printf("  waits per invoice       %9.2f ms for the database, %.2f ms for the substitute's answers\n",
                    double(sql_counter::waitNs - dbWait0) / 1e6 / invoices,
                    double(requestWaitNs - postWait0) / 1e6 / invoices);
        std::printf("  peak memory             %9.1f MiB  (%.1f MiB before the pass)\n", bench::mib(peakKib()),
                    bench::mib(memoryBefore));
        // The figures are stated for 10,000 invoices: a shorter pass is scaled to that size.
        constexpr int kStatedInvoices = 10000;
        const double scale = double(kStatedInvoices) / invoices;
        const double work10k = work * scale;
        const double pauses10k = double(batchTenths) / 10.0 + (pausedSeconds - double(batchTenths) / 10.0) * scale;
        if (invoices != kStatedInvoices)
            std::printf("  for 10,000 invoices     %9.1f s of work, %.1f s of pauses  (scaled from the %d invoices of "
                        "this pass)\n",
                        work10k, pauses10k, invoices);
        std::printf("bench engine10k_work_s %.1f\n", work10k);
        std::printf("bench engine10k_pauses_s %.1f\n", pauses10k);
        exitCode = sends == invoices && accepted == invoices ? 0 : 1;

        authority.stop();
    }
    return exitCode;
}
