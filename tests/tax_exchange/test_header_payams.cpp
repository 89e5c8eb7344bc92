// The send-records window against the substitute authority: inquiries per send record, the
// status decision, the work-folder command and the deletion of the send records.
#include "foundation/data_grid.h"
#include "foundation/dataset_model.h"
#include "foundation/main_window_link.h"
#include "tax_exchange/send_records.h"
#include "tax_exchange/u_header_payams.h"
#include "tax_exchange/u_sys.h"
#include "tests/tax_exchange/send_fixture.h"

#include <QApplication>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {
// Stands for the main window's developer-key field.
class KeyField final : public MainWindowLink {
public:
    QString text;
    QString developerKeyText() const override { return text; }
    void setCounterCaption(const QString&, const QString&) override {}
    QProgressBar* progressBar() override { return nullptr; }
};
} // namespace

class TestHeaderPayams : public QObject {
    Q_OBJECT
    SendFixture f;
    KeyField key;

    int requests(const QString& endpoint) const { return int(f.authority.endpoints().count(endpoint)); }

private slots:
    void initTestCase()
    {
        const QString err = f.start(u"payams"_s);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        main_window_link = &key;
    }
    void cleanupTestCase()
    {
        main_window_link = nullptr;
        f.stop();
    }
    void init()
    {
        f.db.ui->clear();
        key.text.clear();
    }

    void inquiriesOfEverySendRecord()
    {
        const int id = f.sentInvoice(2);
        QCOMPARE(f.d->tbl_header_sendes->recordCount(), 2);
        Tfm_header_payams w;
        const int byRef = requests(u"INQUIRY_BY_REFERENCE_NUMBER"_s), byUid = requests(u"INQUIRY_BY_UID"_s);
        w.b_est_refnClick();
        QCOMPARE(requests(u"INQUIRY_BY_REFERENCE_NUMBER"_s), byRef + 2);
        w.b_est_uidClick();
        QCOMPARE(requests(u"INQUIRY_BY_UID"_s), byUid + 2);
        QVERIFY2(f.db.ui->notices.isEmpty() || !f.db.ui->lastNotice().startsWith(u"خطای سرور"_s),
                 qPrintable(f.db.ui->lastNotice()));
        QCOMPARE(fm_sys, nullptr); // each walk frees its exchange window
        w.b_set_statusClick();
        QCOMPARE(f.header(id, u"status_id"_s), u"1"_s);
        QCOMPARE(f.d->tbl_header_sendes->field(u"status"_s).asString(), u"تایید شده"_s);
    }

    void recordsWithoutReferenceAreSkippedAndFailuresReported()
    {
        const int id = f.sentInvoice(3);
        f.p->execsql(u"update tbl_header_sendes set ref_id = '' where id = (select min(id) from tbl_header_sendes "
                     "where header_id = ?)"_s,
                     {id});
        f.loadSends(id);
        // A read time-out is a failure of the request (an error answer would be shown as such).
        f.p->execsql(u"update tbl_sherkat set read_timer = 1 where id = ?"_s, {f.companyId});
        f.focus(id);
        // clang-format off
        f.authority.fault({{u"cmd"_s, u"fault"_s}, {u"path"_s, u"INQUIRY_BY_REFERENCE_NUMBER"_s},
                           {u"delay"_s, 2500}, {u"times"_s, 1}});
        // clang-format on
        Tfm_header_payams w;
        const int before = requests(u"INQUIRY_BY_REFERENCE_NUMBER"_s);
        w.b_est_refnClick();
        // The first record has no reference number; the second fails and is reported; the third
        // is still inquired. (The substitute writes the delayed request once it has answered.)
        QTRY_COMPARE_WITH_TIMEOUT(requests(u"INQUIRY_BY_REFERENCE_NUMBER"_s), before + 2, 5000);
        bool reported = false;
        for (const auto& n : f.db.ui->notices)
            reported = reported || n.msg.startsWith(u"خطای سرور ،، لطفا بعدا تلاش کنید\r"_s);
        QVERIFY(reported);
        f.authority.clearFaults();
        f.p->execsql(u"update tbl_sherkat set read_timer = 5 where id = ?"_s, {f.companyId});
    }

    // The service alone, over its own dataset: it inquires and decides the status of its
    // invoice with no window made, and the send records a window shows stay as they were.
    void serviceWithoutWindow()
    {
        const int shown = f.sentInvoice(1);
        const int id = f.sentInvoice(2);
        f.loadSends(shown);
        const int byRef = requests(u"INQUIRY_BY_REFERENCE_NUMBER"_s), byUid = requests(u"INQUIRY_BY_UID"_s);
        int windows = 0;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&windows] {
            for (QWidget* t : QApplication::topLevelWidgets())
                windows += qobject_cast<Tfm_header_payams*>(t) || qobject_cast<Tfm_sys*>(t) ? 1 : 0;
        });
        watch.start(0);
        {
            SendRecords records;
            records.load(id);
            QCOMPARE(records.sends()->recordCount(), 2);
            records.inquireEach(SendRecords::By::ReferenceNumber);
            records.inquireEach(SendRecords::By::UniqueId);
            records.decideStatus();
            QCOMPARE(records.sends()->field(u"status_id"_s).asInteger(), 1);
        }
        watch.stop();
        QCOMPARE(requests(u"INQUIRY_BY_REFERENCE_NUMBER"_s), byRef + 2);
        QCOMPARE(requests(u"INQUIRY_BY_UID"_s), byUid + 2);
        QCOMPARE(f.header(id, u"status_id"_s), u"1"_s);
        QCOMPARE(windows, 0);
        QCOMPARE(f.d->tbl_header_sendes->recordCount(), 1);
        QVERIFY(f.d->tbl_header_sendes->locate(u"header_id"_s, shown));
    }

    void noSendRecordsNoExchange()
    {
        const int id = f.addInvoice(1);
        f.focus(id);
        f.loadSends(id);
        Tfm_header_payams w;
        const int before = int(f.authority.endpoints().size());
        w.b_est_refnClick();
        w.b_est_uidClick();
        QCOMPARE(int(f.authority.endpoints().size()), before);
    }

    void messagesFollowTheSelectedSendOnlyWhenShown()
    {
        const int id = f.sentInvoice(1);
        // clang-format off
        f.authority.command({{u"cmd"_s, u"outcome"_s}, {u"status"_s, u"FAILED"_s},
                             {u"error"_s, QJsonArray{QJsonObject{{u"code"_s, u"E1"_s}, {u"message"_s, u"خطای نمونه"_s},
                                                                  {u"errorType"_s, u"ERROR"_s}}}}});
        // clang-format on
        const int failed = f.sentInvoice(1);
        Q_UNUSED(id);
        Tfm_header_payams w;
        w.b_est_uidClick();
        QVERIFY(!w.tbl_ersal_payams->active()); // hidden: nothing loaded
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.tbl_ersal_payams->recordCount(), 0);
        f.loadSends(failed);
        f.d->tbl_header_sendes->first();
        w.cxGridDBTableView1CanSelectRecord();
        QVERIFY(w.tbl_ersal_payams->recordCount() >= 1);
        QVERIFY(w.tbl_ersal_payams->locate(u"val"_s, u"خطای نمونه"_s));
        f.authority.command({{u"cmd"_s, u"outcome"_s}, {u"status"_s, u"SUCCESS"_s}});
        w.close();
    }

    // A hidden window reloads only the messages of the send record at hand, not every message
    // of every invoice.
    void hiddenWindowReloadsOnlyTheMessagesOfTheSendAtHand()
    {
        const int other = f.sentInvoice(1);
        const int id = f.sentInvoice(1);
        for (const int invoice : {other, id})
            f.p->execsql(u"insert into tbl_ersal_payams (ersal_id, param, val, header_id) select s.id, 'خطا E' || g, "
                         u"'پیام', s.header_id from tbl_header_sendes s, generate_series(1, 2) g where s.header_id = ?"_s,
                         {invoice});
        Tfm_header_payams w;
        w.b_set_statusClick();
        Dataset* messages = w.tbl_ersal_payams;
        QCOMPARE(messages->recordCount(), 2);
        const QVariant send = f.d->tbl_header_sendes->field(u"id"_s).value();
        for (int r = 0; r < messages->recordCount(); ++r)
            QCOMPARE(messages->valueAt(r, messages->fieldIndex(u"ersal_id"_s)).toLongLong(), send.toLongLong());
    }

    void workFolder()
    {
        const int id = f.addInvoice(1);
        f.p->execsql(u"update tbl_page_header set tax_id = 'A1B2C304D6E7F8000001' where id = ?"_s, {id});
        f.focus(id);
        f.loadSends(id);
        Tfm_header_payams w;
        f.db.ui->answers = {false};
        QVERIFY_THROWS_EXCEPTION(SilentAbort, w.dxBarButton1Click());
        QCOMPARE(f.db.ui->questions.last(), u"آیا این شناسه مالیاتی درکاپوشه  موجود است ؟\rA1B2C304D6E7F8000001"_s);
        QCOMPARE(f.header(id, u"status_id"_s), u"0"_s);
        f.db.ui->answers = {true};
        w.dxBarButton1Click();
        QCOMPARE(f.header(id, u"status_id"_s), u"1"_s);
        QCOMPARE(f.d->tbl_page_header->field(u"u_id"_s).asString(), u"A1B2C304D6E7F8000001"_s);
        // Without a tax id the command stops at the required field.
        const int bare = f.addInvoice(1);
        f.focus(bare);
        Tfm_header_payams forBare;
        QVERIFY_THROWS_EXCEPTION(SilentAbort, forBare.dxBarButton1Click());
        QVERIFY(f.db.ui->lastNotice().contains(u"tax_id"_s));
    }

    // A window freed while its tax id field holds the focus and a typed text goes without
    // saving it and without touching its freed form.
    void freedWithTheTaxIdFocused()
    {
        const int id = f.addInvoice(1);
        f.focus(id);
        auto* w = new Tfm_header_payams;
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        auto* e = w->findChild<QLineEdit*>(u"e_tax_id"_s);
        QVERIFY(e);
        w->activateWindow();
        e->setFocus();
        QTRY_VERIFY(e->hasFocus());
        QTest::keyClicks(e, u"X1"_s);
        delete w;
        QCOMPARE(f.header(id, u"tax_id"_s), QString());
    }

    void deletion()
    {
        // An accepted invoice is locked: the guard stops before any question.
        const int locked = f.sentInvoice(1);
        f.p->execsql(u"update tbl_page_header set status_id = 1 where id = ?"_s, {locked});
        f.d->tbl_page_header->refreshRecord();
        Tfm_header_payams w;
        f.db.ui->clear();
        QVERIFY_THROWS_EXCEPTION(SilentAbort, w.b_del_eraslsClick());
        QVERIFY(f.db.ui->questions.isEmpty());
        QCOMPARE(f.sends(locked), 1);

        // Without the developer key: no serial question, the serial stays.
        const int open = f.sentInvoice(1);
        const QString inno = f.header(open, u"inno"_s);
        QVERIFY(!inno.isEmpty());
        f.p->execsql(u"update tbl_page_header set status_id = 3 where id = ?"_s, {open});
        f.d->tbl_page_header->refreshRecord();
        Tfm_header_payams forOpen;
        f.db.ui->clear();
        f.db.ui->answers = {true};
        forOpen.b_del_eraslsClick();
        QCOMPARE(f.db.ui->questions,
                 QStringList{u"آیا ارسال ها حذف شوند ؟\r ابنکار تمام رفرنس ها را حذف و در صورت ارسال مجدد ممکن است "
                             u"دوباره در سرور جایگذاری گردد "_s});
        QCOMPARE(f.sends(open), 0);
        QCOMPARE(f.header(open, u"inno"_s), inno);
        QCOMPARE(f.db.ui->lastNotice(), u"انجام شد"_s);
        QCOMPARE(f.d->tbl_header_sendes->recordCount(), 0);

        // With the developer key, even on the locked invoice: asked, and Yes clears the serial.
        f.focus(locked);
        f.loadSends(locked);
        key.text = f.p->settings.devKey;
        f.db.ui->clear();
        f.db.ui->answers = {true, true};
        w.b_del_eraslsClick();
        QCOMPARE(f.db.ui->questions.first(), u"آیا سریال مالیاتی پاگ شود ؟"_s);
        QCOMPARE(f.sends(locked), 0);
        QCOMPARE(f.header(locked, u"inno"_s), QString());
    }

    // The window acts on the invoice whose records it shows, wherever the list has moved: its
    // delete on an accepted invoice is refused although the list stands on an editable one,
    // and its grid takes no edits.
    void actsOnItsOwnInvoice()
    {
        const int accepted = f.sentInvoice(1);
        f.p->execsql(u"update tbl_page_header set status_id = 1 where id = ?"_s, {accepted});
        f.d->tbl_page_header->refreshRecord();
        Tfm_header_payams w;
        QCOMPARE(w.invoiceId(), accepted);
        const QAbstractItemModel* grid = w.sendGrid()->model();
        QVERIFY(grid->rowCount() > 0);
        for (int c = 0; c < grid->columnCount(); ++c)
            QVERIFY(!(grid->flags(grid->index(0, c)) & Qt::ItemIsEditable));

        const int editable = f.sentInvoice(1);
        f.p->execsql(u"update tbl_page_header set status_id = 3 where id = ?"_s, {editable});
        f.focus(editable);
        f.db.ui->clear();
        f.db.ui->answers = {true, true};
        QVERIFY_THROWS_EXCEPTION(SilentAbort, w.b_del_eraslsClick());
        QCOMPARE(f.db.ui->lastNotice(), u"این برگه قابلیت حذف و ویرایش ندارد"_s);
        QVERIFY(f.db.ui->questions.isEmpty());
        QCOMPARE(f.sends(accepted), 1);
        QCOMPARE(f.header(accepted, u"status_id"_s), u"1"_s);
        QCOMPARE(f.sends(editable), 1);
        QCOMPARE(f.header(editable, u"status_id"_s), u"3"_s);

        // Its status command and its inquiries are about its own invoice too.
        const int uid = requests(u"INQUIRY_BY_UID"_s);
        w.b_est_uidClick();
        QCOMPARE(requests(u"INQUIRY_BY_UID"_s), uid + 1);
        const QJsonObject asked = f.authority.journal().last();
        QVERIFY(asked.value(u"body"_s).toString().contains(f.value(
            u"select u_id as str from tbl_header_sendes where header_id = ?"_s, {accepted})));
        QVERIFY(f.d->tbl_header_sendes->locate(u"header_id"_s, accepted));
    }

    // A send record removed before its inquiry names no invoice: the inquiry goes with the
    // mode and company of the window's own invoice, read when it is made.
    void recordGoneInquiredAsItsInvoice()
    {
        const int id = f.sentInvoice(1);
        f.p->execsql(u"update tbl_page_header set sand_box = true where id = ?"_s, {id});
        f.p->execsql(u"delete from tbl_ersal_payams where header_id = ? or ersal_id in "
                     u"(select s.id from tbl_header_sendes s where s.header_id = ?)"_s,
                     {id, id});
        f.p->execsql(u"delete from tbl_header_sendes where header_id = ?"_s, {id});
        Tfm_header_payams w;
        const int uid = requests(u"INQUIRY_BY_UID"_s);
        w.b_est_uidClick();
        QCOMPARE(requests(u"INQUIRY_BY_UID"_s), uid + 1);
        const QJsonObject asked = f.authority.journal().last();
        QCOMPARE(asked.value(u"endpoint"_s).toString(), u"INQUIRY_BY_UID"_s);
        QCOMPARE(asked.value(u"base"_s).toString(), u"sandbox"_s);
        QCOMPARE(asked.value(u"fiscalId"_s).toString(), SendFixture::kSandboxFiscal);
    }
};

TAVRIX_TEST_MAIN(TestHeaderPayams)
#include "test_header_payams.moc"
