// Writes the invoices of one company, with their lines, into an invoice workbook of the full
// format through the main window's command, and reads it back as new invoices through the
// other: the program on offscreen windows, logged in to a throwaway PostgreSQL cluster of its
// own. Prints the two commands' times and the process's peak memory, beside openpyxl's time
// and peak memory to read and write the same workbook, measured in the same run.
//
//   bench_workbook [--invoices N] [--lines N]
#include "foundation/guard.h"
#include "tests/database/pg_session.h"
#include "tests/workspace/main_window_fixture.h"

#include "tools/bench_common/bench_util.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

using bench::argument;
using bench::die;

// openpyxl loads the workbook whole and saves it again, as a program that edits it would.
// It prints the rows it read and its peak resident memory in KiB.
const QString kOpenpyxl = u"import sys, resource, openpyxl\n"
                          "wb = openpyxl.load_workbook(sys.argv[1])\n"
                          "rows = sum(ws.max_row for ws in wb.worksheets)\n"
                          "wb.save(sys.argv[2])\n"
                          "print(rows, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)\n"_s;

double seconds(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

} // namespace

// Builds the invoices in SQL, then times the window's write command and its read command one after
// the other on the same list, then openpyxl on the written file. The exit code is 1 unless
// openpyxl ran and the read made exactly as many invoices and lines as were seeded.
int main(int argc, char** argv)
{
    bench::prepareEnvironment();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Defaults are 10000 invoices of 5 lines each, 50000 lines in all.
    const int invoices = argument(args, u"--invoices"_s, 10000);
    const int lines = argument(args, u"--lines"_s, 5);

    bench::Cluster cluster(u"bench-workbook"_s);
    int exitCode = 0;
    {
        QString err, db;
        // Fills err on failure and db with the new database's name, which storeLogin later hands
        // to the program so that it logs in to this same database.
        auto s = PgSession::onNewDatabase(u"bench"_s, &err, &db);
        if (!s)
            die(err);
        QDir().mkpath(app_paths::dataDir());
        // The returned id becomes sherkat_id of every seeded invoice, so all of them belong to
        // this one company.
        const int company = s->value(u"insert into tbl_sherkat (co_name, co_sehnase_meli, co_shenase_yekta, "
                                     u"read_timer, set_inno, set_opt_jason, set_opt_vals, token_ver) values "
                                     u"('شرکت کتاب کار', '10101010101', 'BOOK1', 30, true, true, true, 1) returning id"_s)
                                .toInt();
        // One statement makes every invoice from generate_series. The date's month is 1 + g % 12
        // and its day 1 + g % 28, so g = 13 gives '1403/02/14', 'F-13' and inno 'd'. The totals
        // are the same for each invoice.
        s->run(u"insert into tbl_page_header (sherkat_id, sand_box, tarikh, ins_id, inp_id, inty_id, tob_id, "
               u"setm_id, tinb, bid, bpc, inf_shomare, inf_sharh, inf_coname, inno, tprdis, tdis, tadis, tvam, todam, "
               u"tbill, cap, insp, sbc, crn, billid, status_id) "
               u"select ?, false, '1403/' || lpad((1 + g % 12)::text, 2, '0') || '/' || lpad((1 + g % 28)::text, 2, "
               u"'0'), 1, 1, 1, 2, 1, '14000000001', '0012345678', '1234567890', 'F-' || g, 'شرح صورت ' || g, "
               u"'خریدار شماره ' || g, to_hex(g), '2500', '100', '2400', '240', '0', '2640', '2640', '0', '0001', "
               u"'C-' || g, 'B-' || g, 0 from generate_series(1, ?) g"_s,
               {company, invoices});
        // Crosses every header in the table with 1..lines. Only the seeded headers exist at this
        // point, so each gets exactly `lines` lines, inserted invoice by invoice because of the
        // order by.
        s->run(u"insert into tbl_page_body (header_id, inf_item, sstid, sstt, am, mu_id, fee, prdis, dis, adis, vra, "
               u"vam, tsstam, cfee, cut_id, exr, odam, olam, cop, vop) "
               u"select h.id, 'کالای ' || n, '2710000138624', 'کالای مالیاتی شماره ' || n, '2', '1627', '1000', "
               u"'2000', '0', '2000', '10', '200', '2200', '0', 1, '1', '0', '0', '2000', '200' "
               u"from tbl_page_header h, generate_series(1, ?) n order by h.id, n"_s,
               {lines});
        // Gives the planner statistics on the freshly filled tables before the program queries
        // them.
        s->run(u"analyze tbl_page_header"_s);
        s->run(u"analyze tbl_page_body"_s);
        main_fixture::storeLogin(db);

        main_fixture::Program prog;
        prog.start();
        if (!prog.ui->errors.isEmpty() || !prog.p->con.connected())
            die(prog.ui->errors.join(u'\n'));
        // Opens the invoice page. processEvents lets the list load, and the count check makes sure
        // every seeded invoice is shown before all rows are selected for writing.
        prog.find<QTabWidget>(u"page_main"_s)->setCurrentWidget(prog.find<QWidget>(u"p_sorat"_s));
        QCoreApplication::processEvents();
        if (prog.table()->shownRowCount() != invoices)
            die(u"the list shows %1 invoices, not %2"_s.arg(prog.table()->shownRowCount()).arg(invoices));

        QTemporaryDir dir;
        const QString base = dir.filePath(u"invoices"_s), file = base + u".xlsx"_s;
        // Current resident memory, not a peak, taken before either command runs.
        const long rssBefore = bench::statusKib("VmRSS");

        // Every row is selected so that the write covers all the invoices. clear() empties the
        // errors and notices recorded so far, so the checks below see only this command's.
        prog.table()->selectAllRows();
        prog.ui->clear();
        prog.ui->answers = {true, true}; // write them, in the full format
        // The name is given without its extension; the written workbook is expected at base plus
        // ".xlsx", as the check after the command tests.
        prog.ui->fileAnswers = {base};
        QElapsedTimer t;
        t.start();
        guard([&] { prog.w->dxBarButton3Click(); });
        const double written = seconds(t);
        if (!prog.ui->errors.isEmpty() || !QFile::exists(file))
            die(u"the workbook was not written: "_s + prog.ui->errors.join(u'\n'));
        // The peak so far, which covers the set-up and the write but not the read.
        const long hwmWritten = bench::peakKib();

        prog.ui->clear();
        prog.ui->answers = {true};
        prog.ui->fileAnswers = {file};
        t.restart();
        guard([&] { prog.w->dxBarButton4Click(); });
        const double read = seconds(t);
        const long hwm = bench::peakKib();
        // The rows added by the read: with 10000 seeded invoices and a read that makes 10000 more,
        // the count of 20000 gives 10000.
        const int made = s->count(u"select count(*) from tbl_page_header"_s) - invoices;
        const int madeLines = s->count(u"select count(*) from tbl_page_body"_s) - invoices * lines;
        // Unlike the write, the read also fails on any notice, and the last notice's text is added
        // to the message.
        if (!prog.ui->errors.isEmpty() || !prog.ui->notices.isEmpty())
            die(u"the workbook was not read: "_s + prog.ui->errors.join(u'\n') +
                (prog.ui->notices.isEmpty() ? QString() : prog.ui->notices.last().msg));

        // openpyxl on the same workbook, in this run.
        QProcess py;
        // Python's standard error goes straight to this program's, while its standard output is
        // kept for parsing below.
        py.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        t.restart();
        // Uses /usr/bin/python3 when it exists, otherwise whichever python3 is on the path. The
        // arguments are the script, the workbook read and a separate output file in the same
        // temporary folder.
        py.start(QFile::exists(u"/usr/bin/python3"_s) ? u"/usr/bin/python3"_s : u"python3"_s,
                 {u"-c"_s, kOpenpyxl, file, dir.filePath(u"openpyxl.xlsx"_s)});
        // Waits up to an hour. The run counts only if Python finished normally with exit code 0.
        const bool pyDone = py.waitForFinished(3600000) && py.exitStatus() == QProcess::NormalExit &&
                            py.exitCode() == 0;
        // This time includes Python's start-up and the openpyxl import, as well as the load and
        // the save.
        const double openpyxl = seconds(t);
        const QList<QByteArray> pyOut = py.readAllStandardOutput().simplified().split(' ');
        // The script prints "rows kib". The second field divided by 1024 gives MB, so "50001
        // 204800" gives 200.0. With fewer than two fields the figure is 0.
        const double openpyxlMb = pyOut.size() > 1 ? pyOut[1].toDouble() / 1024.0 : 0;

        std::printf("invoice workbook of %d invoices with %d lines each, full format (offscreen)\n", invoices, lines);
        std::printf("  written                 %9.3f s  (%.1f MB on disk)\n", written,
                    double(QFileInfo(file).size()) / (1024.0 * 1024.0));
        std::printf("  read back               %9.3f s  (%d new invoices, %d new lines)\n", read, made, madeLines);
        std::printf("  written and read        %9.3f s\n", written + read);
        std::printf("  peak resident memory    %9.1f MB  (%.1f MB before writing, peak %.1f MB after writing; MB "
                    "of 1024 KiB)\n",
                    bench::mib(hwm), bench::mib(rssBefore), bench::mib(hwmWritten));
        if (pyDone)
            std::printf("  openpyxl read and write %9.3f s  (the same workbook, no database; peak resident memory "
                        "%.1f MB)\n",
                        openpyxl, openpyxlMb);
        else
            std::printf("  openpyxl read and write    failed (python3-openpyxl is needed)\n");
        // The "bench name value" lines are meant to be read by another program, apart from the
        // text above them.
        std::printf("bench workbook10k_s %.3f\n", written + read);
        std::printf("bench workbook10k_rss_mb %.1f\n", bench::mib(hwm));
        if (pyDone) {
            std::printf("bench workbook10k_openpyxl_s %.3f\n", openpyxl);
            std::printf("bench workbook10k_openpyxl_rss_mb %.1f\n", openpyxlMb);
        }
        // With the defaults, success needs made == 10000 and madeLines == 50000 as well as a
        // finished openpyxl run.
        exitCode = pyDone && made == invoices && madeLines == invoices * lines ? 0 : 1;
    }
    return exitCode;
}
