// The automatic engine of the main window on real windows, with a period of a tenth of a
// second, against the substitute authority: a pass that inquires and sends across two
// companies and turns itself back on, the ticks that must do nothing, and the minutes.
#include "tests/workspace/batch_fixture.h"
#include "foundation/sql_counter.h"
#include "tax_exchange/u_fm_token.h"
#include "tax_exchange/u_sys.h"
#include "tests/support/exchange_window_watch.h"

#include <QAction>
#include <QCheckBox>
#include <QPointer>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimer>

using namespace Qt::StringLiterals;
using batch_fixture::Started;

class TestFmMainEngine : public QObject {
    Q_OBJECT
    batch_fixture::World w;

    static QTimer* timer(Started& run) { return run.prog.w->ato_timer; }
    static void arm(Started& run, int minutes)
    {
        run.prog.w->msPerMinute = 100;
        run.prog.find<QSpinBox>(u"e_min"_s)->setValue(minutes);
        run.prog.find<QCheckBox>(u"ch_atomated"_s)->setChecked(true);
    }

private slots:
    void initTestCase()
    {
        const QString err = w.start(u"engine"_s);
        QVERIFY2(err.isEmpty(), qPrintable(err));
    }
    void cleanupTestCase() { w.stop(); }
    void init() { w.reset(); }

    // One pass: the invoice awaiting an answer is inquired (and accepted, so not sent again),
    // then the invoices to send of both companies are sent, each with its own fiscal id after
    // a fresh token, and inquired; status 4 and undated invoices are left alone. Then the
    // engine waits for its next tick again.
    void passAcrossCompanies()
    {
        const int pending = w.invoice(w.a);
        w.authority.command({{u"cmd"_s, u"outcome"_s}, {u"status"_s, u"PENDING"_s}});
        Started run(w);
        run.prog.ui->answers = {true};
        run.listAll();
        run.prog.trigger(u"b_ersal"_s);
        QCOMPARE(w.status(pending), 6);
        QVERIFY(w.authority
                    .command({{u"cmd"_s, u"set_outcome"_s},
                              {u"referenceNumber"_s, w.header(pending, u"ref_id"_s)},
                              {u"status"_s, u"SUCCESS"_s}})
                    .isEmpty());
        w.authority.command({{u"cmd"_s, u"outcome"_s}, {u"status"_s, u"SUCCESS"_s}});

        const int a0 = w.invoice(w.a);
        const int b0 = w.invoice(w.b);
        const int b3 = w.invoice(w.b, 3);
        const int a4 = w.invoice(w.a, 4);
        const int undated = w.invoice(w.b, 0, QString());
        run.prog.table()->setFilterCondition(u"inf_shomare"_s, u"nothing"_s);
        run.prog.ui->questions.clear();
        const int mark = int(w.authority.journal().size());

        run.showPage(u"p_robot"_s);
        arm(run, 1);
        QVERIFY(timer(run)->isActive());
        QCOMPARE(timer(run)->interval(), 100);
        QTRY_VERIFY_WITH_TIMEOUT(w.status(a0) == 1 && w.status(b0) == 1 && w.status(b3) == 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!run.prog.w->busy && timer(run)->isActive(), 10000);
        run.prog.find<QCheckBox>(u"ch_atomated"_s)->setChecked(false);
        QTRY_VERIFY_WITH_TIMEOUT(!run.prog.w->busy, 10000);
        QVERIFY(!timer(run)->isActive());

        QVERIFY(run.prog.ui->questions.isEmpty());
        QVERIFY2(run.prog.ui->errors.isEmpty(), qPrintable(run.prog.ui->errors.join(u'\n')));
        QCOMPARE(w.status(pending), 1);
        QCOMPARE(w.sends(pending), 1); // inquired and accepted before the send step
        const QHash<int, QString> fiscal = w.acceptedFiscalIds();
        QCOMPARE(fiscal.value(a0), w.a.fiscal);
        QCOMPARE(fiscal.value(b0), w.b.fiscal);
        QCOMPARE(fiscal.value(b3), w.b.fiscal);
        QCOMPARE(w.status(a4), 4);
        QCOMPARE(w.sends(a4), 0);
        QCOMPARE(w.status(undated), 0);
        QCOMPARE(w.sends(undated), 0);
        // The token cache was emptied: company A, whose token was cached, asked for a new one.
        QStringList tokens;
        for (const QJsonObject& line : w.authority.journal().mid(mark))
            if (line.value(u"endpoint"_s).toString() == u"GET_TOKEN"_s)
                tokens << line.value(u"fiscalId"_s).toString();
        QVERIFY2(tokens.contains(w.a.fiscal), qPrintable(tokens.join(u',')));
        // The filter was cleared; the list holds the send step's rows, all ticked.
        QCOMPARE(run.prog.table()->filterText(), QString());
        QCOMPARE(run.prog.table()->selectedCount(), run.prog.table()->shownRowCount());
    }

    // What a pass costs the database per invoice it sends and inquires, in statements and in
    // round trips; the pass's few of its own (the two queries, the counters) are shared.
    void passStatementsPerInvoice()
    {
        constexpr int invoices = 4;
        QList<int> ids;
        for (int i = 0; i < invoices; ++i)
            ids << w.invoice(i % 2 ? w.b : w.a);
        Started run(w);
        run.prog.w->pause = [](int) {};
        run.showPage(u"p_robot"_s);
        const long long statements0 = sql_counter::statements;
        const long long trips0 = sql_counter::roundTrips;
        run.prog.w->b_ato_sendClick();
        const long long statements = sql_counter::statements - statements0;
        const long long trips = sql_counter::roundTrips - trips0;
        qInfo().noquote() << u"engine pass over"_s << invoices << u"invoices:"_s << statements << u"statements in"_s
                          << trips << u"round trips"_s;
        QVERIFY2(run.prog.ui->errors.isEmpty(), qPrintable(run.prog.ui->errors.join(u'\n')));
        for (const int id : ids)
            QCOMPARE(w.status(id), 1);
        // The invoice page's counters, not read at each invoice, show the invoice current at
        // the end: its one send record.
        const int current = dm->tbl_page_header->field(u"id"_s).asString().toInt();
        QVERIFY(ids.contains(current));
        QCOMPARE(run.prog.action(u"c_payams_api"_s)->text(), QString::number(w.sends(current)));
        QCOMPARE(w.sends(current), 1);
        // Per invoice: 10 to focus and send it, 7 to inquire it and decide its status (a focus
        // reads the invoice's lines; the invoice page's counters wait for the end of the pass;
        // the send records are not read again after the decision), and its share of the re-read
        // of the list's rows; and 6 for the pass itself. The send's statements go in 2 round
        // trips, the re-read of all rows in 1 or 2.
        QVERIFY2(statements <= 17 * invoices + 6, qPrintable(u"%1 statements"_s.arg(statements)));
        QVERIFY2(trips <= 10 * invoices + 4, qPrintable(u"%1 round trips"_s.arg(trips)));
    }

    // An invoice pending at the authority (6) is inquired by every pass and never enqueued
    // again by the engine.
    void pendingIsInquiredNotResent()
    {
        const int pending = w.invoice(w.a);
        w.authority.command({{u"cmd"_s, u"outcome"_s}, {u"status"_s, u"PENDING"_s}});
        Started run(w);
        run.prog.ui->answers = {true};
        run.listAll();
        run.prog.trigger(u"b_ersal"_s);
        QCOMPARE(w.status(pending), 6);
        const int enqueues = w.requests(u"normal-enqueue"_s);
        const int inquiries = w.requests(u"INQUIRY_BY_REFERENCE_NUMBER"_s);

        run.showPage(u"p_robot"_s);
        {
            // The pass sends and inquires on exchange sessions, in no exchange window.
            const ExchangeWindowWatch watch;
            QTest::mouseClick(run.prog.find<QPushButton>(u"b_ato_send"_s), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!run.prog.w->busy, 10000);
            QVERIFY(watch.looks > 10);
            QCOMPARE(watch.seen, 0);
        }
        w.authority.command({{u"cmd"_s, u"outcome"_s}, {u"status"_s, u"SUCCESS"_s}});
        QVERIFY2(run.prog.ui->errors.isEmpty(), qPrintable(run.prog.ui->errors.join(u'\n')));
        QCOMPARE(w.requests(u"normal-enqueue"_s), enqueues);
        QVERIFY(w.requests(u"INQUIRY_BY_REFERENCE_NUMBER"_s) > inquiries);
        QCOMPARE(w.status(pending), 6);
        QCOMPARE(w.sends(pending), 1);
    }

    // Ticks that find the invoice page active, the clerk's command running or no connection
    // do nothing, and the timer stays on for the next one.
    void ticksThatDoNothing()
    {
        w.invoice(w.a);
        Started run(w);
        const int mark = int(w.authority.journal().size());
        arm(run, 1);
        // A few ticks in each state, counted rather than waited for.
        QSignalSpy ticks(timer(run), &QTimer::timeout);
        const auto letTicksPass = [&ticks] {
            const qsizetype seen = ticks.count();
            QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= seen + 3, 10000);
        };
        letTicksPass();
        run.showPage(u"p_robot"_s);
        run.prog.w->busy = true;
        letTicksPass();
        run.prog.w->busy = false;
        run.prog.p->con.close();
        letTicksPass();
        QCOMPARE(int(w.authority.journal().size()), mark);
        QVERIFY(timer(run)->isActive());
        QCOMPARE(timer(run)->interval(), 100);
        QVERIFY(run.prog.ui->errors.isEmpty());
    }

    // Ticks and a second command that come while another window's request waits for its
    // answer do nothing: the request, held by the substitute, runs alone, the engine stays on
    // and its pass comes at a tick after the answer. The request comes from the companies
    // window's inquiry, or from an exchange window called outside any command of the clerk.
    void ticksDuringAnotherWindowsRequest_data()
    {
        QTest::addColumn<bool>("fromCompanies");
        QTest::newRow("companies window's inquiry") << true;
        QTest::newRow("exchange window's request") << false;
    }
    void ticksDuringAnotherWindowsRequest()
    {
        QFETCH(bool, fromCompanies);
        const int invoice = w.invoice(w.a);
        Started run(w);
        run.showPage(u"p_robot"_s);
        QVERIFY(w.authority.fault({{u"path"_s, u"GET_FISCAL_INFORMATION"_s}, {u"delay"_s, 2000}, {u"times"_s, 1}})
                    .isEmpty());
        const int mark = int(w.authority.journal().size());
        QPointer<Tfm_token> companies = new Tfm_token;
        companies->show();
        QVERIFY(run.prog.d->tbl_sherkat->locate(u"id"_s, w.a.id));
        arm(run, 1);
        QSignalSpy ticks(timer(run), &QTimer::timeout);
        // Ticks come only from the request's own loop: the first one also starts the
        // companies window's sandbox inquiry.
        QObject::connect(
            timer(run), &QTimer::timeout, companies,
            [companies] { companies->findChild<QAction*>(u"dxBarButton1"_s)->trigger(); },
            Qt::SingleShotConnection);
        QPointer<Tfm_sys> sys;
        if (fromCompanies) {
            companies->findChild<QAction*>(u"dxBarButton4"_s)->trigger();
            sys = fm_sys; // the inquiry's window, shown with its answer
            QVERIFY(sys && sys->isVisible());
        } else {
            sys = new Tfm_sys;
            sys->set_params_api(false);
            sys->b_est_tokenClick();
        }

        QVERIFY2(ticks.count() >= 3, qPrintable(QString::number(ticks.count())));
        QVERIFY2(run.prog.ui->errors.isEmpty(), qPrintable(run.prog.ui->errors.join(u'\n')));
        QCOMPARE(w.authority.endpoints().mid(mark),
                 (QStringList{u"GET_SERVER_INFORMATION"_s, u"GET_TOKEN"_s, u"GET_FISCAL_INFORMATION"_s}));
        QCOMPARE(w.status(invoice), 0);
        QVERIFY(timer(run)->isActive());
        QVERIFY(!run.prog.w->busy);

        QTRY_VERIFY_WITH_TIMEOUT(w.status(invoice) == 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!run.prog.w->busy && timer(run)->isActive(), 10000);
        run.prog.find<QCheckBox>(u"ch_atomated"_s)->setChecked(false);
        QVERIFY(sys);
        sys->close();
        companies->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete sys.data();
        delete companies.data();
    }

    // The minutes: 60 on a first start; each change stored at once as text and taken by the
    // timer only at the next change of the box; 0 minutes start no timer at all.
    void minutes()
    {
        Started run(w);
        QSpinBox* e_min = run.prog.find<QSpinBox>(u"e_min"_s);
        QCheckBox* box = run.prog.find<QCheckBox>(u"ch_atomated"_s);
        QCOMPARE(e_min->value(), 60);
        QVERIFY(!box->isChecked());
        QVERIFY(!timer(run)->isActive());
        QCOMPARE(run.prog.p->regread(u"software\\belqor"_s, u"timer_sec"_s), QString());

        run.showPage(u"p_sorat"_s);
        arm(run, 5);
        QCOMPARE(timer(run)->interval(), 500);
        e_min->setValue(7);
        QCOMPARE(run.prog.p->regread(u"software\\belqor"_s, u"timer_sec"_s), u"7"_s);
        QCOMPARE(timer(run)->interval(), 500);
        box->setChecked(false);
        QVERIFY(!timer(run)->isActive());
        box->setChecked(true);
        QCOMPARE(timer(run)->interval(), 700);

        box->setChecked(false);
        e_min->setValue(0);
        box->setChecked(true);
        QVERIFY(!timer(run)->isActive());
        // A pass run by hand with no period leaves the engine off too.
        run.showPage(u"p_robot"_s);
        QTest::mouseClick(run.prog.find<QPushButton>(u"b_ato_send"_s), Qt::LeftButton);
        QVERIFY(!timer(run)->isActive());
    }

    // The stored minutes are shown at the next start, and showing them stores nothing.
    void storedMinutesShown()
    {
        {
            Started run(w);
            run.prog.find<QSpinBox>(u"e_min"_s)->setValue(12);
        }
        Started again(w);
        QCOMPARE(again.prog.find<QSpinBox>(u"e_min"_s)->value(), 12);
    }
};

TAVRIX_TEST_MAIN(TestFmMainEngine)
#include "test_fm_main_engine.moc"
