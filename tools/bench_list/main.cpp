// Opens a list of many invoices in the main window: the program on offscreen windows, logged
// in to a throwaway PostgreSQL cluster of its own, one company with that many invoices.
// Prints the time from the list refresh to the first painted rows, and the process's resident
// memory after it (VmRSS, and the peak VmHWM); then the time and memory of a second refresh.
// The figures are named after the count (list100k_..., list1m_...); the limits are those of
// 100,000 invoices up to that count and those of 1,000,000 above it.
//
//   bench_list [--invoices N]
#include "foundation/guard.h"
#include "tests/database/pg_session.h"
#include "tests/workspace/main_window_fixture.h"

#include "tools/bench_common/bench_util.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTableView>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

using bench::argument;
using bench::die;
using bench::statusKib;

// Notes the first paint of a widget once armed.
class PaintWatch : public QObject {
public:
    bool armed = false, painted = false;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (armed && event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

// "list100k" for 100,000 invoices, "list1m" for 1,000,000.
QByteArray figureName(int invoices)
{
    if (invoices % 1000000 == 0)
        return "list" + QByteArray::number(invoices / 1000000) + 'm';
    if (invoices % 1000 == 0)
        return "list" + QByteArray::number(invoices / 1000) + 'k';
    return "list" + QByteArray::number(invoices);
}

} // namespace

int main(int argc, char** argv)
{
    bench::prepareEnvironment();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int invoices = argument(args, u"--invoices"_s, 100000);

    bench::Cluster cluster(u"bench-list"_s);
    int exitCode = 0;
    {
        QString err, db;
        auto s = PgSession::onNewDatabase(u"bench"_s, &err, &db);
        if (!s)
            die(err);
        QDir().mkpath(app_paths::dataDir());
        const int company = s->value(u"insert into tbl_sherkat (co_name, co_sehnase_meli, co_shenase_yekta, "
                                     u"read_timer, set_inno, set_opt_jason, set_opt_vals, token_ver) values "
                                     u"('شرکت فهرست', '10101010101', 'LIST1', 30, true, true, true, 1) returning id"_s)
                                .toInt();
        main_fixture::storeLogin(db);

        main_fixture::Program prog;
        prog.start();
        if (!prog.ui->errors.isEmpty())
            die(prog.ui->errors.join(u'\n'));

        // The invoices come after the login, so that the list is opened by the refresh alone.
        s->run(u"insert into tbl_page_header (sherkat_id, sand_box, tarikh, ins_id, inp_id, inty_id, tob_id, "
               u"setm_id, tinb, inf_shomare, inf_coname, inno, tprdis, tdis, tadis, tvam, todam, tbill, status_id) "
               u"select ?, false, '1403/' || lpad((1 + g % 12)::text, 2, '0') || '/' || lpad((1 + g % 28)::text, 2, "
               u"'0'), 1, 1, 1, 2, 1, '14000000001', 'F-' || g, 'خریدار شماره ' || g, to_hex(g), '2500', '100', "
               u"'2400', '240', '0', '2640', g % 7 from generate_series(1, ?) g"_s,
               {company, invoices});
        s->run(u"analyze tbl_page_header"_s);
        prog.find<QTabWidget>(u"page_main"_s)->setCurrentWidget(prog.find<QWidget>(u"p_sorat"_s));
        QCoreApplication::processEvents();

        const long rssBefore = statusKib("VmRSS");
        PaintWatch watch;
        QTableView* view = prog.table()->findChild<QTableView*>();
        if (!view)
            die(u"the invoice list has no table view"_s);
        view->viewport()->installEventFilter(&watch);
        QElapsedTimer t;
        t.start();
        guard([&] { prog.w->b_refreshClick(); });
        const double refreshed = double(t.nsecsElapsed()) / 1e9;
        watch.armed = true;
        view->viewport()->update();
        while (!watch.painted && t.elapsed() < 600000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const double shown = double(t.nsecsElapsed()) / 1e9;
        const int rows = prog.table()->shownRowCount();
        const long rss = statusKib("VmRSS"), hwm = statusKib("VmHWM");
        // The same command again over the list already shown: the old rows go as the new come.
        t.restart();
        guard([&] { prog.w->b_refreshClick(); });
        QCoreApplication::processEvents();
        const double again = double(t.nsecsElapsed()) / 1e9;
        const long rssAgain = statusKib("VmRSS"), hwmAgain = statusKib("VmHWM");

        const bool large = invoices > 100000;
        const double limitS = large ? 8 : 1, limitMb = large ? 300 : 120;
        const QByteArray name = figureName(invoices);
        std::printf("list of %d invoices of one company opened in the main window (offscreen)\n", invoices);
        std::printf("  rows shown              %9d\n", rows);
        std::printf("  open to first paint     %9.3f s  (limit under %.0f s; the refresh command %.3f s)\n", shown,
                    limitS, refreshed);
        std::printf("  resident memory after   %9.1f MB  (limit under %.0f MB; %.1f MB before the refresh, peak "
                    "%.1f MB; MB of 1024 KiB, as /proc counts)\n",
                    bench::mib(rss), limitMb, bench::mib(rssBefore), bench::mib(hwm));
        std::printf("  refresh of the shown list %7.3f s  (resident after %.1f MB, limit the first's %.1f MB; peak "
                    "%.1f MB)\n",
                    again, bench::mib(rssAgain), bench::mib(rss), bench::mib(hwmAgain));
        std::printf("bench %s_open_s %.3f\n", name.constData(), shown);
        std::printf("bench %s_rss_mb %.1f\n", name.constData(), bench::mib(rss));
        std::printf("bench %s_again_rss_mb %.1f\n", name.constData(), bench::mib(rssAgain));
        exitCode = watch.painted && rows == invoices ? 0 : 1;
    }
    return exitCode;
}
