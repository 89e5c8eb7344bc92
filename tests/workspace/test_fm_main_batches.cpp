// The send and inquiry batches of the main window on real windows, against the substitute
// authority over TLS: a batch across two companies with every skip rule and a failing send,
// the pause and the inquiry that follow it, the queues by status and date, the results
// command, the busy guard and the national-id inquiries.
#include "foundation/sh_date_edit.h"
#include "tax_exchange/u_header_payams.h"
#include "tax_exchange/u_sys.h"
#include "tests/support/exchange_window_watch.h"
#include "tests/workspace/batch_fixture.h"

#include <QApplication>
#include <QSet>
#include <QJsonDocument>
#include <QJsonArray>
#include <QLineEdit>
#include <QTimer>

using namespace Qt::StringLiterals;
using batch_fixture::Started;

namespace {
const QString kSendAsk = u"ارسال انجام شود؟"_s;
const QString kServerError = u"خطای سرور ،، لطفا بعدا تلاش کنید"_s;

template <typename W> W* shownWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* r = qobject_cast<W*>(w); r && r->isVisible())
            return r;
    return nullptr;
}
Tfm_header_payams* shownResults()
{
    return shownWindow<Tfm_header_payams>();
}
} // namespace

class TestFmMainBatches : public QObject {
    Q_OBJECT
    batch_fixture::World w;

private slots:
    void initTestCase()
    {
        const QString err = w.start(u"batches"_s);
        QVERIFY2(err.isEmpty(), qPrintable(err));
    }
    void cleanupTestCase() { w.stop(); }
    void init() { w.reset(); }
    void cleanup()
    {
        QList<QPointer<QWidget>> shown;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (qobject_cast<Tfm_header_payams*>(t) || qobject_cast<Tfm_sys*>(t))
                shown << t;
        for (const QPointer<QWidget>& t : shown)
            delete t.data();
    }

    // Invoices of two companies in one list: each is signed and sent with its own company's
    // fiscal id and key; the accepted, the portal-settled, the pending and the undated ones are
    // passed over (the first three with a notice); a send that times out is reported and the batch goes on.
    // Two seconds after the last send the same invoices are inquired and end accepted.
    void sendBatchAcrossCompanies()
    {
        const int failing = w.invoice(w.a);
        const int a1 = w.invoice(w.a);
        const int accepted = w.invoice(w.a, 1);
        w.s->run(u"update tbl_page_header set tax_id = 'TAXACC0000000000000001' where id = ?"_s, {accepted});
        const int b1 = w.invoice(w.b);
        const int portal = w.invoice(w.b, 3);
        w.s->run(u"update tbl_page_header set tax_id = 'TAXPORTAL000000000001', u_id = 'TAXPORTAL000000000001' where id = ?"_s,
                 {portal});
        const int undated = w.invoice(w.b, 0, QString());
        const int b2 = w.invoice(w.b);
        const int pending = w.invoice(w.b, 6);
        // The first enqueue outlasts company A's read time-out of one second.
        w.s->run(u"update tbl_sherkat set read_timer = 1 where id = ?"_s, {w.a.id});
        QVERIFY(w.authority.fault({{u"path"_s, u"normal-enqueue"_s}, {u"delay"_s, 2500}, {u"times"_s, 1}}).isEmpty());

        Started run(w);
        run.listAll();
        run.prog.ui->answers = {true};
        run.prog.trigger(u"b_ersal"_s);
        w.s->run(u"update tbl_sherkat set read_timer = 5"_s);

        QCOMPARE(run.prog.ui->questions, QStringList{kSendAsk + u"\r تعداد رکورد  8"_s});
        QVERIFY2(run.prog.ui->errors.isEmpty(), qPrintable(run.prog.ui->errors.join(u'\n')));
        const QHash<int, QString> fiscal = w.acceptedFiscalIds();
        QCOMPARE(fiscal.value(a1), w.a.fiscal);
        QCOMPARE(fiscal.value(b1), w.b.fiscal);
        QCOMPARE(fiscal.value(b2), w.b.fiscal);
        for (int id : {a1, b1, b2}) {
            QCOMPARE(w.status(id), 1);
            QCOMPARE(w.sends(id), 1);
        }
        for (int id : {accepted, portal, undated, pending})
            QCOMPARE(w.sends(id), 0);
        // The send that timed out keeps its record: the authority may hold it. The inquiry by
        // unique id that follows settles it once the authority has it.
        QCOMPARE(w.sends(failing), 1);
        const bool stillUnknown =
            w.s->count(u"select count(*) from tbl_header_sendes where header_id = ? and send_state = 'unknown'"_s,
                       {failing}) == 1;
        QCOMPARE(w.status(failing), stillUnknown ? 0 : 1);
        QCOMPARE(w.status(accepted), 1);
        QCOMPARE(w.status(portal), 3);
        QCOMPARE(w.status(undated), 0);
        QCOMPARE(w.status(pending), 6);

        const QStringList notices = run.noticeTexts();
        QVERIFY(notices.contains(u"شاخص taxid\rTAXACC0000000000000001\rموفق ثبت شده و امکان ارسال مجدد نیست "_s));
        QVERIFY(notices.contains(u"بر طبق مقادیر داشبورد تنظیم شده و موفق است uid=taxid\rTAXPORTAL000000000001"_s));
        QCOMPARE(notices.filter(u"در سامانه در انتظار بررسی است و دوباره ارسال نمی شود"_s).size(), 1);
        const QStringList failures = notices.filter(kServerError + u'\r');
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures.first().startsWith(kServerError + u'\r' + u"نتیجه ارسال روشن نیست و ممکن است این برگه در سامانه ثبت شده باشد"_s),
                 qPrintable(failures.first()));
        QCOMPARE(notices.count(u"ازسال انجام شد "_s), 1);
        QVERIFY(notices.indexOf(u"ازسال انجام شد "_s) < notices.indexOf(u"استعلام انجام شد "_s));

        // The pause of two seconds comes after the last send and before the first inquiry.
        QCOMPARE(run.pauses.value(0), 20);
        const QList<QJsonObject> journal = w.authority.journal();
        const int cut = run.journalAtPause.value(0);
        QStringList refs;
        for (int id : {a1, b1, b2})
            refs << w.header(id, u"ref_id"_s);
        for (int i = 0; i < journal.size(); ++i) {
            const QString endpoint = journal[i].value(u"endpoint"_s).toString();
            if (i < cut)
                QVERIFY(endpoint != u"INQUIRY_BY_REFERENCE_NUMBER"_s);
            else
                QVERIFY(!refs.contains(journal[i].value(u"referenceNumber"_s).toString()));
        }
        // One inquiry by reference number per accepted send, accepted at once; by uid only the
        // send whose outcome was not known.
        QCOMPARE(w.requests(u"INQUIRY_BY_REFERENCE_NUMBER"_s), 3);
        QCOMPARE(w.requests(u"INQUIRY_BY_UID"_s), 1);
        // The list shows what the database decided.
        QVERIFY(run.prog.table()->focusKey(b1));
        QCOMPARE(run.prog.header()->field(u"status_id"_s).asInteger(), 1);
    }

    // A batch sends and inquires on exchange sessions, never in an exchange window. A session
    // keeps its connection to the authority from one request to the next; when the authority
    // closes each connection after one answer, every request still succeeds on a fresh one and
    // each invoice is enqueued once.
    void batchOnSessions_data()
    {
        QTest::addColumn<bool>("closeKept");
        QTest::newRow("connections kept") << false;
        QTest::newRow("closed after each answer") << true;
    }
    void batchOnSessions()
    {
        QFETCH(bool, closeKept);
        const QList<int> ids{w.invoice(w.a), w.invoice(w.a), w.invoice(w.b)};
        if (closeKept)
            QVERIFY(w.authority.fault({{u"path"_s, u"*"_s}, {u"closeKept"_s, true}}).isEmpty());
        Started run(w);
        run.listAll();
        run.prog.ui->answers = {true};
        const int mark = int(w.authority.journal().size());
        {
            const ExchangeWindowWatch watch;
            run.prog.trigger(u"b_ersal"_s);
            QVERIFY(watch.looks > 10);
            QCOMPARE(watch.seen, 0);
        }
        QVERIFY(w.authority.clearFaults().isEmpty());
        QVERIFY2(run.prog.ui->errors.isEmpty(), qPrintable(run.prog.ui->errors.join(u'\n')));
        QVERIFY2(run.noticeTexts().filter(kServerError).isEmpty(), qPrintable(run.noticeTexts().join(u'\n')));

        const QList<QJsonObject> lines = w.authority.journal().mid(mark);
        int dropped = 0;
        QSet<int> connections;
        QHash<QString, int> enqueuedUids;
        for (const QJsonObject& line : lines) {
            connections << line.value(u"connection"_s).toInt();
            if (line.value(u"status"_s).toInt() == 0) {
                ++dropped;
                continue;
            }
            if (line.value(u"endpoint"_s).toString() == u"normal-enqueue"_s && !line.value(u"referenceNumber"_s).toString().isEmpty())
                ++enqueuedUids[QJsonDocument::fromJson(line.value(u"body"_s).toString().toUtf8())
                                   .object()
                                   .value(u"packets"_s)
                                   .toArray()
                                   .at(0)
                                   .toObject()
                                   .value(u"uid"_s)
                                   .toString()];
        }
        for (const int id : ids) {
            QCOMPARE(w.status(id), 1);
            QCOMPARE(w.sends(id), 1);
            QCOMPARE(enqueuedUids.value(w.header(id, u"u_id"_s)), 1);
        }
        QCOMPARE(enqueuedUids.size(), ids.size());
        QVERIFY(w.requests(u"INQUIRY_BY_REFERENCE_NUMBER"_s) >= 3);
        const int served = int(lines.size()) - dropped;
        if (closeKept) {
            // Each connection served one answer; the requests that met a closed one went again.
            QVERIFY(dropped > 0);
            QCOMPARE(int(connections.size()), served);
        } else {
            QCOMPARE(dropped, 0);
            QVERIFY2(connections.size() < lines.size(),
                     qPrintable(u"%1 connections for %2 requests"_s.arg(connections.size()).arg(lines.size())));
        }
    }

    // Each failing invoice is reported with its own failure's text, even when the clerk meets
    // another failure while the batch shows one (its notices process events): here the
    // buyer's inquiry clicked on the invoice without a buyer's national id, while the first
    // invoice's failure is being shown.
    void aFailureAfterAnEarlierOneShowsItsOwnText()
    {
        const QString kNormalFailed = u"خطا در نرمال سازی json\r"_s;
        const QString kNoBuyer = u" فيلد tinb شناسه ملی خریدار حاوي مقدار نيست "_s;
        const int noDocument = w.invoice(w.a);
        const int badDate = w.invoice(w.a);
        w.s->run(u"update tbl_page_header set ins_id = 5, tinb = null where id = ?"_s, {noDocument});
        w.s->run(u"update tbl_page_header set tarikh = '14x3/01/15' where id = ?"_s, {badDate});
        Started run(w);
        run.listAll();
        run.prog.ui->answers = {true};
        bool clicked = false;
        QTimer clerk;
        clerk.setInterval(0);
        connect(&clerk, &QTimer::timeout, &clerk, [&] {
            if (clicked || !run.prog.p->LAST_EROR.startsWith(kNormalFailed))
                return;
            clicked = true;
            QCOMPARE(run.prog.currentId(), noDocument);
            run.prog.trigger(u"b_est_shenase_sorat"_s);
        });
        clerk.start();
        run.prog.trigger(u"b_ersal"_s);
        clerk.stop();

        QVERIFY(clicked);
        QVERIFY2(run.prog.ui->errors.isEmpty(), qPrintable(run.prog.ui->errors.join(u'\n')));
        const QStringList notices = run.noticeTexts();
        QCOMPARE(notices.count(kNoBuyer), 1);
        // The failure exits' own notices, in order, and the batch's report of each.
        QStringList exitTexts;
        for (const QString& n : notices)
            if (n.startsWith(kNormalFailed))
                exitTexts << n;
        QCOMPARE(exitTexts.size(), 2);
        QVERIFY(exitTexts[0] != exitTexts[1]);
        QCOMPARE(notices.filter(kServerError + u'\r'),
                 (QStringList{kServerError + u'\r' + exitTexts[0], kServerError + u'\r' + exitTexts[1]}));
        for (int id : {noDocument, badDate}) {
            QCOMPARE(w.status(id), 0);
            QCOMPARE(w.sends(id), 0);
        }
        // The failure exit still keeps the last message it was given.
        QCOMPARE(run.prog.p->LAST_EROR, exitTexts[1]);
    }

    // The inquiry batch: an invoice without send records is passed over; one that the
    // reference-number inquiry makes accepted is not asked by uid; one still pending is. It
    // builds no send-records window and leaves the send records a window shows as they were.
    void inquiryBatch()
    {
        const int done = w.invoice(w.a);
        const int pending = w.invoice(w.b);
        w.authority.command({{u"cmd"_s, u"outcome"_s}, {u"status"_s, u"PENDING"_s}});
        Started run(w);
        run.listAll();
        run.prog.ui->answers = {true};
        run.prog.trigger(u"b_ersal"_s);
        QCOMPARE(w.status(done), 6);
        const int unsent = w.invoice(w.a, 5);
        run.listAll();
        QVERIFY(w.authority.command({{u"cmd"_s, u"set_outcome"_s},
                                     {u"referenceNumber"_s, w.header(done, u"ref_id"_s)},
                                     {u"status"_s, u"SUCCESS"_s}})
                    .isEmpty());
        const int refBefore = w.requests(u"INQUIRY_BY_REFERENCE_NUMBER"_s);
        const int uidBefore = w.requests(u"INQUIRY_BY_UID"_s);
        run.pauses.clear();
        Dataset* shown = run.prog.d->tbl_header_sendes;
        patern->activedataset(shown, u"select * from tbl_header_sendes where header_id=?"_s, false, {pending});
        const int shownRows = shown->recordCount();
        QVERIFY(shownRows > 0);
        int windowsAtPause = 0;
        const auto pause = run.prog.w->pause;
        run.prog.w->pause = [&](int tenths) {
            for (QWidget* t : QApplication::topLevelWidgets())
                windowsAtPause += qobject_cast<Tfm_header_payams*>(t) ? 1 : 0;
            pause(tenths);
        };

        run.prog.trigger(u"b_ester"_s);
        run.prog.w->pause = pause;
        QCOMPARE(windowsAtPause, 0);
        QCOMPARE(shown->recordCount(), shownRows);
        for (int r = 0; r < shownRows; ++r)
            QCOMPARE(shown->valueAt(r, shown->fieldIndex(u"header_id"_s)).toInt(), pending);
        QVERIFY2(run.prog.ui->errors.isEmpty(), qPrintable(run.prog.ui->errors.join(u'\n')));
        QCOMPARE(w.requests(u"INQUIRY_BY_REFERENCE_NUMBER"_s) - refBefore, 2);
        QCOMPARE(w.requests(u"INQUIRY_BY_UID"_s) - uidBefore, 1);
        QCOMPARE(run.pauses, (QList<int>{2, 2}));
        QCOMPARE(w.status(done), 1);
        QCOMPARE(w.status(pending), 6);
        QCOMPARE(w.status(unsent), 5);
        // The last invoice stays current, and the counters follow the first one.
        QCOMPARE(run.prog.currentId(), unsent);
    }

    // Each queue lists the list company's invoices of its statuses within the date range
    // (undated, out-of-range and other companies' ones left out) and ticks them all; the send
    // queues ask with the number of invoices, the inquiry queue asks nothing.
    void queues_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<bool>("asks");
        QTest::newRow("send") << u"dxBarButton8"_s << QList<int>{0, 2} << true;
        QTest::newRow("re-send") << u"dxBarButton21"_s << QList<int>{3, 4, 6} << true;
        QTest::newRow("inquiry") << u"dxBarButton19"_s << QList<int>{3, 4, 5, 6} << false;
    }
    void queues()
    {
        QFETCH(QString, command);
        QFETCH(QList<int>, statuses);
        QFETCH(bool, asks);
        QList<int> expected;
        for (int status = 0; status <= 6; ++status) {
            const int id = w.invoice(w.a, status);
            if (statuses.contains(status))
                expected << id;
            w.invoice(w.a, status, QString());       // undated
            w.invoice(w.a, status, u"1404/02/01"_s); // after the range
            w.invoice(w.b, status);                  // another company
        }
        Started run(w);
        run.prog.find<ShDateEdit>(u"eaz"_s)->setText(u"1403/01/01"_s);
        run.prog.find<ShDateEdit>(u"eta"_s)->setText(u"1403/12/29"_s);
        run.showPage(u"p_robot"_s);
        run.prog.ui->answers = {false};
        const int journal = int(w.authority.journal().size());

        run.prog.trigger(command);
        QCOMPARE(run.pages()->currentWidget()->objectName(), u"p_sorat"_s);
        QCOMPARE(run.prog.listed(), expected);
        QCOMPARE(run.prog.table()->selectedCount(), int(expected.size()));
        QCOMPARE(run.prog.ui->questions,
                 asks ? QStringList{kSendAsk + u"\r تعداد رکورد  "_s + QString::number(expected.size())}
                      : QStringList{});
        // Declined, or inquired without any send record: nothing reaches the authority.
        QCOMPARE(int(w.authority.journal().size()), journal);
        QVERIFY(run.prog.ui->errors.isEmpty());

        // An inverted range gives no date condition: every date, the undated ones too (the send
        // passes those over).
        run.prog.find<ShDateEdit>(u"eaz"_s)->setText(u"1405/01/01"_s);
        run.prog.ui->answers = {false};
        run.prog.trigger(command);
        QCOMPARE(run.prog.listed().size(), expected.size() * 3);
    }

    // A pending invoice (6) stands at the authority: the send batch and the re-send queue pass
    // it over with a notice and inquire it, and none of them posts it again.
    void pendingIsNeverPostedAgain()
    {
        Started run(w);
        const int pending = run.pendingInvoice(w);
        QCOMPARE(w.status(pending), 6);
        QCOMPARE(w.requests(u"normal-enqueue"_s), 1);
        const int inquiries = w.requests(u"INQUIRY_BY_REFERENCE_NUMBER"_s);

        run.prog.find<ShDateEdit>(u"eaz"_s)->setText(u"1403/01/01"_s);
        run.prog.find<ShDateEdit>(u"eta"_s)->setText(u"1403/12/29"_s);
        run.prog.ui->answers = {true};
        run.prog.trigger(u"dxBarButton21"_s);
        QCOMPARE(run.prog.listed(), QList<int>{pending});
        run.prog.ui->answers = {true};
        run.listAll();
        run.prog.trigger(u"b_ersal"_s);

        w.authority.command({{u"cmd"_s, u"outcome"_s}, {u"status"_s, u"SUCCESS"_s}});
        QVERIFY2(run.prog.ui->errors.isEmpty(), qPrintable(run.prog.ui->errors.join(u'\n')));
        QCOMPARE(w.requests(u"normal-enqueue"_s), 1);
        QVERIFY(w.requests(u"INQUIRY_BY_REFERENCE_NUMBER"_s) >= inquiries + 2);
        QCOMPARE(w.sends(pending), 1);
        QCOMPARE(w.status(pending), 6);
        QCOMPARE(run.noticeTexts().filter(u"در انتظار بررسی است و دوباره ارسال نمی شود"_s).size(), 2);
    }

    // An empty queue leaves the list empty and runs nothing; the filter of the list stays, so
    // the queue ticks only the rows it lets through.
    void emptyQueueAndFilter()
    {
        w.invoice(w.a, 1);
        Started run(w);
        run.prog.trigger(u"dxBarButton8"_s);
        QCOMPARE(run.prog.listed(), QList<int>{});
        QVERIFY(run.prog.ui->questions.isEmpty());
        QVERIFY(!run.prog.ui->lastNotice().contains(u"حاوي مقدار نيست"_s));

        const int shown = w.invoice(w.a);
        w.invoice(w.a);
        w.s->run(u"update tbl_page_header set inf_shomare = 'F-9' where id = ?"_s, {shown});
        run.prog.table()->setFilterCondition(u"inf_shomare"_s, u"F-9"_s);
        run.prog.ui->answers = {false};
        run.prog.trigger(u"dxBarButton8"_s);
        QCOMPARE(run.prog.table()->selectedKeys(), QVariantList{shown});
        QCOMPARE(run.prog.ui->questions, QStringList{kSendAsk + u"\r تعداد رکورد  1"_s});

        // No company at all: refused with the field's message, the list untouched.
        run.prog.d->sherkat_id.clear();
        run.prog.d->tbl_sherkat->clearCursor();
        run.prog.trigger(u"dxBarButton8"_s);
        QVERIFY(run.prog.ui->lastNotice().endsWith(u" حاوي مقدار نيست "_s));
        QCOMPARE(run.prog.table()->selectedKeys(), QVariantList{shown});
    }

    // While a batch runs (it processes events) a second send, inquiry, queue, results or
    // engine command does nothing: every invoice is sent once and asked about once.
    void secondCommandWhileBusy()
    {
        const int a1 = w.invoice(w.a);
        const int a2 = w.invoice(w.a);
        Started run(w);
        run.listAll();
        run.prog.ui->answers = {true, true};
        int fired = 0;
        QTimer::singleShot(0, run.prog.w.get(), [&] {
            ++fired;
            QVERIFY(run.prog.w->busy);
            for (const QString& c : {u"b_ersal"_s, u"b_ester"_s, u"b_payams"_s, u"dxBarButton8"_s})
                run.prog.trigger(c);
            run.showPage(u"p_robot"_s);
            QTest::mouseClick(run.prog.find<QPushButton>(u"b_ato_send"_s), Qt::LeftButton);
            run.showPage(u"p_sorat"_s);
        });
        run.prog.trigger(u"b_ersal"_s);
        QCOMPARE(fired, 1);
        QCOMPARE(run.prog.ui->questions.size(), 1);
        QCOMPARE(w.requests(u"normal-enqueue"_s), 2);
        QCOMPARE(w.requests(u"INQUIRY_BY_REFERENCE_NUMBER"_s), 2);
        QCOMPARE(w.sends(a1), 1);
        QCOMPARE(w.sends(a2), 1);
        QVERIFY(!run.prog.w->busy);
        QVERIFY(run.prog.ui->errors.isEmpty());
    }

    // Results: status 0 sends the ticked invoices (with the question) and inquires them, then
    // shows the current invoice's send records; status 1 or 2 only shows them.
    void resultsCommand_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("enqueues");
        QTest::newRow("to send") << 0 << 1;
        QTest::newRow("accepted") << 1 << 0;
        QTest::newRow("to send again") << 2 << 0;
    }
    void resultsCommand()
    {
        QFETCH(int, status);
        QFETCH(int, enqueues);
        const int id = w.invoice(w.a, status);
        if (status != 0)
            w.s->run(u"update tbl_page_header set tax_id = 'TAXSHOWN00000000000001' where id = ?"_s, {id});
        Started run(w);
        QVERIFY(run.prog.table()->focusKey(id));
        run.prog.ui->answers = {true};
        run.prog.trigger(u"b_payams"_s);
        QVERIFY2(run.prog.ui->errors.isEmpty(), qPrintable(run.prog.ui->errors.join(u'\n')));
        QCOMPARE(w.requests(u"normal-enqueue"_s), enqueues);
        QCOMPARE(run.prog.ui->questions.size(), enqueues);
        Tfm_header_payams* shown = shownResults();
        QVERIFY(shown);
        QCOMPARE(shown->windowTitle(), u"  پیامهای TAXID :"_s + w.header(id, u"tax_id"_s));
        QCOMPARE(w.sends(id), enqueues);
        QCOMPARE(run.prog.d->tbl_header_sendes->recordCount(), enqueues);
    }

    // The buyers' inquiry asks the authority (production) for each ticked invoice that has a
    // buyer's national id and stores the answer on it; an empty national id asks nothing. It
    // ends on the first ticked row as the list shows it: the list is sorted here, since the
    // database's own row order is not fixed.
    void nationalIds()
    {
        const int one = w.invoice(w.a);
        const int none = w.invoice(w.a);
        const int two = w.invoice(w.a);
        w.s->run(u"update tbl_page_header set tinb = '10861234567' where id = ?"_s, {two});
        w.s->run(u"update tbl_page_header set tinb = '' where id = ?"_s, {none});
        Started run(w);
        run.prog.table()->sortBy(u"id"_s, Qt::DescendingOrder);
        run.prog.select({one, none, two});
        {
            const ExchangeWindowWatch watch;
            run.prog.trigger(u"b_set_taraf_name"_s);
            QCOMPARE(watch.seen, 0); // each inquiry on a session
        }
        QVERIFY2(run.prog.ui->errors.isEmpty(), qPrintable(run.prog.ui->errors.join(u'\n')));
        QCOMPARE(w.requests(u"GET_ECONOMIC_CODE_INFORMATION"_s), 2);
        for (const QJsonObject& line : w.authority.journal().mid(w.journalMark))
            QCOMPARE(line.value(u"base"_s).toString(), u"production"_s);
        QCOMPARE(w.header(one, u"inf_coname"_s), u"مؤدی آزمایشی 14000000001"_s);
        QCOMPARE(w.header(two, u"inf_coname"_s), u"مؤدی آزمایشی 10861234567"_s);
        QCOMPARE(w.header(none, u"inf_coname"_s), u"خریدار"_s);
        QCOMPARE(run.prog.currentId(), two);
        // The list shows the stored names.
        for (int r = 0; r < run.prog.table()->shownRowCount(); ++r) {
            const int id = run.prog.table()->shownValue(r, u"id"_s).toInt();
            QCOMPARE(run.prog.table()->shownValue(r, u"inf_coname"_s).toString(), w.header(id, u"inf_coname"_s));
        }
        run.prog.table()->clearSorting();

        run.prog.w->est_shenase_meli(QString(), QString());
        QCOMPARE(w.requests(u"GET_ECONOMIC_CODE_INFORMATION"_s), 2);
        QVERIFY(!shownWindow<Tfm_sys>());

        // The sending company's national id: the answer is shown to the clerk, on no invoice.
        QTest::mouseClick(run.prog.find<QPushButton>(u"cxButton7"_s), Qt::LeftButton);
        QCOMPARE(w.requests(u"GET_ECONOMIC_CODE_INFORMATION"_s), 3);
        Tfm_sys* answer = shownWindow<Tfm_sys>();
        QVERIFY(answer);
        QCOMPARE(answer->e_val()->text(), u"10101010101"_s);
        QCOMPARE(answer->invoice(), 0);
        QVERIFY(run.prog.ui->errors.isEmpty());
    }

    // The manual send screen opens the exchange window on its send page for the current
    // invoice; the clerk's click there sends it.
    void manualSend()
    {
        const int id = w.invoice(w.b);
        Started run(w);
        run.prog.d->sherkat_id = QString::number(w.b.id);
        run.prog.trigger(u"b_refresh"_s);
        QVERIFY(run.prog.table()->focusKey(id));
        run.prog.trigger(u"dxBarButton15"_s);
        Tfm_sys* sys = shownWindow<Tfm_sys>();
        QVERIFY(sys);
        QCOMPARE(sys->invoice(), id);
        QCOMPARE(sys->findChild<QTabWidget*>(u"pager"_s)->currentWidget()->objectName(), u"page_ersal"_s);
        QCOMPARE(sys->shenase_yekta(), w.b.fiscal);
        QTest::mouseClick(sys->findChild<QPushButton*>(u"sender"_s), Qt::LeftButton);
        QVERIFY2(run.prog.ui->errors.isEmpty(), qPrintable(run.prog.ui->errors.join(u'\n')));
        QCOMPARE(w.status(id), 5);
        QCOMPARE(w.acceptedFiscalIds().value(id), w.b.fiscal);
    }

    // Every session of the program's database ends while the first invoice of a batch is on
    // its way (as in a restart of the server): the batch goes on, and neither this batch's
    // inquiries nor the next pass enqueue the first one again. The first's outcome, held for the
    // next claim, is stored on a new session when the next send meets the lost one and fails.
    void databaseLostDuringBatch()
    {
        const int first = w.invoice(w.a);
        const int second = w.invoice(w.b);
        QVERIFY(w.authority.fault({{u"path"_s, u"normal-enqueue"_s}, {u"delay"_s, 1500}, {u"times"_s, 1}}).isEmpty());
        Started run(w);
        run.listAll();
        run.prog.ui->answers = {true, true};
        // As soon as the first invoice is claimed, while its packet waits for its answer.
        int ended = 0;
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, &poll, [&] {
            if (w.s->count(u"select count(*) from tbl_header_sendes where header_id = ?"_s, {first}) == 0)
                return;
            poll.stop();
            ended = w.endOtherSessions();
        });
        poll.start();
        run.prog.trigger(u"b_ersal"_s);
        QVERIFY(ended >= 1);
        QVERIFY2(run.noticeTexts().filter(u"ارتباط با بانک اطلاعاتی قطع شد"_s).size() == 1,
                 qPrintable(run.noticeTexts().join(u'\n')));
        QVERIFY(w.status(first) == 5 || w.status(first) == 1);
        QCOMPARE(w.s->count(u"select count(*) from tbl_header_sendes where header_id = ? and send_state is null"_s,
                            {first}),
                 1);
        QCOMPARE(w.sends(second), 0);

        // The next pass over the same invoices.
        run.listAll();
        run.prog.trigger(u"b_ersal"_s);
        QVERIFY2(run.prog.ui->errors.isEmpty(), qPrintable(run.prog.ui->errors.join(u'\n')));
        for (const int id : {first, second}) {
            const QString taxId = w.header(id, u"tax_id"_s);
            int accepted = 0;
            for (const QJsonObject& line : w.authority.journal().mid(w.journalMark))
                if (!line.value(u"referenceNumber"_s).toString().isEmpty() &&
                    line.value(u"document"_s).toString().contains(taxId))
                    ++accepted;
            QCOMPARE(accepted, 1);
            QCOMPARE(w.status(id), 1);
            QCOMPARE(w.sends(id), 1);
        }
    }

    // A batch stores each accepted send with the next invoice's claim. When the next send
    // ends before its claim is stored, the accepted one is stored on its own: it stays
    // accepted, recorded once and is never enqueued again.
    void heldOutcomeStoredWhenTheNextSendFails_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("statusAfter");
        QTest::newRow("no document") << u"document"_s << u"خطا در نرمال سازی json"_s << 0;
        QTest::newRow("refused at the claim check") << u"enqueued"_s << u"در صف سامانه است"_s << 5;
        QTest::newRow("ids refused with the claim") << u"ids"_s << u"شناسه ها پذیرفته نشد"_s << 0;
        QTest::newRow("database lost before the claim") << u"database"_s << u"ارتباط با بانک اطلاعاتی قطع شد"_s << 0;
    }
    void heldOutcomeStoredWhenTheNextSendFails()
    {
        QFETCH(QString, failure);
        QFETCH(QString, shown);
        QFETCH(int, statusAfter);
        const int first = w.invoice(w.a);
        // The second is company B's: its send fetches B's key and token first, with no claim yet.
        const int second = w.invoice(w.b, failure == u"enqueued"_s ? 5 : 0);
        const int third = w.invoice(w.a);
        if (failure == u"document"_s)
            w.s->run(u"update tbl_page_header set ins_id = 5 where id = ?"_s, {second});
        if (failure == u"ids"_s) {
            w.s->run(u"create function dbo.t_refuse_ids() returns trigger language plpgsql as "
                     u"$$ begin raise exception 'شناسه ها پذیرفته نشد'; end $$"_s);
            w.s->run(u"create trigger t_refuse_ids before update of u_id on dbo.tbl_page_header for each row "
                     u"when (new.id = %1) execute function dbo.t_refuse_ids()"_s.arg(second));
        }
        Started run(w);
        run.listAll();
        run.prog.ui->answers = {true};
        // Every session of the database ended while B's key is fetched, after the first
        // invoice's answer and before the second's claim.
        int ended = 0;
        QTimer poll;
        poll.setInterval(0);
        if (failure == u"database"_s)
            connect(&poll, &QTimer::timeout, &poll, [&] {
                if (w.authority.endpoints().mid(w.journalMark).count(u"GET_SERVER_INFORMATION"_s) < 2)
                    return;
                poll.stop();
                ended = w.endOtherSessions();
            });
        poll.start();
        run.prog.trigger(u"b_ersal"_s);
        poll.stop();
        if (failure == u"ids"_s) {
            w.s->run(u"drop trigger t_refuse_ids on dbo.tbl_page_header"_s);
            w.s->run(u"drop function dbo.t_refuse_ids()"_s);
        }
        if (failure == u"database"_s)
            QVERIFY(ended >= 1);
        QVERIFY2(run.prog.ui->errors.isEmpty(), qPrintable(run.prog.ui->errors.join(u'\n')));
        QVERIFY2(run.noticeTexts().filter(kServerError).filter(shown).size() == 1,
                 qPrintable(run.noticeTexts().join(u'\n')));
        QCOMPARE(w.status(second), statusAfter);
        QCOMPARE(w.sends(second), 0);
        for (const int id : {first, third}) {
            QCOMPARE(w.status(id), 1);
            QCOMPARE(w.sends(id), 1);
            QCOMPARE(w.s->count(u"select count(*) from tbl_header_sendes where header_id = ? and send_state is null "
                                u"and ref_id is not null"_s,
                                {id}),
                     1);
            QCOMPARE(w.acceptedFiscalIds().value(id), w.a.fiscal);
        }
        QCOMPARE(w.requests(u"normal-enqueue"_s), 2);
    }

    // The manual send screen sends the invoice it was opened for, with that invoice's company,
    // even after the list moved to another company's invoice.
    void manualSendAfterTheListMoved()
    {
        const int id = w.invoice(w.b);
        const int other = w.invoice(w.a);
        Started run(w);
        run.listAll();
        QVERIFY(run.prog.table()->focusKey(id));
        run.prog.trigger(u"dxBarButton15"_s);
        Tfm_sys* sys = shownWindow<Tfm_sys>();
        QVERIFY(sys);
        QVERIFY(run.prog.table()->focusKey(other));
        QCOMPARE(run.prog.d->tbl_sherkat->field(u"id"_s).asInteger(), w.a.id);
        QTest::mouseClick(sys->findChild<QPushButton*>(u"sender"_s), Qt::LeftButton);
        QVERIFY2(run.prog.ui->errors.isEmpty(), qPrintable(run.prog.ui->errors.join(u'\n')));
        QCOMPARE(w.status(id), 5);
        QCOMPARE(w.status(other), 0);
        QCOMPARE(w.sends(other), 0);
        QCOMPARE(w.acceptedFiscalIds().value(id), w.b.fiscal);
    }
};

TAVRIX_TEST_MAIN(TestFmMainBatches)
#include "test_fm_main_batches.moc"
