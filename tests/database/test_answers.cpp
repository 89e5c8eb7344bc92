// Send records, the authority's inquiry answers turned into messages and statuses, the status
// decision, the work-folder mark and the deletion of send records.
#include "foundation/core/solar_hijri.h"
#include "tests/database/invoice_fixture.h"

#include <QRegularExpression>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// An inquiry answer in the authority's shape, pretty-printed as the program hands it over.
QString answer(const QString& ref, const QString& uid, const QString& status, const QString& errors = u"[]"_s,
               const QString& warnings = u"[]"_s)
{
    return uR"({
    "timestamp": 1700000000000,
    "result": {
        "data": [
            {
                "referenceNumber": "%1",
                "uid": "%2",
                "status": "%3",
                "fiscalId": "A1B2C3",
                "data": {
                    "success": false,
                    "error": %4,
                    "warning": %5
                }
            }
        ]
    }
})"_s.arg(ref, uid, status, errors, warnings);
}

QString issue(const QString& code, const QString& message, const QString& type)
{
    return uR"({"code": "%1", "message": "%2", "errorType": "%3"})"_s.arg(code, message, type);
}

} // namespace

class TestAnswers : public QObject {
    Q_OBJECT
    std::unique_ptr<PgSession> s;
    int company = 0;

    // An enqueued invoice with one send record; returns {invoice, send}.
    std::pair<int, int> enqueued(const QString& ref, const QString& uid)
    {
        const int id = fixture::addInvoice(*s, company);
        s->run(u"update tbl_page_header set tax_id = 'TAX-' || id, inno = '1', u_id = ?, ref_id = ?, status_id = 5 where id = ?"_s,
               {uid, ref, id});
        return {id, s->value(u"select sp_add_send(?)"_s, {id}).toInt()};
    }
    int headerStatus(int id) { return s->value(u"select status_id from tbl_page_header where id = ?"_s, {id}).toInt(); }
    int sendStatus(int send) { return s->value(u"select status_id from tbl_header_sendes where id = ?"_s, {send}).toInt(); }
    QStringList messages(int send)
    {
        QStringList out;
        for (const auto& r : s->rows(u"select param, val from tbl_ersal_payams where ersal_id = ? order by id"_s, {send}))
            out << r[0].toString() + u'|' + r[1].toString();
        return out;
    }
    void inquire(const QString& procedure, const QString& text, int send)
    {
        s->run(u"select * from %1(?, ?)"_s.arg(procedure), {text, send});
    }

private slots:
    void initTestCase()
    {
        QString err;
        s = PgSession::onNewDatabase(u"answers"_s, &err);
        QVERIFY2(s, qPrintable(err));
        company = fixture::addCompany(*s);
    }
    void cleanupTestCase() { s.reset(); }

    void sendRecord()
    {
        const auto [id, send] = enqueued(u"REF-1"_s, u"UID-1"_s);
        const auto row = s->rows(u"select header_id, u_id, ref_id, status_id, tarikh, saat from tbl_header_sendes where id = ?"_s, {send});
        QCOMPARE(row.size(), qsizetype(1));
        const QString today = solar_hijri::format(s->value(u"select current_date"_s).toDate());
        QCOMPARE(row[0].mid(0, 5), (QVariantList{id, u"UID-1"_s, u"REF-1"_s, 5, today}));
        QVERIFY(QRegularExpression(u"^\\d\\d:\\d\\d:\\d\\d$"_s).match(row[0][5].toString()).hasMatch());
        QCOMPARE(s->value(u"select tar_log from tbl_page_header where id = ?"_s, {id}).toString(), today);

        // Without the authority's reference number there is nothing to record.
        const int bare = fixture::addInvoice(*s, company);
        s->run(u"update tbl_page_header set u_id = 'U' where id = ?"_s, {bare});
        QCOMPARE(s->failure(u"select sp_add_send(?)"_s, {bare}).state, u"55000"_s);
        QCOMPARE(s->failure(u"select sp_add_send(?)"_s, {999999}).state, u"P0002"_s);
        QCOMPARE(s->count(u"select count(*) from tbl_header_sendes where header_id = ?"_s, {bare}), 0);
    }

    void inquiryAnswer_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("errors");
        QTest::addColumn<QString>("warnings");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QStringList>("stored");
        const QString err = issue(u"0100"_s, u"شناسه مالیاتی تکراری است"_s, u"ERROR"_s);
        const QString warn = issue(u"W-7"_s, u"it's late"_s, u"WARNING"_s);
        QTest::newRow("failed") << u"FAILED"_s << u"[%1]"_s.arg(err) << u"[%1]"_s.arg(warn) << 3
                                << QStringList{u"خطا 0100|شناسه مالیاتی تکراری است"_s, u"هشدار W-7|it's late"_s};
        QTest::newRow("success") << u"SUCCESS"_s << u"[]"_s << u"[]"_s << 1 << QStringList{};
        QTest::newRow("success with warning") << u"SUCCESS"_s << u"[]"_s << u"[%1]"_s.arg(warn) << 1
                                              << QStringList{u"هشدار W-7|it's late"_s};
        QTest::newRow("pending") << u"PENDING"_s << u"null"_s << u"null"_s << 6 << QStringList{};
        QTest::newRow("in progress") << u"IN_PROGRESS"_s << u"[]"_s << u"[]"_s << 6 << QStringList{};
        QTest::newRow("not found") << u"NOT_FOUND"_s << u"[]"_s << u"[]"_s << 4 << QStringList{};
    }
    void inquiryAnswer()
    {
        QFETCH(QString, status);
        QFETCH(QString, errors);
        QFETCH(QString, warnings);
        QFETCH(int, expected);
        QFETCH(QStringList, stored);
        for (const QString& procedure : {u"sp_res_refnumber"_s, u"sp_res_uid"_s}) {
            const auto [id, send] = enqueued(u"R-"_s + procedure + status, u"U-"_s + procedure + status);
            inquire(procedure, answer(u"R-"_s + procedure + status, u"U-"_s + procedure + status, status, errors, warnings), send);
            QCOMPARE(sendStatus(send), expected);
            // The invoice follows at once: the batch reads it before the status command.
            QCOMPARE(headerStatus(id), expected);
            QCOMPARE(messages(send), stored);
            // Accepted, or still at the authority: locked.
            QCOMPARE(s->value(u"select dbo.f_edit(?)"_s, {id}).toInt(), expected == 1 || expected == 6 ? 0 : 1);
        }
    }

    void answerAsRows()
    {
        const QString text = answer(u"R-ROWS"_s, u"U-ROWS"_s, u"FAILED"_s,
                                    u"[%1]"_s.arg(issue(u"0100"_s, u"bad"_s, u"ERROR"_s)));
        const auto rows = s->rows(u"select id, sath, side_param, side_val, masir from sp_res_refnumber(?, 0)"_s, {text});
        QCOMPARE(rows.size(), qsizetype(16));
        for (int i = 0; i < rows.size(); ++i)
            QCOMPARE(rows[i][0].toInt(), i + 1);
        // Members in the order written, each with its depth and path.
        QCOMPARE(rows[0], (QVariantList{1, 1, u"timestamp"_s, u"1700000000000"_s, u"timestamp"_s}));
        QCOMPARE(rows[1].mid(1), (QVariantList{1, u"result"_s, QVariant(), u"result"_s}));
        QCOMPARE(rows[3].mid(1), (QVariantList{3, u"[0]"_s, QVariant(), u"result.data[0]"_s}));
        QCOMPARE(rows[4].mid(1), (QVariantList{4, u"referenceNumber"_s, u"R-ROWS"_s, u"result.data[0].referenceNumber"_s}));
        QCOMPARE(rows[9].mid(1), (QVariantList{5, u"success"_s, u"false"_s, u"result.data[0].data.success"_s}));
        QCOMPARE(rows[13].mid(1), (QVariantList{7, u"message"_s, u"bad"_s, u"result.data[0].data.error[0].message"_s}));
        QCOMPARE(rows[15].mid(1), (QVariantList{5, u"warning"_s, QVariant(), u"result.data[0].data.warning"_s}));
        // With 0 nothing is stored anywhere.
        QCOMPARE(s->count(u"select count(*) from tbl_ersal_payams where val = 'bad'"_s), 0);

        // The token answer and the national-id answer come back the same way.
        QCOMPARE(s->rows(u"select sath, side_param, side_val from sp_res_token(?)"_s, {uR"({"result": {"data": {"nameTrade": "x"}}})"_s}),
                 (QList<QVariantList>{{1, u"result"_s, QVariant()}, {2, u"data"_s, QVariant()}, {3, u"nameTrade"_s, u"x"_s}}));
    }

    void laterAnswers()
    {
        const auto [id, send] = enqueued(u"R-LATE"_s, u"U-LATE"_s);
        const QString first = u"[%1]"_s.arg(issue(u"1"_s, u"first"_s, u"ERROR"_s));
        inquire(u"sp_res_refnumber"_s, answer(u"R-LATE"_s, u"U-LATE"_s, u"FAILED"_s, first), send);
        // The same answer again replaces the messages instead of adding to them.
        inquire(u"sp_res_refnumber"_s, answer(u"R-LATE"_s, u"U-LATE"_s, u"FAILED"_s, first), send);
        QCOMPARE(messages(send), QStringList{u"خطا 1|first"_s});
        // A later "not found" does not undo the definite answer.
        inquire(u"sp_res_uid"_s, answer(u"R-LATE"_s, u"U-LATE"_s, u"NOT_FOUND"_s), send);
        QCOMPARE(sendStatus(send), 3);
        QCOMPARE(messages(send), QStringList{u"خطا 1|first"_s});

        // A re-send: the invoice is enqueued again and follows its latest send.
        s->run(u"update tbl_page_header set u_id = 'U-LATE-2', ref_id = 'R-LATE-2', status_id = 5 where id = ?"_s, {id});
        const int second = s->value(u"select sp_add_send(?)"_s, {id}).toInt();
        QCOMPARE(s->value(u"select sp_set_status(?)"_s, {id}).toInt(), 5);
        // An answer about another send tells nothing about this one: not found.
        inquire(u"sp_res_refnumber"_s, answer(u"R-OTHER"_s, u"U-OTHER"_s, u"SUCCESS"_s), second);
        QCOMPARE(sendStatus(second), 4);
        QCOMPARE(headerStatus(id), 4);
        inquire(u"sp_res_uid"_s, answer(u"R-LATE-2"_s, u"U-LATE-2"_s, u"SUCCESS"_s), second);
        QCOMPARE(headerStatus(id), 1);
        QCOMPARE(messages(send), QStringList{u"خطا 1|first"_s});
    }

    // An accepted send is never lowered: a later FAILED or NOT_FOUND answer for it is kept as
    // messages, and the send and the invoice stay accepted.
    void acceptedStaysAccepted_data()
    {
        QTest::addColumn<QString>("later");
        QTest::newRow("failed") << u"FAILED"_s;
        QTest::newRow("not found") << u"NOT_FOUND"_s;
        QTest::newRow("pending") << u"PENDING"_s;
    }
    void acceptedStaysAccepted()
    {
        QFETCH(QString, later);
        const QString ref = u"R-KEEP-"_s + later, uid = u"U-KEEP-"_s + later;
        const auto [id, send] = enqueued(ref, uid);
        inquire(u"sp_res_refnumber"_s, answer(ref, uid, u"SUCCESS"_s), send);
        QCOMPARE(headerStatus(id), 1);
        const QString err = u"[%1]"_s.arg(issue(u"0100"_s, u"late"_s, u"ERROR"_s));
        inquire(u"sp_res_uid"_s, answer(ref, uid, later, err), send);
        QCOMPARE(sendStatus(send), 1);
        QCOMPARE(headerStatus(id), 1);
        QCOMPARE(messages(send), (QStringList{u"وضعیت|"_s + later, u"خطا 0100|late"_s}));
        QCOMPARE(s->value(u"select sp_set_status(?)"_s, {id}).toInt(), 1);
    }

    // Enqueued and pending invoices are locked like accepted ones, and so is one whose send
    // has an outcome not known yet.
    void editGuard_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("editable");
        for (const auto& [status, editable] : {std::pair{0, 1}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 0}, {6, 0}})
            QTest::newRow(qPrintable(QString::number(status))) << status << editable;
    }
    void editGuard()
    {
        QFETCH(int, status);
        QFETCH(int, editable);
        const int id = fixture::addInvoice(*s, company);
        s->run(u"update tbl_page_header set status_id = ? where id = ?"_s, {status, id});
        QCOMPARE(s->value(u"select dbo.f_edit(?)"_s, {id}).toInt(), editable);
    }

    // The claim: one session at a time, refused for accepted and enqueued invoices, its record
    // written with the unique id and marked unknown; a session that dies leaves the record to be
    // inquired, and only the inquiry's answer settles it.
    void claim()
    {
        const int id = fixture::addInvoice(*s, company);
        s->run(u"update tbl_page_header set status_id = 3 where id = ?"_s, {id});
        QString database = s->value(u"select current_database()"_s).toString();
        auto other = std::make_unique<PgSession>(database);

        const int send = s->value(u"select sp_claim_send(?, 'U-CLAIM-1')"_s, {id}).toInt();
        QCOMPARE(s->rows(u"select u_id, send_state, ref_id from tbl_header_sendes where id = ?"_s, {send}).value(0),
                 (QVariantList{u"U-CLAIM-1"_s, u"unknown"_s, QVariant()}));
        QCOMPARE(headerStatus(id), 3);
        // The unknown send is not the latest known one: the status stays.
        QCOMPARE(s->value(u"select sp_set_status(?)"_s, {id}).toInt(), 3);
        QCOMPARE(other->failure(u"select sp_claim_send(?, 'U-OTHER')"_s, {id}).state, u"55P03"_s);
        QCOMPARE(other->failure(u"select * from sp_unsettled_sends(?)"_s, {id}).state, u"55P03"_s);
        // A "not found" while the send still runs says nothing yet.
        inquire(u"sp_res_uid"_s, answer(u"R-X"_s, u"U-X"_s, u"SUCCESS"_s), send);
        QCOMPARE(s->count(u"select count(*) from tbl_header_sendes where id = ?"_s, {send}), 1);

        // The claiming session dies: no one holds the claim, the record waits for its inquiry.
        const QVariant pid = s->value(u"select pg_backend_pid()"_s);
        other->run(u"select pg_terminate_backend(?)"_s, {pid});
        QTRY_VERIFY(!other->value(u"select dbo.f_send_live(?)"_s, {id}).toBool());
        s = std::make_unique<PgSession>(database);
        QCOMPARE(other->failure(u"select sp_claim_send(?, 'U-OTHER')"_s, {id}).state, u"55000"_s);
        QCOMPARE(other->rows(u"select * from sp_unsettled_sends(?)"_s, {id}),
                 (QList<QVariantList>{{send, u"U-CLAIM-1"_s}}));

        // Not found right after the send proves nothing: the authority's inquiry can lag its
        // queue, and the record waits out the settle time.
        other->run(u"select * from sp_res_uid(?, ?)"_s, {answer(u"R-X"_s, u"U-X"_s, u"SUCCESS"_s), send});
        QCOMPARE(s->count(u"select count(*) from tbl_header_sendes where id = ? and send_state = 'unknown'"_s, {send}), 1);
        // Not found after it: it never reached the authority; the record goes and the invoice may be sent.
        s->run(u"update tbl_header_sendes set sent_at = now() - interval '31 minutes' where id = ?"_s, {send});
        other->run(u"select * from sp_res_uid(?, ?)"_s, {answer(u"R-X"_s, u"U-X"_s, u"SUCCESS"_s), send});
        QCOMPARE(s->count(u"select count(*) from tbl_header_sendes where header_id = ?"_s, {id}), 0);
        QCOMPARE(headerStatus(id), 3);

        // Found: the record takes the answer's reference number and status, the invoice follows.
        const int second = other->value(u"select sp_claim_send(?, 'U-CLAIM-2')"_s, {id}).toInt();
        other.reset();
        QTRY_VERIFY(!s->value(u"select dbo.f_send_live(?)"_s, {id}).toBool());
        inquire(u"sp_res_uid"_s, answer(u"R-FOUND"_s, u"U-CLAIM-2"_s, u"PENDING"_s), second);
        QCOMPARE(s->rows(u"select ref_id, status_id, send_state from tbl_header_sendes where id = ?"_s, {second}).value(0),
                 (QVariantList{u"R-FOUND"_s, 6, QVariant()}));
        QCOMPARE(headerStatus(id), 6);
        QCOMPARE(s->value(u"select ref_id || '|' || u_id from tbl_page_header where id = ?"_s, {id}).toString(),
                 u"R-FOUND|U-CLAIM-2"_s);

        // Accepted, enqueued and pending invoices are not claimed.
        for (const int status : {1, 5, 6}) {
            s->run(u"update tbl_page_header set status_id = ? where id = ?"_s, {status, id});
            QCOMPARE(s->failure(u"select sp_claim_send(?, 'U-NO')"_s, {id}).state, u"55000"_s);
        }
    }

    // The outcome of a claimed send: accepted stores the reference number on its record and the
    // invoice at once (an accepted invoice stays 1) and ends the claim; refused removes the record
    // and nothing else.
    void claimOutcomes()
    {
        const int id = fixture::addInvoice(*s, company);
        s->run(u"update tbl_page_header set status_id = 3, ref_id = 'R-OLD' where id = ?"_s, {id});
        int send = s->value(u"select sp_claim_send(?, 'U-REF')"_s, {id}).toInt();
        s->run(u"select sp_send_refused(?)"_s, {send});
        s->run(u"select sp_send_release(?)"_s, {id});
        QCOMPARE(s->count(u"select count(*) from tbl_header_sendes where header_id = ?"_s, {id}), 0);
        QCOMPARE(s->value(u"select status_id || ref_id from tbl_page_header where id = ?"_s, {id}).toString(), u"3R-OLD"_s);
        QVERIFY(!s->value(u"select dbo.f_send_live(?)"_s, {id}).toBool());

        send = s->value(u"select sp_claim_send(?, 'U-ACC')"_s, {id}).toInt();
        s->run(u"select sp_send_accepted(?, ?, 'U-ACC', 'R-ACC')"_s, {id, send});
        // Accepted ends the claim too.
        QVERIFY(!s->value(u"select dbo.f_send_live(?)"_s, {id}).toBool());
        QCOMPARE(s->rows(u"select u_id, ref_id, status_id, send_state from tbl_header_sendes where header_id = ?"_s, {id}),
                 (QList<QVariantList>{{u"U-ACC"_s, u"R-ACC"_s, 5, QVariant()}}));
        QCOMPARE(s->value(u"select status_id || ref_id from tbl_page_header where id = ?"_s, {id}).toString(), u"5R-ACC"_s);
        // A record removed meanwhile is written again: the accepted send is not lost.
        s->run(u"delete from tbl_header_sendes where header_id = ?"_s, {id});
        s->run(u"update tbl_page_header set status_id = 1 where id = ?"_s, {id});
        s->run(u"select sp_send_accepted(?, ?, 'U-ACC', 'R-ACC')"_s, {id, send});
        QCOMPARE(s->count(u"select count(*) from tbl_header_sendes where header_id = ? and ref_id = 'R-ACC'"_s, {id}), 1);
        QCOMPARE(headerStatus(id), 1);
    }

    void answerInTheProgramsCallForm()
    {
        // The program writes the answer as a quoted literal with its single quotes doubled.
        const auto [id, send] = enqueued(u"R-LIT"_s, u"U-LIT"_s);
        QString text = answer(u"R-LIT"_s, u"U-LIT"_s, u"FAILED"_s, u"[%1]"_s.arg(issue(u"9"_s, u"don't"_s, u"ERROR"_s)));
        text.replace(u'\'', u"''"_s);
        s->run(u"select sp_res_refnumber('%1',%2)"_s.arg(text).arg(send));
        QCOMPARE(messages(send), QStringList{u"خطا 9|don't"_s});
        QCOMPARE(headerStatus(id), 3);
    }

    void refusedAnswers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("send"); // 0: the fixture's send record
        QTest::addColumn<QString>("state");
        QTest::newRow("not JSON") << u"<html>502 Bad Gateway</html>"_s << 0 << u"22P02"_s;
        QTest::newRow("cut short") << answer(u"R-BAD"_s, u"U-BAD"_s, u"SUCCESS"_s).left(80) << 0 << u"22P02"_s;
        QTest::newRow("empty") << u"  "_s << 0 << u"22023"_s;
        QTest::newRow("no result data") << uR"({"timestamp": 1, "result": {"data": {"status": "SUCCESS"}}})"_s << 0 << u"22023"_s;
        QTest::newRow("unknown send") << answer(u"R-BAD"_s, u"U-BAD"_s, u"SUCCESS"_s) << 999999 << u"P0002"_s;
    }
    void refusedAnswers()
    {
        QFETCH(QString, text);
        QFETCH(int, send);
        QFETCH(QString, state);
        const auto [id, own] = enqueued(u"R-BAD"_s, u"U-BAD"_s);
        inquire(u"sp_res_refnumber"_s, answer(u"R-BAD"_s, u"U-BAD"_s, u"FAILED"_s, u"[%1]"_s.arg(issue(u"1"_s, u"kept"_s, u"ERROR"_s))), own);
        for (const QString& procedure : {u"sp_res_refnumber"_s, u"sp_res_uid"_s}) {
            const auto f = s->failure(u"select * from %1(?, ?)"_s.arg(procedure), {text, send ? send : own});
            QCOMPARE(f.state, state);
            QVERIFY(!f.message.isEmpty());
            QCOMPARE(sendStatus(own), 3);
            QCOMPARE(headerStatus(id), 3);
            QCOMPARE(messages(own), QStringList{u"خطا 1|kept"_s});
        }
        // The answers that are not JSON at all are refused by every answer procedure.
        if (state == u"22P02"_s || text.trimmed().isEmpty())
            QCOMPARE(s->failure(u"select * from sp_res_token(?)"_s, {text}).state, state);
    }

    void nationalId()
    {
        const int id = fixture::addInvoice(*s, company);
        const QString text = uR"({"result": {"data": {"economicCode": "14000000001", "nameTrade": " شرکت خریدار ", "name": "other"}}})"_s;
        s->run(u"select * from sp_res_shenase_meli(?, 0)"_s, {text});
        QCOMPARE(s->value(u"select inf_coname from tbl_page_header where id = ?"_s, {id}).toString(), u"خریدار"_s);
        s->run(u"select * from sp_res_shenase_meli(?, ?)"_s, {text, id});
        QCOMPARE(s->value(u"select inf_coname from tbl_page_header where id = ?"_s, {id}).toString(), u"شرکت خریدار"_s);
        // An answer without a name leaves the invoice alone.
        s->run(u"select * from sp_res_shenase_meli(?, ?)"_s, {uR"({"result": {"data": null}})"_s, id});
        QCOMPARE(s->value(u"select inf_coname from tbl_page_header where id = ?"_s, {id}).toString(), u"شرکت خریدار"_s);
        QCOMPARE(s->failure(u"select * from sp_res_shenase_meli(?, ?)"_s, {text, 999999}).state, u"P0002"_s);
    }

    void statusDecision()
    {
        // Without send records the status stays: a handed-over accepted invoice is not resent.
        const int handed = fixture::addInvoice(*s, company);
        s->run(u"update tbl_page_header set status_id = 1 where id = ?"_s, {handed});
        QCOMPARE(s->value(u"select sp_set_status(?)"_s, {handed}).toInt(), 1);
        const int fresh = fixture::addInvoice(*s, company);
        QCOMPARE(s->value(u"select sp_set_status(?)"_s, {fresh}).toInt(), 0);

        // Once accepted, a later rejected send does not undo it.
        const auto [id, send] = enqueued(u"R-ST"_s, u"U-ST"_s);
        inquire(u"sp_res_refnumber"_s, answer(u"R-ST"_s, u"U-ST"_s, u"SUCCESS"_s), send);
        s->run(u"insert into tbl_header_sendes (header_id, u_id, ref_id, status_id) values (?, 'U2', 'R2', 3)"_s, {id});
        s->run(u"select sp_set_status(%1)"_s.arg(id));
        QCOMPARE(headerStatus(id), 1);
        QCOMPARE(s->failure(u"select sp_set_status(?)"_s, {999999}).state, u"P0002"_s);
    }

    void workFolder()
    {
        const int none = fixture::addInvoice(*s, company);
        QCOMPARE(s->failure(u"select sp_set_web_karposhe(?)"_s, {none}).state, u"55000"_s);
        QCOMPARE(headerStatus(none), 0);

        const auto [id, send] = enqueued(u"R-WF"_s, u"U-WF"_s);
        inquire(u"sp_res_refnumber"_s, answer(u"R-WF"_s, u"U-WF"_s, u"FAILED"_s), send);
        s->run(u"select sp_set_web_karposhe(%1)"_s.arg(id));
        s->run(u"select sp_set_status(%1)"_s.arg(id));
        const auto row = s->rows(u"select u_id = tax_id, status_id, dbo.f_edit(id) from tbl_page_header where id = ?"_s, {id});
        QCOMPARE(row[0], (QVariantList{true, 1, 0}));
    }

    void deleteSendRecords_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<bool>("serialCleared");
        QTest::newRow("sends only") << u"select sp_del_sendes(%1)"_s << false;
        QTest::newRow("flag 0") << u"select sp_del_sendes(%1,0)"_s << false;
        QTest::newRow("with the tax serial") << u"select sp_del_sendes(%1,1)"_s << true;
    }
    void deleteSendRecords()
    {
        QFETCH(QString, call);
        QFETCH(bool, serialCleared);
        const auto [id, send] = enqueued(u"R-DS"_s, u"U-DS"_s);
        inquire(u"sp_res_refnumber"_s, answer(u"R-DS"_s, u"U-DS"_s, u"FAILED"_s, u"[%1]"_s.arg(issue(u"1"_s, u"x"_s, u"ERROR"_s))), send);
        s->run(call.arg(id));
        QCOMPARE(s->count(u"select count(*) from tbl_header_sendes where header_id = ?"_s, {id}), 0);
        QCOMPARE(s->count(u"select count(*) from tbl_ersal_payams where ersal_id = ? or header_id = ?"_s, {send, id}), 0);
        const auto row = s->rows(u"select status_id, u_id is null and ref_id is null, inno is null, tax_id is null "
                                 "from tbl_page_header where id = ?"_s,
                                 {id});
        QCOMPARE(row[0], (QVariantList{2, true, serialCleared, serialCleared}));
    }

    void deleteSendRecordsRefused()
    {
        const auto [id, send] = enqueued(u"R-DR"_s, u"U-DR"_s);
        QCOMPARE(s->failure(u"select sp_del_sendes(?, 2)"_s, {id}).state, u"22023"_s);
        QCOMPARE(s->count(u"select count(*) from tbl_header_sendes where id = ?"_s, {send}), 1);
        QCOMPARE(s->failure(u"select sp_del_sendes(?)"_s, {999999}).state, u"P0002"_s);
        // An invoice never sent keeps its status.
        const int fresh = fixture::addInvoice(*s, company);
        s->run(u"select sp_del_sendes(?)"_s, {fresh});
        QCOMPARE(headerStatus(fresh), 0);
    }
};

QTEST_GUILESS_MAIN(TestAnswers)
#include "test_answers.moc"
