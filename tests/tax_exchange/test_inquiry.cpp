// The inquiries of the exchange window, end to end: by reference number and by unique id of
// sent invoices, with and without a send record, and the national-id inquiry, against the
// substitute authority over TLS, with the answers stored by the database's procedures.
#include "tests/tax_exchange/send_fixture.h"

#include "tax_exchange/core/json_value.h"

#include <QApplication>
#include <QFrame>
#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

using namespace Qt::StringLiterals;
using exchange::JsonValue;

namespace {

// The exact notice the reference-number and national-id inquiries give when the value field is
// empty; emptyValues compares the whole text, trailing blank included.
const QString kNoValue = u"مقدار مشخص نشده است "_s;

// What sendOne gathers about one sent invoice: the invoice id, the id of its newest send record as
// text, and the reference number and unique id read back from the invoice header after the send.
struct Sent {
    int id = 0;
    QString sendId, ref, uid;
};

} // namespace

// Every slot works through the one fixture f, which holds the database, the substitute authority
// and the authority's journal of requests; invoices, companies and cached tokens pile up from test
// to test, and init only resets the recorded notices and the faults.
class TestInquiry : public QObject {
    Q_OBJECT
    SendFixture f;

    // Adds a one-line invoice, focuses it and sends it through a fresh exchange window, which is
    // freed on return. The send id is max(id) over that invoice's records, so the newest send is
    // taken.
    Sent sendOne()
    {
        Sent s;
        s.id = f.addInvoice(1);
        f.focus(s.id);
        auto w = f.window();
        w->senderClick();
        s.sendId = f.value(u"select max(id)::text as str from tbl_header_sendes where header_id=?"_s, {s.id});
        s.ref = f.header(s.id, u"ref_id"_s);
        s.uid = f.header(s.id, u"u_id"_s);
        return s;
    }
    // Joins every message of a send as param=val, separated by " | " in id order. Two messages
    // give "A=x | B=y". With none, the caller expects an empty string, which is what the accepted
    // and pending rows compare against.
    QString payams(const QString& sendId)
    {
        return f.value(u"select string_agg(param || '=' || val, ' | ' order by id) as str from tbl_ersal_payams "
                       u"where ersal_id=?"_s,
                       {sendId.toInt()});
    }
    // Gives the status as text so it compares directly with the data column values such as "3" or
    // "5".
    QString statusOfSend(const QString& sendId)
    {
        return f.value(u"select status_id::text as str from tbl_header_sendes where id=?"_s, {sendId.toInt()});
    }
    // Opens an exchange window with the value typed in and the send record it should store into.
    // An empty ersal converts to 0 through toLongLong, and the tests read a pendingSend of 0 as no
    // send record.
    std::unique_ptr<Tfm_sys> window(const QString& value, const QString& ersal = {})
    {
        auto w = f.window();
        w->e_val()->setText(value);
        w->setPendingSend(ersal.toLongLong());
        return w;
    }
    // The journal keeps the request body as a string, so it is parsed again here; a body that is
    // not a JSON object yields an empty object and the lookups on it come back empty.
    QJsonObject lastRequestBody() const
    {
        return QJsonDocument::fromJson(f.authority.journal().last().value(u"body"_s).toString().toUtf8()).object();
    }
    static QString resultRow(Tfm_sys& w, const QString& param)
    {
        return w.session().jas_nat->active() && w.session().jas_nat->locate(u"side_param"_s, param)
                   ? w.session().jas_nat->field(u"side_val"_s).asString()
                   : u"<none>"_s;
    }
    // The tests expect an inquiry to bring page p_nat of the page_ref tab widget to the front.
    static QString currentLowerPage(Tfm_sys& w)
    {
        return w.findChild<QTabWidget*>(u"page_ref"_s)->currentWidget()->objectName();
    }

private slots:
    void initTestCase()
    {
        // A non-empty text is the reason the fixture could not start, and then every test is left
        // unrun.
        const QString err = f.start(u"inquiry"_s);
        QVERIFY2(err.isEmpty(), qPrintable(err));
    }
    void cleanupTestCase() { f.stop(); }
    void init()
    {
        f.db.ui->clear();
        // A non-empty text means the authority refused the command. Faults with uses left over
        // from an earlier row are dropped so they cannot hit the next one.
        QVERIFY(f.authority.clearFaults().isEmpty());
    }

    // With a send record the answer is stored on it (messages, send status, invoice status by
    // sp_set_status) and ersal_id is consumed; the next click shows the answer's rows instead.
    void inquiriesOfASend_data()
    {
        // byUid picks both the button and the value typed; outcome is what the authority answers;
        // sendStatus is expected on the send record and on the invoice; messages is what payams
        // should read afterwards.
        QTest::addColumn<bool>("byUid");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("sendStatus");
        QTest::addColumn<QString>("messages");
        // FAILED maps to 3, SUCCESS to 1 and PENDING to 6. Only the rejected row carries messages,
        // the error first and then the warning, matching the id order payams uses.
        QTest::newRow("reference number, rejected") << false << u"FAILED"_s << u"3"_s
                                                    << u"خطا E1=شماره 'اقتصادی' نادرست است | هشدار W1=مبلغ گرد شد"_s;
        QTest::newRow("unique id, accepted") << true << u"SUCCESS"_s << u"1"_s << QString();
        QTest::newRow("reference number, pending") << false << u"PENDING"_s << u"6"_s << QString();
    }
    void inquiriesOfASend()
    {
        QFETCH(bool, byUid);
        QFETCH(QString, outcome);
        QFETCH(QString, sendStatus);
        QFETCH(QString, messages);
        const Sent s = sendOne();
        // The outcome is keyed by this send's reference number, so the unique-id row also gets it,
        // through the same send.
        QJsonObject set{{u"cmd"_s, u"set_outcome"_s}, {u"referenceNumber"_s, s.ref}, {u"status"_s, outcome}};
        if (!messages.isEmpty()) {
            set.insert(u"error"_s, QJsonArray{QJsonObject{{u"code"_s, u"E1"_s},
                                                          {u"message"_s, u"شماره 'اقتصادی' نادرست است"_s},
                                                          {u"errorType"_s, u"ERROR"_s}}});
            // clang-format off
            set.insert(u"warning"_s, QJsonArray{QJsonObject{{u"code"_s, u"W1"_s}, {u"message"_s, u"مبلغ گرد شد"_s},
                                                            {u"errorType"_s, u"WARNING"_s}}});
            // clang-format on
        }
        QVERIFY(f.authority.command(set).isEmpty());

        // Passing the send id makes the first click store the answer rather than show it.
        auto w = window(byUid ? s.uid : s.ref, s.sendId);
        const auto click = [&] {
            QTest::mouseClick(w->findChild<QPushButton*>(byUid ? u"est_uid"_s : u"est_ref"_s), Qt::LeftButton);
        };
        click();
        QVERIFY2(f.db.ui->errors.isEmpty(), qPrintable(f.db.ui->errors.join(u'\n')));
        QCOMPARE(f.authority.endpoints().last(), byUid ? u"INQUIRY_BY_UID"_s : u"INQUIRY_BY_REFERENCE_NUMBER"_s);
        QCOMPARE(f.authority.journal().last().value(u"status"_s).toInt(), 200);
        // A zero here shows the send record was used up by this answer.
        QCOMPARE(w->pendingSend(), 0);
        QCOMPARE(statusOfSend(s.sendId), sendStatus);
        QCOMPARE(f.header(s.id, u"status_id"_s), sendStatus);
        QCOMPARE(payams(s.sendId), messages);
        // On a stored answer the result grid is either never opened or left empty.
        QVERIFY(!w->session().jas_nat->active() || w->session().jas_nat->isEmpty());
        QCOMPARE(currentLowerPage(*w), u"p_nat"_s);

        // Again without a send record: the rows are shown, nothing more is stored.
        f.p->execsql(u"update tbl_header_sendes set status_id=5 where id=?"_s, {s.sendId.toInt()});
        // pendingSend is now 0, so this click only shows rows. The send status was set to 5
        // beforehand, and it stays 5, which proves nothing was stored.
        click();
        QCOMPARE(resultRow(*w, u"referenceNumber"_s), s.ref);
        QCOMPARE(resultRow(*w, u"uid"_s), s.uid);
        QCOMPARE(resultRow(*w, u"status"_s), outcome);
        QCOMPARE(statusOfSend(s.sendId), u"5"_s);
    }

    // The result grid shows each value twice, as a short cell and as the whole text, which a
    // double click opens in a pop-up.
    void resultGridShowsValueTwice()
    {
        const Sent s = sendOne();
        QVERIFY(f.authority
                    .command({{u"cmd"_s, u"set_outcome"_s}, {u"referenceNumber"_s, s.ref}, {u"status"_s, u"PENDING"_s}})
                    .isEmpty());
        // No send record is given, so the answer goes to the result grid.
        auto w = window(s.ref);
        // The window is shown because the later double click needs a visible, exposed viewport.
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QTest::mouseClick(w->findChild<QPushButton*>(u"est_ref"_s), Qt::LeftButton);
        QCOMPARE(resultRow(*w, u"referenceNumber"_s), s.ref);

        auto* grid = w->findChild<QTableView*>(u"grid_nat"_s);
        const QAbstractItemModel* m = grid->model();
        QStringList captions;
        for (int c = 0; c < m->columnCount(); ++c)
            captions << m->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(captions, (QStringList{u"سطح"_s, u"پارامتر"_s, u"مقدار خلاصه"_s, u"مقدار کامل"_s}));
        int row = -1;
        // Stops at the first row whose parameter column reads referenceNumber; row stays -1 when
        // there is none.
        for (int r = 0; r < m->rowCount() && row < 0; ++r)
            if (m->index(r, 1).data().toString() == u"referenceNumber"_s)
                row = r;
        QVERIFY(row >= 0);
        QCOMPARE(m->index(row, 2).data().toString(), s.ref);
        const QModelIndex full = m->index(row, 3);
        QCOMPARE(full.data().toString(), s.ref);
        // The full-value column takes no edits, so a double click opens the pop-up and not a cell
        // editor.
        QVERIFY(!(full.flags() & Qt::ItemIsEditable));

        grid->scrollTo(full);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(full).center());
        QFrame* popup = nullptr;
        // The pop-up can appear only after events are processed, so this is retried. The
        // assignment inside keeps the found frame for the checks that follow.
        QTRY_VERIFY((popup = w->findChild<QFrame*>(u"full_value_popup"_s)) && popup->isVisible());
        QCOMPARE(popup->findChild<QPlainTextEdit*>(u"full_value"_s)->toPlainText(), s.ref);
        popup->close();
    }

    // An inquiry of a send record is signed with the fiscal id of that invoice's company, not
    // of the row the company dataset shows.
    void inquiryOfASendUsesItsInvoicesCompany()
    {
        const Sent s = sendOne();
        // The fixture's key is trusted under a second fiscal id as well, so a signature by either
        // company would verify. Only the fiscal id in the request shows which company signed.
        f.authority.trust(u"Z5X6C7"_s, f.keys.publicPem);
        const int other = f.addCompany(u"Z5X6C7"_s, Tdm::protectKey(QString::fromUtf8(f.keys.privatePem.view())),
                                       QString(), QString());
        // Reloads the company dataset and moves it onto the other company; a window that read the
        // current company row would then sign as Z5X6C7.
        f.p->activedataset(f.d->tbl_sherkat, QString());
        QVERIFY(f.d->tbl_sherkat->locate(u"id"_s, other));
        auto w = window(s.uid, s.sendId);
        QTest::mouseClick(w->findChild<QPushButton*>(u"est_uid"_s), Qt::LeftButton);
        QVERIFY2(f.db.ui->errors.isEmpty(), qPrintable(f.db.ui->errors.join(u'\n')));
        QCOMPARE(f.authority.journal().last().value(u"fiscalId"_s).toString(), SendFixture::kFiscal);
        QCOMPARE(w->shenase_yekta(), SendFixture::kFiscal);
        QCOMPARE(w->pendingSend(), 0);
        QCOMPARE(statusOfSend(s.sendId), u"1"_s);
    }

    // A FAILED answer that comes after SUCCESS for the same send is kept as a message; the
    // send and the invoice stay accepted.
    void acceptedIsNeverLowered()
    {
        const Sent s = sendOne();
        auto w = window(s.ref, s.sendId);
        // No outcome has been set for this reference number, and the check below shows the send
        // comes out accepted (1).
        w->est_refClick();
        QCOMPARE(statusOfSend(s.sendId), u"1"_s);
        // clang-format off
        QVERIFY(f.authority
                    .command({{u"cmd"_s, u"set_outcome"_s}, {u"referenceNumber"_s, s.ref}, {u"status"_s, u"FAILED"_s},
                              {u"error"_s, QJsonArray{QJsonObject{{u"code"_s, u"E9"_s}, {u"message"_s, u"دیر رسید"_s},
                                                                  {u"errorType"_s, u"ERROR"_s}}}}})
                    .isEmpty());
        // clang-format on
        w->e_val()->setText(s.uid);
        // The first inquiry used up the send record, so it is set again for the FAILED answer to
        // be stored.
        w->setPendingSend(s.sendId.toLongLong());
        QTest::mouseClick(w->findChild<QPushButton*>(u"est_uid"_s), Qt::LeftButton);
        QVERIFY2(f.db.ui->errors.isEmpty(), qPrintable(f.db.ui->errors.join(u'\n')));
        QCOMPARE(statusOfSend(s.sendId), u"1"_s);
        QCOMPARE(f.header(s.id, u"status_id"_s), u"1"_s);
        // The FAILED status and its message are stored as messages of the send, while the send and
        // invoice statuses stay at 1.
        QVERIFY2(payams(s.sendId).contains(u"وضعیت=FAILED"_s) && payams(s.sendId).contains(u"دیر رسید"_s),
                 qPrintable(payams(s.sendId)));
    }

    // An error answer replaces Memo_error, is shown, stores nothing and keeps ersal_id.
    void errorAnswerKeepsSendRecord()
    {
        const Sent s = sendOne();
        // clang-format off
        QVERIFY(f.authority
                    .fault({{u"path"_s, u"INQUIRY_BY_REFERENCE_NUMBER"_s}, {u"status"_s, 503}, {u"times"_s, 1},
                            {u"body"_s, u"{\"message\":\"سامانه در حال به روز رسانی است\"}"_s}})
                    .isEmpty());
        // clang-format on
        auto w = window(s.ref, s.sendId);
        // Seeds the error log with a marker so the checks below can show that the error answer
        // replaced it.
        w->session().setLog(ExchangeSession::Log::Memo_error, u"earlier"_s);
        // An empty result means the command ran to its end without aborting; the token-failure
        // rows expect "abort".
        QCOMPARE(runCommand([&] { w->est_refClick(); }), QString());
        const QString shown = w->session().log(ExchangeSession::Log::Memo_error);
        QVERIFY(shown.contains(u"سامانه در حال به روز رسانی است"_s));
        QVERIFY(!shown.contains(u"earlier"_s));
        QCOMPARE(f.db.ui->notices.last().header, u"توجه"_s);
        QVERIFY(f.db.ui->lastNotice().contains(u"سامانه در حال به روز رسانی است"_s));
        // The send record is kept, so a later successful inquiry can still store its answer.
        QCOMPARE(w->pendingSend(), s.sendId.toLongLong());
        // 5 is the status the send already had after sending, left unchanged by the error answer.
        QCOMPARE(statusOfSend(s.sendId), u"5"_s);
        QCOMPARE(f.header(s.id, u"status_id"_s), u"5"_s);
    }

    // Every error answer of the authority reads as a Persian sentence: what failed, the invoice
    // it is about where there is one, and each message with its code; the answer as it came,
    // JSON and all, is in the error log.
    void errorAnswersReadAsSentences_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        // "ref" (with the send record) or "uid", "fiscal", "national" (of the invoice) or "national id"
        QTest::addColumn<QString>("click");
        // Emptying the token cache makes the next command fetch a key and a token, so faults on
        // GET_TOKEN or GET_SERVER_INFORMATION can take effect.
        QTest::addColumn<bool>("newToken"); // the cache emptied first, so the key and token are asked for
        QTest::addColumn<QString>("shown"); // %1 the value asked about, %2 the invoice's label
        // The error log keeps the answer formatted, a body that is no JSON as the parser's message.
        QTest::addColumn<QString>("logged");
        // clang-format off
        QTest::newRow("token refused")
            << u"GET_TOKEN"_s << 401 << u"{\"timestamp\": 1, \"check\": \"token\", \"message\": \"امضا نامعتبر است\"}"_s
            << u"ref"_s << true << u"خطا در گرفتن توکن\rپیام سامانه: امضا نامعتبر است (کد: token)"_s
            << u"\"message\": \"امضا نامعتبر است\""_s;
        // These rows fail while the token is being fetched, so the command aborts and nothing
        // shows which invoice was meant.
        QTest::newRow("server information error")
            << u"GET_SERVER_INFORMATION"_s << 503 << u"{\"error\": \"سرویس در دسترس نیست\", \"code\": 503}"_s
            << u"ref"_s << true << u"خطا در گرفتن اطلاعات سرور\rپیام سامانه: سرویس در دسترس نیست (کد: 503)"_s
            << u"\"error\": \"سرویس در دسترس نیست\""_s;
        // With a body that is not JSON, the notice gives the status line and the raw body, and the
        // log holds the parser's message, which contains "error:".
        QTest::newRow("server information error without JSON")
            << u"GET_SERVER_INFORMATION"_s << 502 << u"<html>Bad gateway</html>"_s
            << u"ref"_s << true << u"خطا در گرفتن اطلاعات سرور\rپاسخ سامانه: HTTP/1.1 502 Bad Gateway\r<html>Bad gateway</html>"_s
            << u"error:"_s;
        // Goes through b_est_tokenClick with no token cleared, so only the fiscal-information
        // request fails.
        QTest::newRow("fiscal information error")
            << u"GET_FISCAL_INFORMATION"_s << 401 << u"{\"timestamp\": 1, \"check\": \"token\", \"message\": \"token expired\"}"_s
            << u"fiscal"_s << false
            << u"استعلام اطلاعات شناسه یکتا A1B2C3 انجام نشد.\rپیام سامانه: token expired (کد: token)"_s
            << u"\"message\": \"token expired\""_s;
        QTest::newRow("inquiry of a send record's invoice")
            << u"INQUIRY_BY_REFERENCE_NUMBER"_s << 503 << u"{\"message\": \"سامانه در حال به روز رسانی است\"}"_s
            << u"ref"_s << false
            << u"استعلام شماره مرجع %1 صورت حساب %2 انجام نشد.\rپیام سامانه: سامانه در حال به روز رسانی است"_s
            << u"\"message\": \"سامانه در حال به روز رسانی است\""_s;
        // Each entry of "errors" becomes its own line, and a numeric code such as 7 is printed
        // just as a string code is.
        QTest::newRow("inquiry of no invoice, two messages")
            << u"INQUIRY_BY_UID"_s << 400
            << u"{\"timestamp\": 1, \"errors\": [{\"code\": \"E2\", \"message\": \"شناسه نادرست است\"}, {\"code\": 7, \"message\": \"دوباره بفرستید\"}]}"_s
            << u"uid"_s << false
            << u"استعلام شناسه ارسال %1 انجام نشد.\rپیام سامانه: شناسه نادرست است (کد: E2)\rپیام سامانه: دوباره بفرستید (کد: 7)"_s
            << u"\"code\": 7"_s;
        QTest::newRow("national-id inquiry of an invoice")
            << u"GET_ECONOMIC_CODE_INFORMATION"_s << 400 << u"{\"message\": \"شناسه ملی نادرست است\", \"code\": \"E9\"}"_s
            << u"national"_s << false
            << u"استعلام شناسه ملی %1 صورت حساب %2 انجام نشد.\rپاسخ سامانه: HTTP/1.1 400 Bad Request\rپیام سامانه: شناسه ملی نادرست است (کد: E9)"_s
            << u"\"message\": \"شناسه ملی نادرست است\""_s;
        // The national-id inquiry without an invoice has no label, and with no JSON to read the
        // notice ends at the status line.
        QTest::newRow("national-id inquiry, no JSON: its status alone")
            << u"GET_ECONOMIC_CODE_INFORMATION"_s << 502 << u"<html>Bad gateway</html>"_s
            << u"national id"_s << false << u"استعلام شناسه ملی %1 انجام نشد.\rپاسخ سامانه: HTTP/1.1 502 Bad Gateway"_s
            << u"error:"_s;
        // clang-format on
    }
    void errorAnswersReadAsSentences()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, click);
        QFETCH(bool, newToken);
        QFETCH(QString, shown);
        QFETCH(QString, logged);
        const Sent s = sendOne();
        if (newToken)
            f.clearTokens();
        // clang-format off
        QVERIFY(f.authority.fault({{u"path"_s, path}, {u"status"_s, status}, {u"body"_s, body},
                                   {u"contentType"_s, u"text/plain; charset=utf-8"_s}, {u"times"_s, 1}})
                    .isEmpty());
        // clang-format on
        const bool byUid = click == u"uid"_s, national = click.startsWith(u"national"_s);
        // The national-id rows ask about a fixed number; the others ask about this send's unique
        // id or reference number.
        const QString asked = byUid ? s.uid : national ? u"14000000001"_s
                                                       : s.ref;
        // Only the "ref" kind keeps a send record, and only "national" ties the window to the
        // invoice.
        auto w = window(asked, click == u"ref"_s ? s.sendId : QString());
        if (click == u"national"_s)
            w->setInvoice(s.id);
        const QString outcome = runCommand([&] {
            if (click == u"fiscal"_s)
                w->b_est_tokenClick();
            else if (national)
                w->est_shenasemeliClick();
            else if (byUid)
                w->est_uidClick();
            else
                w->est_refClick();
        });
        // Only the rows that failed while fetching the token abort; every other failure lets the
        // command finish.
        QCOMPARE(outcome, newToken ? u"abort"_s : QString());
        QCOMPARE(f.authority.journal().last().value(u"endpoint"_s).toString(), path);
        QCOMPARE(f.authority.journal().last().value(u"status"_s).toInt(), status);
        const QString number = f.header(s.id, u"inf_shomare"_s);
        // The invoice's label is the number part, when inf_shomare is set, followed by the index
        // part. For example, number 12 on invoice 7 gives the number prefix, "12 ", then the index
        // text holding 7; with no number only the index part is left.
        const QString label = (number.isEmpty() ? QString() : u"شماره "_s + number + u' ') + u"(شاخص %1)"_s.arg(s.id);
        // The placeholders are replaced as plain text, so rows without %2 are left as they are.
        QCOMPARE(f.db.ui->lastNotice(), QString(shown).replace(u"%1"_s, asked).replace(u"%2"_s, label));
        QCOMPARE(f.db.ui->notices.last().header, u"توجه"_s);
        const QString log = w->session().log(ExchangeSession::Log::Memo_error);
        QVERIFY2(log.contains(logged), qPrintable(log));
        // Only the send record of a "ref" click outlives the error answer; every other kind never
        // had one.
        QCOMPARE(w->pendingSend(), click == u"ref"_s ? s.sendId.toLongLong() : 0);
    }

    // The value goes into the body trimmed but is signed as typed: with blanks around it the
    // authority cannot verify the signature.
    void valueWithBlanks()
    {
        const Sent s = sendOne();
        // Blanks on both sides of the value show that it is trimmed for the body but signed
        // untrimmed.
        auto w = window(u"  "_s + s.ref + u" "_s);
        QCOMPARE(runCommand([&] { w->est_refClick(); }), QString());
        QCOMPARE(lastRequestBody()[u"packet"_s][u"data"_s][u"referenceNumber"_s].toArray().first().toString(), s.ref);
        // The journal marks a request whose check failed; "signature" shows the authority could
        // not verify what was signed.
        QCOMPARE(f.authority.journal().last().value(u"check"_s).toString(), u"signature"_s);
        QCOMPARE(f.db.ui->notices.last().header, u"توجه"_s);
    }

    // An empty value is refused by the reference-number and national-id inquiries before
    // anything is sent, and sent by the unique-id inquiry.
    void emptyValues_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("sent");
        QTest::newRow("reference number") << u"est_ref"_s << false;
        QTest::newRow("national id") << u"est_shenasemeli"_s << false;
        QTest::newRow("unique id") << u"est_uid"_s << true;
    }
    void emptyValues()
    {
        QFETCH(QString, button);
        QFETCH(bool, sent);
        // Sends once so a token is already cached, leaving the inquiry as the only request an
        // empty value could cause.
        sendOne(); // the token is cached, so only the inquiry itself can be posted
        auto w = window(QString());
        const int before = int(f.authority.journal().size());
        QTest::mouseClick(w->findChild<QPushButton*>(button), Qt::LeftButton);
        QVERIFY(f.db.ui->errors.isEmpty());
        if (!sent) {
            QCOMPARE(f.db.ui->lastNotice(), kNoValue);
            // No request reached the authority; the refusal happened in the window.
            QCOMPARE(int(f.authority.journal().size()), before);
            return;
        }
        // Exactly one new request, the unique-id inquiry; mid(before) skips everything journaled
        // earlier.
        QCOMPARE(f.authority.endpoints().mid(before), QStringList{u"INQUIRY_BY_UID"_s});
        // The empty value goes into the body as the string "null".
        QCOMPARE(lastRequestBody()[u"packet"_s][u"data"_s].toArray().first()[u"uid"_s].toString(), u"null"_s);
        // The text signed has an empty field there, so the authority cannot verify it.
        QCOMPARE(f.authority.journal().last().value(u"check"_s).toString(), u"signature"_s);
        QCOMPARE(f.db.ui->notices.last().header, u"توجه"_s);
    }

    // The national-id inquiry needs no token or key; with an invoice its name is stored on it.
    void nationalId_data()
    {
        QTest::addColumn<bool>("withInvoice");
        QTest::addColumn<bool>("keylessCompany");
        QTest::newRow("with an invoice") << true << false;
        QTest::newRow("without an invoice") << false << false;
        QTest::newRow("company without fiscal id or key") << false << true;
    }
    void nationalId()
    {
        QFETCH(bool, withInvoice);
        QFETCH(bool, keylessCompany);
        // A company made with every field empty has no fiscal id and no key, so the inquiry must
        // work without signing.
        const int company = keylessCompany ? f.addCompany({}, {}, {}, {}) : f.companyId;
        const int id = f.addInvoice(1, 1, company);
        f.focus(id);
        // With the token cache emptied, any token fetch would show in the endpoints; the single
        // endpoint checked below proves none was made.
        f.clearTokens();
        // The blanks must be trimmed away: the body is checked for the bare number.
        auto w = window(u" 14000000001 "_s);
        QCOMPARE(w->session().hasPrivateKey(), !keylessCompany);
        if (withInvoice)
            w->setInvoice(id);
        const int before = int(f.authority.journal().size());
        QTest::mouseClick(w->findChild<QPushButton*>(u"est_shenasemeli"_s), Qt::LeftButton);
        QVERIFY2(f.db.ui->notices.isEmpty(), qPrintable(f.db.ui->lastNotice()));
        QCOMPARE(f.authority.endpoints().mid(before), QStringList{u"GET_ECONOMIC_CODE_INFORMATION"_s});
        const QJsonObject line = f.authority.journal().last();
        QCOMPARE(line.value(u"status"_s).toInt(), 200);
        const QJsonObject headers = line.value(u"headers"_s).toObject();
        QCOMPARE(headers.value(u"Accept"_s).toString(), u"*/*"_s);
        // Neither an Authorization nor a timestamp header is sent, matching an unsigned request.
        QVERIFY(!headers.contains(u"Authorization"_s) && !headers.contains(u"timestamp"_s));
        QCOMPARE(lastRequestBody()[u"packet"_s][u"data"_s][u"economicCode"_s].toString(), u"14000000001"_s);
        QCOMPARE(resultRow(*w, u"nameTrade"_s), u"مؤدی آزمایشی 14000000001"_s);
        QCOMPARE(currentLowerPage(*w), u"p_nat"_s);
        // Without setInvoice the header keeps the buyer name it had before.
        QCOMPARE(f.header(id, u"inf_coname"_s), withInvoice ? u"مؤدی آزمایشی 14000000001"_s : u"خریدار"_s);
        // The invoice set on the window stays for the window's whole life and is not used up as a
        // send record is.
        QCOMPARE(w->invoice() == 0, !withInvoice); // stays for the life of the window
    }

    // Failures are shown as notices: the status line of an error answer, the server's message
    // of a procedure that cannot read the answer. An answer with quotes is stored as it came.
    void nationalIdAnswers_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("stored");
        QTest::newRow("error answer") << QJsonObject{{u"status"_s, 503}, {u"body"_s, u"{\"m\":\"x\"}"_s}}
                                      << u"14000000001"_s << u"HTTP/1.1 503"_s << u"خریدار"_s;
        // No fault is set; the authority itself answers a code it refuses with a 4xx status line.
        QTest::newRow("code the authority refuses") << QJsonObject() << u"12ab"_s << u"HTTP/1.1 4"_s << u"خریدار"_s;
        QTest::newRow("answer that is not JSON") << QJsonObject{{u"body"_s, u"<html>"_s}, {u"contentType"_s, u"text/html"_s}}
                                                 << u"14000000001"_s << u"JSON"_s << u"خریدار"_s;
        // The trade name is stored exactly as it came, quotes and semicolons included, and gives
        // no notice.
        QTest::newRow("name with quotes")
            << QJsonObject{{u"body"_s, u"{\"result\":{\"data\":{\"nameTrade\":\"O'Reilly'); drop table x; --\"}}}"_s}}
            << u"14000000001"_s << QString() << u"O'Reilly'); drop table x; --"_s;
    }
    void nationalIdAnswers()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(QString, value);
        QFETCH(QString, notice);
        QFETCH(QString, stored);
        const int id = f.addInvoice(1);
        f.focus(id);
        // Only rows with a fault need one; the path and a single use are added so the fault cannot
        // hit the next row.
        if (!fault.isEmpty()) {
            fault.insert(u"path"_s, u"GET_ECONOMIC_CODE_INFORMATION"_s);
            fault.insert(u"times"_s, 1);
            QVERIFY(f.authority.fault(fault).isEmpty());
        }
        auto w = window(value);
        w->setInvoice(id);
        QCOMPARE(runCommand([&] { w->est_shenasemeliClick(); }), QString());
        // An empty expected notice means no notice at all must have been given.
        if (notice.isEmpty()) {
            QVERIFY2(f.db.ui->notices.isEmpty(), qPrintable(f.db.ui->lastNotice()));
        } else {
            QVERIFY2(f.db.ui->lastNotice().contains(notice), qPrintable(f.db.ui->lastNotice()));
            QCOMPARE(f.db.ui->notices.last().header, u"توجه"_s);
        }
        QCOMPARE(f.header(id, u"inf_coname"_s), stored);
    }
};

TAVRIX_TEST_MAIN(TestInquiry)
#include "test_inquiry.moc"
