// The invoice list of the main window opened over many invoices of one company: the time
// from showing the window to the list shown, a second refresh, and the peak memory; then where
// a refresh's time goes (the dataset reading its rows, the views catching up, the bare query).
//
//   bench_dataset_open [--invoices N]
#include "foundation/guard.h"
#include "tests/database/pg_session.h"
#include "tests/workspace/main_window_fixture.h"

#include "tools/bench_common/bench_util.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char** argv)
{
    // Must run before the QApplication is built: it sets up the allocator, fills in the source and
    // tools folders if unset and prepares the test support folders.
    bench::prepareEnvironment();
    QApplication app(argc, argv);
    // The count is clamped to at least 1; it is 100000 without --invoices.
    const int invoices = bench::argument(app.arguments(), u"--invoices"_s, 100000);
    // The cluster is made outside the block below, so the session and the program inside it are
    // destroyed before the cluster is removed.
    bench::Cluster cluster(u"bench-list"_s);
    {
        QString err, db;
        auto s = PgSession::onNewDatabase(u"bench"_s, &err, &db);
        if (!s)
            bench::die(err);
        QDir().mkpath(app_paths::dataDir());
        const QVariant company = s->value(u"insert into tbl_sherkat (co_name, co_sehnase_meli, co_shenase_yekta) "
                                          u"values ('شرکت', '10101010101', 'A1') returning id"_s);
        // generate_series inserts one row per g, from 1 to the count, for the one company; the day
        // cycles through 1 to 28 (g = 30 gives 1 + 30 % 28 = 3, so '1403/01/03') and status_id
        // through 0 to 6.
        s->run(u"insert into tbl_page_header (sherkat_id, sand_box, tarikh, ins_id, inp_id, inty_id, tob_id, "
               u"setm_id, tinb, inf_shomare, inf_coname, tprdis, tdis, tadis, tvam, todam, tbill, status_id, tax_id, "
               u"u_id) select ?, false, '1403/01/' || lpad((1 + g % 28)::text, 2, '0'), 1, 1, 1, 2, 1, "
               u"'14000000001', 'F-' || g, 'خریدار شماره ' || g, '2500', '100', '2400', '240', '0', '2640', "
               u"g % 7, 'A1B2C3' || lpad(g::text, 16, '0'), 'uid-' || g from generate_series(1, ?) g"_s,
               {company, invoices});
        // Every row is given its own id as tree_id.
        s->run(u"update tbl_page_header set tree_id = id"_s);
        main_fixture::storeLogin(db);

        main_fixture::Program prog;
        const long before = bench::peakKib();
        QElapsedTimer t;
        t.start();
        prog.start();
        // Polls until every invoice is shown or 600000 ms (ten minutes) pass; on that timeout the
        // open time is still taken, and the shown count printed below falls short of the invoice
        // count.
        while (prog.table()->shownRowCount() < invoices && t.elapsed() < 600000)
            QCoreApplication::processEvents();
        const double open = double(t.nsecsElapsed()) / 1e9;
        const long afterOpen = bench::peakKib();
        t.restart();
        // Only one event pass follows the click, so this time is the command plus that one pass.
        guard([&] { prog.w->b_refreshClick(); });
        QCoreApplication::processEvents();
        const double refresh = double(t.nsecsElapsed()) / 1e9;
        const long peakAfterRefresh = bench::peakKib();
        t.restart();
        // With the controls off, the header refresh is timed without the views following it;
        // enabling them and processing events then times the views catching up on their own.
        prog.header()->disableControls();
        guard([&] { prog.header()->refresh(); });
        const double datasetOnly = double(t.nsecsElapsed()) / 1e9;
        t.restart();
        prog.header()->enableControls();
        QCoreApplication::processEvents();
        const double viewsOnly = double(t.nsecsElapsed()) / 1e9;
        std::printf("  views after a refresh %7.2f s\n", viewsOnly);
        t.restart();
        // A forward-only query on the program's connection reads every row with no dataset, giving
        // the bare fetch time to compare with.
        QSqlQuery q(prog.p->con.db());
        q.setForwardOnly(true);
        q.exec(u"select * from tbl_page_header"_s);
        int fetched = 0;
        while (q.next())
            ++fetched;
        const double fetchOnly = double(t.nsecsElapsed()) / 1e9;
        std::printf("  dataset refresh %7.2f s, fetch alone %7.2f s (%d rows)\n", datasetOnly, fetchOnly, fetched);
        std::printf("invoice list over %d invoices (shown %d)\n", invoices, prog.table()->shownRowCount());
        std::printf("  first open      %7.2f s\n  refresh         %7.2f s\n", open, refresh);
        // VmHWM only grows, so the figures rise in order, and the last one includes the query read
        // outside the dataset.
        std::printf("  peak memory     %7.1f MiB (%.1f before the window, %.1f after the open; %.1f after "
                    "the query read outside the dataset)\n",
                    peakAfterRefresh / 1024.0, before / 1024.0, afterOpen / 1024.0, bench::peakKib() / 1024.0);
        if (!prog.ui->errors.isEmpty())
            std::printf("  errors: %s\n", qPrintable(prog.ui->errors.join(u'\n')));
    }
    // The exit code is 0 even when errors were printed or the list fell short.
    return 0;
}
