// The invoice send of the exchange window, end to end: from the program database through the
// window to the substitute authority over TLS and back into the database.
#include "tests/tax_exchange/send_fixture.h"

#include "tests/database/pg_session.h"

#include "tax_exchange/core/json_value.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;
using exchange::JsonValue;

namespace {

const QString kNormalFailed = u"خطا در نرمال سازی json\r"_s;
const QString kMaybeSent = u"نتیجه ارسال روشن نیست و ممکن است این برگه در سامانه ثبت شده باشد"_s;
const QString kAlreadyThere = u"پیش از این به سامانه رسیده است و دوباره ارسال نشد"_s;
const QString kNotYetSettled = u"هنوز در سامانه روشن نشده است"_s;
const QString kOtherFiscal = u"Q7W8E9"_s;

// A memo as the user sees it: the window shows its session's state once shown.
QString memo(Tfm_sys& w, const char* name)
{
    w.show();
    return w.findChild<QPlainTextEdit*>(QString::fromLatin1(name))->toPlainText();
}

} // namespace

class TestSendInvoice : public QObject {
    Q_OBJECT
    SendFixture f;

    struct Before {
        QString status, ref, uid, taxId;
        int sends = 0, journal = 0;
    };
    Before before(int id)
    {
        return {f.header(id, u"status_id"_s), f.header(id, u"ref_id"_s), f.header(id, u"u_id"_s),
                f.header(id, u"tax_id"_s), f.sends(id), int(f.authority.journal().size())};
    }
    // A one-line invoice that stands in `status`.
    int invoiceInStatus(int status)
    {
        const int id = f.addInvoice(1);
        f.p->execsql(u"update tbl_page_header set status_id=? where id=?"_s, {status, id});
        return id;
    }
    QStringList endpointsSince(int from) const { return f.authority.endpoints().mid(from); }
    // Runs `action` once, from inside the send's wait for its answer, as soon as another
    // session sees the invoice claimed.
    static void whenClaimed(QTimer& poll, PgSession& other, int id, const std::function<void()>& action)
    {
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, &poll, [&poll, &other, id, action] {
            if (other.count(u"select count(*) from tbl_header_sendes where header_id=? and send_state='unknown'"_s, {id}) > 0) {
                poll.stop();
                action();
            }
        });
        poll.start();
    }
    int unknownSends(int id)
    {
        return f.value(u"select count(*)::text as str from tbl_header_sendes where header_id=? and send_state='unknown'"_s,
                       {id})
            .toInt();
    }
    // The packets of the invoice that the authority accepted, by the tax id of their document.
    QList<QJsonObject> acceptedLines(int id)
    {
        QList<QJsonObject> out;
        const QString taxId = f.header(id, u"tax_id"_s);
        for (const QJsonObject& line : f.authority.journal())
            if (line.value(u"endpoint"_s).toString() == u"normal-enqueue"_s &&
                !line.value(u"referenceNumber"_s).toString().isEmpty() && !taxId.isEmpty() &&
                line.value(u"document"_s).toString().contains(taxId))
                out << line;
        return out;
    }
    int acceptedPackets(int id) { return int(acceptedLines(id).size()); }
    QString lastAcceptedReference(int id)
    {
        const QList<QJsonObject> lines = acceptedLines(id);
        return lines.isEmpty() ? QString() : lines.last().value(u"referenceNumber"_s).toString();
    }

    // Sends the invoice with a new window; the command's outcome as runCommand gives it.
    QString send(int id, std::unique_ptr<Tfm_sys>* keep = nullptr)
    {
        f.focus(id);
        auto w = f.window();
        const QString outcome = runCommand([&] { w->senderClick(); });
        if (keep)
            *keep = std::move(w);
        return outcome;
    }

    // The accepted packet's journal line checked against the database and the window.
    void checkAccepted(int id, const Tfm_sys& w, const QJsonObject& line)
    {
        QCOMPARE(line.value(u"endpoint"_s).toString(), u"normal-enqueue"_s);
        QCOMPARE(line.value(u"status"_s).toInt(), 200);
        QCOMPARE(f.header(id, u"status_id"_s), u"5"_s);
        QCOMPARE(f.header(id, u"ref_id"_s), line.value(u"referenceNumber"_s).toString());
        QCOMPARE(f.value(u"select u_id||'|'||ref_id||'|'||status_id as str from tbl_header_sendes where "
                         u"header_id=? order by id desc limit 1"_s,
                         {id}),
                 f.header(id, u"u_id"_s) + u'|' + f.header(id, u"ref_id"_s) + u"|5"_s);
        const auto built = JsonValue::parse(w.session().str_memo);
        QVERIFY2(built, qPrintable(built.error()));
        QCOMPARE(line.value(u"document"_s).toString(), built.value().toCompact());
        QCOMPARE(built.value().find(u"header.taxid")->text(), f.header(id, u"tax_id"_s));
        QVERIFY(w.session().lastSendAccepted());
        QVERIFY(!f.d->alow);
    }

private slots:
    void initTestCase()
    {
        const QString err = f.start(u"send"_s);
        QVERIFY2(err.isEmpty(), qPrintable(err));
    }
    void cleanupTestCase() { f.stop(); }
    void init()
    {
        f.db.ui->clear();
        QVERIFY(f.authority.clearFaults().isEmpty());
        QVERIFY(f.authority.command({{u"cmd"_s, u"inquiry_lag"_s}, {u"ms"_s, 0}}).isEmpty());
        ExchangeSession::setSettleMinutes(30);
    }

    // The first send of a company fetches the key and the token, the next posts only its packet.
    void sendsInvoiceWithLines()
    {
        f.clearTokens();
        const int id = f.addInvoice(3);
        f.focus(id);
        auto w = f.window();
        const Before b = before(id);
        QTest::mouseClick(w->findChild<QPushButton*>(u"sender"_s), Qt::LeftButton);
        QVERIFY2(f.db.ui->errors.isEmpty(), qPrintable(f.db.ui->errors.join(u'\n')));
        QCOMPARE(endpointsSince(b.journal),
                 (QStringList{u"GET_SERVER_INFORMATION"_s, u"GET_TOKEN"_s, u"normal-enqueue"_s}));
        checkAccepted(id, *w, f.authority.journal().last());
        QCOMPARE(f.sends(id), 1);
        QCOMPARE(f.header(id, u"inno"_s).isEmpty(), false);
        const auto document = JsonValue::parse(w->session().str_memo).value();
        QCOMPARE(document.find(u"body")->elements().size(), 3);
        QCOMPARE(document.find(u"body[2].sstt")->text(), u"کالای مالیاتی 3"_s);
        QVERIFY(memo(*w, "Memo_error").contains(u"------------------------- ارسال بسته"_s));
        QVERIFY(!memo(*w, "mem_normal").isEmpty());
        QCOMPARE(memo(*w, "mem_emza"), w->session().dataSignature);

        // The packet as it went out.
        const auto packet = JsonValue::parse(f.authority.journal().last().value(u"body"_s).toString()).value();
        QCOMPARE(packet.find(u"packets[0].packetType")->text(), u"INVOICE.V01"_s);
        QCOMPARE(packet.find(u"packets[0].retry")->toCompact(), u"false"_s);
        QCOMPARE(packet.find(u"packets[0].uid")->text(), f.header(id, u"u_id"_s));
        QCOMPARE(packet.find(u"packets[0].fiscalId")->text(), SendFixture::kFiscal);
        QCOMPARE(packet.find(u"packets[0].iv")->text().size(), 32);
        QCOMPARE(packet.find(u"packets[0].symmetricKey")->text().size(), 344);

        const int second = f.addInvoice(1);
        const int mark = int(f.authority.journal().size());
        QCOMPARE(send(second, &w), QString());
        QCOMPARE(endpointsSince(mark), QStringList{u"normal-enqueue"_s});
        checkAccepted(second, *w, f.authority.journal().last());
    }

    // A text goes out as it is stored: the document memo shows no-break spaces as blanks and
    // line separators as line breaks, and the send takes nothing back from it.
    void sendsTextsAsStored()
    {
        const int id = f.addInvoice(1);
        const QString text = u"کالای\u00a0ویژه\u2028دوم\u2029سوم"_s;
        f.p->execsql(u"update tbl_page_body set sstt=? where header_id=?"_s, {text, id});
        f.focus(id);
        auto w = f.window();
        QTest::mouseClick(w->findChild<QPushButton*>(u"sender"_s), Qt::LeftButton);
        QVERIFY2(f.db.ui->notices.isEmpty(), qPrintable(f.db.ui->lastNotice()));
        const QJsonObject line = f.authority.journal().last();
        checkAccepted(id, *w, line);
        const auto document = JsonValue::parse(line.value(u"document"_s).toString()).value();
        QCOMPARE(document.find(u"body[0].sstt")->text(), text);
        QVERIFY(w->session().str_body_normal.contains(text));
    }

    // In sandbox mode the sandbox fiscal id signs and sends; stored with a trailing blank, it
    // goes into the packet as stored and into the signed text and the tax id trimmed.
    void sandboxFiscalIdWithBlank()
    {
        f.p->execsql(u"update tbl_sherkat set sandbox_shenase_yekta=? where id=?"_s,
                     {QString(SendFixture::kSandboxFiscal + u' '), f.companyId});
        const int id = invoiceInStatus(0);
        f.p->execsql(u"update tbl_page_header set sand_box=true where id=?"_s, {id});
        f.focus(id);
        auto w = f.window(true);
        const int mark = int(f.authority.journal().size());
        QCOMPARE(runCommand([&] { w->senderClick(); }), QString());
        f.p->execsql(u"update tbl_sherkat set sandbox_shenase_yekta=? where id=?"_s,
                     {SendFixture::kSandboxFiscal, f.companyId});
        const QJsonObject line = f.authority.journal().last();
        QCOMPARE(line.value(u"base"_s).toString(), u"sandbox"_s);
        QCOMPARE(endpointsSince(mark).last(), u"normal-enqueue"_s);
        checkAccepted(id, *w, line);
        const auto packet = JsonValue::parse(line.value(u"body"_s).toString()).value();
        QCOMPARE(packet.find(u"packets[0].fiscalId")->text(), SendFixture::kSandboxFiscal + u' ');
        QVERIFY(f.header(id, u"tax_id"_s).startsWith(SendFixture::kSandboxFiscal + u"0"_s));
    }

    // A re-send gets a new unique id, keeps the tax id and adds a second send record.
    void resend()
    {
        const int id = f.addInvoice(2);
        QCOMPARE(send(id), QString());
        f.p->execsql(u"update tbl_page_header set status_id=3 where id=?"_s, {id}); // rejected: sent again
        const Before first = before(id);
        std::unique_ptr<Tfm_sys> w;
        QCOMPARE(send(id, &w), QString());
        checkAccepted(id, *w, f.authority.journal().last());
        QVERIFY(f.header(id, u"u_id"_s) != first.uid);
        QVERIFY(f.header(id, u"ref_id"_s) != first.ref);
        QCOMPARE(f.header(id, u"tax_id"_s), first.taxId);
        QCOMPARE(f.sends(id), 2);
    }

    // An accepted, enqueued or pending invoice is refused before anything is posted or changed.
    void acceptedOrEnqueuedIsNotSent_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");
        QTest::newRow("accepted") << 1 << u"تایید شده است و دوباره ارسال نمی شود"_s;
        QTest::newRow("enqueued") << 5 << u"در صف سامانه است"_s;
        QTest::newRow("pending") << 6 << u"در انتظار بررسی است و دوباره ارسال نمی شود"_s;
    }
    void acceptedOrEnqueuedIsNotSent()
    {
        QFETCH(int, status);
        QFETCH(QString, said);
        const int id = invoiceInStatus(status);
        f.p->execsql(u"update tbl_page_header set u_id='U-KEPT' where id=?"_s, {id});
        const Before b = before(id);
        QCOMPARE(send(id), u"abort"_s);
        QVERIFY2(f.db.ui->lastNotice().contains(said), qPrintable(f.db.ui->lastNotice()));
        QVERIFY(!endpointsSince(b.journal).contains(u"normal-enqueue"_s));
        QCOMPARE(f.header(id, u"u_id"_s), u"U-KEPT"_s);
        QCOMPARE(f.header(id, u"status_id"_s), QString::number(status));
        QCOMPARE(f.sends(id), 0);
    }

    // An invoice enqueued or pending at the authority can be neither edited nor its lines
    // changed; a rejected one can.
    void lockedWhileAtTheAuthority_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("locked");
        QTest::newRow("enqueued") << 5 << true;
        QTest::newRow("pending") << 6 << true;
        QTest::newRow("rejected") << 3 << false;
    }
    void lockedWhileAtTheAuthority()
    {
        QFETCH(int, status);
        QFETCH(bool, locked);
        const int id = invoiceInStatus(status);
        f.focus(id);
        const QString outcome = runCommand([&] { f.d->tbl_page_header->edit(); });
        QCOMPARE(outcome, locked ? u"abort"_s : QString());
        if (locked) {
            QCOMPARE(f.db.ui->lastNotice(), u"این برگه قابلیت حذف و ویرایش ندارد"_s);
            QCOMPARE(runCommand([&] { f.d->tbl_page_body->edit(); }), u"abort"_s);
        } else {
            f.d->tbl_page_header->cancel();
        }
    }

    // Corrections and returns send the invoice document with their subject and reference;
    // a cancellation sends the cancellation document.
    void derivedInvoices_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("ins");
        QTest::addColumn<int>("lines");
        QTest::newRow("correction") << u"eslah"_s << 2 << 2;
        QTest::newRow("return") << u"bargasht"_s << 4 << 2;
        QTest::newRow("cancellation") << u"ebtal"_s << 3 << 0;
    }
    void derivedInvoices()
    {
        QFETCH(QString, kind);
        QFETCH(int, ins);
        QFETCH(int, lines);
        const int source = f.addInvoice(2);
        QCOMPARE(send(source), QString());
        const int id = f.value(u"select sp_gen_from(?, ?)::text as str"_s, {kind, source}).toInt();
        std::unique_ptr<Tfm_sys> w;
        QCOMPARE(send(id, &w), QString());
        checkAccepted(id, *w, f.authority.journal().last());
        const auto document = JsonValue::parse(w->session().str_memo).value();
        QCOMPARE(document.find(u"header.ins")->toCompact(), QString::number(ins));
        QCOMPARE(document.find(u"header.irtaxid")->text(), f.header(source, u"tax_id"_s));
        QCOMPARE(document.find(u"body")->elements().size(), lines);
        QCOMPARE(document.find(u"header.tprdis") != nullptr, ins != 3);
        QVERIFY(f.header(id, u"tax_id"_s) != f.header(source, u"tax_id"_s));
    }

    // The json button alone numbers the invoice and shows its document, or why there is none.
    void documentButton()
    {
        const int good = invoiceInStatus(0);
        const int bad = invoiceInStatus(0);
        f.p->execsql(u"update tbl_page_header set tdis='1e' where id=?"_s, {bad});
        for (const int id : {good, bad}) {
            f.db.ui->clear();
            f.focus(id);
            auto w = f.window();
            QTest::mouseClick(w->findChild<QPushButton*>(u"b_json_gener"_s), Qt::LeftButton);
            QVERIFY(!f.header(id, u"inno"_s).isEmpty());
            QCOMPARE(w->session().factor_inno, f.header(id, u"inno"_s));
            QCOMPARE(f.header(id, u"status_id"_s), u"0"_s);
            if (id == good) {
                QVERIFY(f.db.ui->notices.isEmpty());
                QVERIFY(memo(*w, "Memo_data").contains(u"taxid_"_s));
            } else {
                QVERIFY2(f.db.ui->lastNotice().contains(u"tdis"_s), qPrintable(f.db.ui->lastNotice()));
                QCOMPARE(memo(*w, "Memo_data"), QString());
            }
        }
    }

    // A document that cannot be normalised or encrypted sends nothing and puts the invoice
    // back to status 0 with the send's message.
    void documentFailures_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("newUid");
        QTest::newRow("no document for subject 5") << u"ins_id"_s << u"5"_s << kNormalFailed << true;
        QTest::newRow("date that does not convert") << u"tarikh"_s << u"14x3/01/15"_s << kNormalFailed << false;
        QTest::newRow("text in a numeric member") << u"tprdis"_s << u"12 or 1"_s << kNormalFailed << false;
        QTest::newRow("encryption") << QString() << QString() << u"خطا در xor"_s << true;
    }
    void documentFailures()
    {
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(QString, message);
        QFETCH(bool, newUid);
        const int id = invoiceInStatus(2);
        f.p->execsql(u"update tbl_page_header set u_id='OLD' where id=?"_s, {id});
        if (!column.isEmpty())
            f.p->execsql(u"update tbl_page_header set "_s + column + u"=? where id=?"_s, {value, id});
        f.focus(id);
        auto w = f.window();
        if (column.isEmpty())
            w->session().payloadEncryptor = [](const JsonValue&) {
                return exchange::Result<exchange::EncryptedPayload>::failure(u"no random bytes"_s);
            };
        const Before b = before(id);
        QCOMPARE(runCommand([&] { w->senderClick(); }), u"abort"_s);
        QVERIFY2(f.db.ui->lastNotice().startsWith(message), qPrintable(f.db.ui->lastNotice()));
        QCOMPARE(f.db.ui->notices.last().header, u"توجه"_s);
        QVERIFY(!endpointsSince(b.journal).contains(u"normal-enqueue"_s));
        QCOMPARE(f.header(id, u"status_id"_s), u"0"_s);
        QCOMPARE(f.header(id, u"u_id"_s) != u"OLD"_s, newUid);
        // The claim, which goes out as soon as the ids are made, is taken back with its record.
        QCOMPARE(f.sends(id), 0);
        QCOMPARE(f.value(u"select dbo.f_send_live(?)::text as str"_s, {id}), u"false"_s);
        QVERIFY(!f.d->alow);
        QVERIFY(!f.d->tbl_page_header->editing());
    }

    // The database refuses the header save of the new ids: the send still ends with status 0
    // and the refusal in its message (not with the aborted transaction's), nothing else of it
    // stays, and the list shows what the database holds.
    void refusedHeaderSave()
    {
        const int id = invoiceInStatus(2);
        f.p->execsql(u"update tbl_page_header set inf_shomare='REFUSE' where id=?"_s, {id});
        f.p->execsql(u"create function dbo.t_refuse_ids() returns trigger language plpgsql as "
                     u"$$ begin raise exception 'شناسه ها پذیرفته نشد'; end $$"_s);
        f.p->execsql(u"create trigger t_refuse_ids before update of u_id on dbo.tbl_page_header for each row "
                     u"when (new.inf_shomare = 'REFUSE') execute function dbo.t_refuse_ids()"_s);
        f.focus(id);
        auto w = f.window();
        const Before b = before(id);
        const QString outcome = runCommand([&] { w->senderClick(); });
        f.p->execsql(u"drop trigger t_refuse_ids on dbo.tbl_page_header"_s);
        f.p->execsql(u"drop function dbo.t_refuse_ids()"_s);
        QCOMPARE(outcome, u"abort"_s);
        QVERIFY2(f.db.ui->lastNotice().startsWith(kNormalFailed), qPrintable(f.db.ui->lastNotice()));
        QVERIFY2(f.db.ui->lastNotice().contains(u"شناسه ها پذیرفته نشد"_s), qPrintable(f.db.ui->lastNotice()));
        QVERIFY(!endpointsSince(b.journal).contains(u"normal-enqueue"_s));
        QCOMPARE(f.header(id, u"status_id"_s), u"0"_s);
        QCOMPARE(f.header(id, u"inno"_s), QString());
        QCOMPARE(f.sends(id), 0);
        QCOMPARE(f.d->tbl_page_header->field(u"inno"_s).asString(), QString());
        QCOMPARE(f.d->tbl_page_header->field(u"status_id"_s).asString(), u"0"_s);
    }

    // An error answer and a packet the authority refuses leave the status and the send
    // records as they were: the claim's record goes again.
    void refusedSends_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<bool>("badAuthorityKey");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("shown");
        // clang-format off
        QTest::newRow("the authority's refusal")
            << QJsonObject{{u"path"_s, u"normal-enqueue"_s}, {u"status"_s, 400}, {u"times"_s, 1},
                           {u"body"_s, u"{\"timestamp\":1,\"message\":\"بسته پذیرفته نشد\"}"_s}}
            << false << QString() << u"بسته پذیرفته نشد"_s;
        QTest::newRow("authority's refusal of the token")
            << QJsonObject{{u"path"_s, u"normal-enqueue"_s}, {u"status"_s, 401}, {u"times"_s, 1},
                           {u"body"_s, u"{\"timestamp\": 1, \"check\": \"token\", \"message\": \"token expired\"}"_s}}
            << false << QString() << u"پیام سامانه: token expired (کد: token)"_s;
        // clang-format on
        QTest::newRow("key that cannot be wrapped") << QJsonObject() << true << QString() << u"symmetricKey"_s;
    }
    void refusedSends()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(bool, badAuthorityKey);
        QFETCH(QString, outcome);
        QFETCH(QString, shown);
        const int id = invoiceInStatus(3);
        if (!fault.isEmpty())
            QVERIFY(f.authority.fault(fault).isEmpty());
        f.focus(id);
        auto w = f.window();
        if (badAuthorityKey) {
            w->session().prepare_signed_request();
            QVERIFY(f.d->token->locate(u"shenase_yekta"_s, SendFixture::kFiscal));
            f.d->token->edit();
            f.d->token->field(u"pub_key"_s).setValue(u"bm90IGEga2V5"_s);
            f.d->token->post();
        }
        const Before b = before(id);
        QCOMPARE(runCommand([&] { w->senderClick(); }), outcome);
        if (badAuthorityKey)
            f.clearTokens();
        const QJsonObject line = f.authority.journal().last();
        QCOMPARE(line.value(u"endpoint"_s).toString(), u"normal-enqueue"_s);
        if (!shown.isEmpty()) {
            QVERIFY2(f.db.ui->lastNotice().contains(shown), qPrintable(f.db.ui->lastNotice()));
            QCOMPARE(f.db.ui->notices.last().header, u"توجه"_s);
        }
        // An error answer reads as a sentence naming the invoice; the answer itself, JSON and
        // all, is in the send log.
        if (!fault.isEmpty()) {
            const QString number = f.header(id, u"inf_shomare"_s);
            const QString invoice = (number.isEmpty() ? QString() : u"شماره "_s + number + u' ') + u"(شاخص %1)"_s.arg(id);
            QVERIFY2(f.db.ui->lastNotice().startsWith(u"سامانه مالیاتی صورت حساب "_s + invoice + u" را نپذیرفت."_s),
                     qPrintable(f.db.ui->lastNotice()));
            QVERIFY(!f.db.ui->lastNotice().contains(u'{'));
            const QString body = fault.value(u"body"_s).toString();
            const QString said = body.section(u'"', -2, -2);
            QVERIFY2(memo(*w, "Memo_error").contains(u'"' + said + u'"'), qPrintable(memo(*w, "Memo_error")));
        }
        QCOMPARE(f.header(id, u"status_id"_s), u"3"_s);
        QCOMPARE(f.header(id, u"ref_id"_s), b.ref);
        QVERIFY(f.header(id, u"u_id"_s) != b.uid); // the unique id of the attempt stays
        QCOMPARE(f.sends(id), 0);
        QVERIFY(!w->session().lastSendAccepted());
        QVERIFY(!f.d->alow);
    }

    // The status 5 and the send record are stored together or not at all; when the store
    // fails after the authority accepted, the record stays marked unknown and the next send
    // learns the outcome by inquiry instead of enqueueing the invoice again.
    void acceptedSendIsStoredWhole()
    {
        const int id = invoiceInStatus(3);
        f.db.exec(u"create function dbo.t_no_send() returns trigger language plpgsql as $$ begin "
                  u"raise exception 'no send records today'; end $$"_s);
        f.db.exec(u"create trigger t_no_send before update on dbo.tbl_header_sendes for each row "
                  u"when (new.header_id = %1) execute function dbo.t_no_send()"_s.arg(id));
        const Before b = before(id);
        const QString outcome = send(id);
        f.db.exec(u"drop trigger t_no_send on dbo.tbl_header_sendes"_s);
        QVERIFY2(outcome.startsWith(kMaybeSent) && outcome.contains(u"no send records today"_s), qPrintable(outcome));
        QCOMPARE(f.authority.journal().last().value(u"status"_s).toInt(), 200);
        QCOMPARE(f.header(id, u"status_id"_s), u"3"_s);
        QCOMPARE(f.header(id, u"ref_id"_s), b.ref);
        QCOMPARE(unknownSends(id), 1);
        QVERIFY(!f.d->alow);

        // The connection is usable afterwards: the next send inquires and settles it.
        QCOMPARE(send(id), u"abort"_s);
        QVERIFY2(f.db.ui->lastNotice().contains(kAlreadyThere), qPrintable(f.db.ui->lastNotice()));
        QCOMPARE(acceptedPackets(id), 1);
        QCOMPARE(unknownSends(id), 0);
        QCOMPARE(f.sends(id), 1);
        QCOMPARE(f.header(id, u"ref_id"_s), lastAcceptedReference(id));
    }

    // A send whose outcome is not known (a time-out, a hang-up, an answer without a result, or
    // any error answer that is not the authority's own refusal) leaves its record marked so,
    // says the invoice may already be at the authority and locks it; the next send first inquires that unique id
    // and sends again only when the authority does not have it. Either way the authority ends
    // with one accepted packet of the invoice.
    void unknownOutcome_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<bool>("atAuthority");
        QTest::newRow("time-out after acceptance")
            << QJsonObject{{u"path"_s, u"normal-enqueue"_s}, {u"delay"_s, 2500}, {u"times"_s, 1}} << true;
        QTest::newRow("connection closed after acceptance")
            << QJsonObject{{u"path"_s, u"normal-enqueue"_s}, {u"hangUp"_s, true}, {u"times"_s, 1}} << true;
        QTest::newRow("accepted without result")
            << QJsonObject{{u"path"_s, u"normal-enqueue"_s}, {u"missing"_s, u"result"_s}, {u"times"_s, 1}} << true;
        // clang-format off
        QTest::newRow("blank reference number, not stored")
            << QJsonObject{{u"path"_s, u"normal-enqueue"_s}, {u"times"_s, 1},
                           {u"body"_s, u"{\"result\":[{\"uid\":\"x\",\"referenceNumber\":\" \"}]}"_s}}
            << false;
        // Only the authority's own refusal settles a send as refused. A gateway's 502 or 504 may
        // come after the authority took the packet, and a 5xx or a body in no shape of the
        // authority's tells nothing either.
        const QString gatewayPage = u"<html><body><h1>502 Bad Gateway</h1></body></html>"_s;
        QTest::newRow("502 after the packet was taken")
            << QJsonObject{{u"path"_s, u"normal-enqueue"_s}, {u"times"_s, 1}, {u"taken"_s, true}, {u"status"_s, 502},
                           {u"body"_s, gatewayPage}, {u"contentType"_s, u"text/html"_s}} << true;
        QTest::newRow("504 with a gateway's JSON after the packet was taken")
            << QJsonObject{{u"path"_s, u"normal-enqueue"_s}, {u"times"_s, 1}, {u"taken"_s, true}, {u"status"_s, 504},
                           {u"body"_s, u"{\"message\":\"upstream timed out\"}"_s}} << true;
        QTest::newRow("500 in the authority's shape after the packet was taken")
            << QJsonObject{{u"path"_s, u"normal-enqueue"_s}, {u"times"_s, 1}, {u"taken"_s, true}, {u"status"_s, 500}}
            << true;
        QTest::newRow("503 that did not take the packet")
            << QJsonObject{{u"path"_s, u"normal-enqueue"_s}, {u"times"_s, 1}, {u"status"_s, 503},
                           {u"body"_s, u"Service Unavailable"_s}, {u"contentType"_s, u"text/plain"_s}} << false;
        QTest::newRow("400 in no shape of the authority's")
            << QJsonObject{{u"path"_s, u"normal-enqueue"_s}, {u"times"_s, 1}, {u"status"_s, 400},
                           {u"body"_s, u"<html>Bad Request</html>"_s}, {u"contentType"_s, u"text/html"_s}} << false;
        // clang-format on
    }
    void unknownOutcome()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(bool, atAuthority);
        const int id = invoiceInStatus(3);
        ExchangeSession::setSettleMinutes(0); // a "not found" settles at once here
        f.p->execsql(u"update tbl_sherkat set read_timer=1 where id=?"_s, {f.companyId});
        QVERIFY(f.authority.fault(fault).isEmpty());
        const QString outcome = send(id);
        f.p->execsql(u"update tbl_sherkat set read_timer=5 where id=?"_s, {f.companyId});
        QVERIFY2(outcome.startsWith(kMaybeSent), qPrintable(outcome));
        QCOMPARE(f.header(id, u"status_id"_s), u"3"_s);
        QCOMPARE(unknownSends(id), 1);
        QCOMPARE(f.value(u"select u_id as str from tbl_header_sendes where header_id=?"_s, {id}), f.header(id, u"u_id"_s));
        QCOMPARE(f.value(u"select dbo.f_edit(?)::text as str"_s, {id}), u"0"_s);
        QVERIFY(!f.d->alow);
        // The delayed packet reaches the authority after the client gave up.
        QTRY_COMPARE_WITH_TIMEOUT(acceptedPackets(id), atAuthority ? 1 : 0, 10000);

        const int mark = int(f.authority.journal().size());
        std::unique_ptr<Tfm_sys> w;
        const QString again = send(id, &w);
        QCOMPARE(endpointsSince(mark).value(0), u"INQUIRY_BY_UID"_s);
        QCOMPARE(acceptedPackets(id), 1);
        QCOMPARE(unknownSends(id), 0);
        QCOMPARE(f.sends(id), 1);
        if (atAuthority) {
            QCOMPARE(again, u"abort"_s);
            QVERIFY2(f.db.ui->lastNotice().contains(kAlreadyThere), qPrintable(f.db.ui->lastNotice()));
            QVERIFY(!endpointsSince(mark).contains(u"normal-enqueue"_s));
            QCOMPARE(f.header(id, u"ref_id"_s), lastAcceptedReference(id));
            QVERIFY(f.header(id, u"status_id"_s) != u"3"_s);
        } else {
            QCOMPARE(again, QString());
            checkAccepted(id, *w, f.authority.journal().last());
        }
    }

    // The authority's inquiry can lag its queue: a "not found" right after a send of unknown
    // outcome proves nothing. Until the settle time since that send has passed the invoice is
    // not sent again, with a message; once the authority shows the packet, the next send finds
    // it; a packet that never arrived is sent again only after the settle time.
    void notFoundRightAfterAnUnknownSend()
    {
        const int id = invoiceInStatus(0);
        QVERIFY(f.authority.command({{u"cmd"_s, u"inquiry_lag"_s}, {u"ms"_s, 4000}}).isEmpty());
        QVERIFY(f.authority.fault({{u"path"_s, u"normal-enqueue"_s}, {u"taken"_s, true}, {u"status"_s, 502}, {u"body"_s, u"Bad Gateway"_s}, {u"contentType"_s, u"text/plain"_s}, {u"times"_s, 1}})
                    .isEmpty());
        QElapsedTimer lagging;
        lagging.start();
        QVERIFY(send(id).startsWith(kMaybeSent));
        const qint64 taken = lagging.elapsed(); // the authority took the packet before this
        QCOMPARE(acceptedPackets(id), 1);

        int mark = int(f.authority.journal().size());
        QCOMPARE(send(id), u"abort"_s);
        QVERIFY2(lagging.elapsed() < 4000, "the inquiry lag ended before the test's second send");
        QVERIFY2(f.db.ui->lastNotice().contains(kNotYetSettled), qPrintable(f.db.ui->lastNotice()));
        QCOMPARE(endpointsSince(mark), QStringList{u"INQUIRY_BY_UID"_s});
        QCOMPARE(unknownSends(id), 1);
        QCOMPARE(f.header(id, u"status_id"_s), u"0"_s);

        // The authority's inquiry has caught up: the packet is found and not sent again.
        QTest::qWait(int(std::max<qint64>(0, taken + 4200 - lagging.elapsed())));
        QCOMPARE(send(id), u"abort"_s);
        QVERIFY2(f.db.ui->lastNotice().contains(kAlreadyThere), qPrintable(f.db.ui->lastNotice()));
        QCOMPARE(acceptedPackets(id), 1);
        QCOMPARE(unknownSends(id), 0);
        QCOMPARE(f.header(id, u"ref_id"_s), lastAcceptedReference(id));

        // A packet that never arrived: refused until the settle time has passed, then sent.
        const int lost = invoiceInStatus(0);
        QVERIFY(f.authority.fault({{u"path"_s, u"normal-enqueue"_s}, {u"status"_s, 503}, {u"times"_s, 1}}).isEmpty());
        QVERIFY(send(lost).startsWith(kMaybeSent));
        mark = int(f.authority.journal().size());
        QCOMPARE(send(lost), u"abort"_s);
        QVERIFY2(f.db.ui->lastNotice().contains(kNotYetSettled), qPrintable(f.db.ui->lastNotice()));
        QVERIFY(!endpointsSince(mark).contains(u"normal-enqueue"_s));
        f.p->execsql(u"update tbl_header_sendes set sent_at = now() - interval '31 minutes' where header_id=?"_s, {lost});
        QCOMPARE(send(lost), QString());
        QCOMPARE(acceptedPackets(lost), 1);
        QCOMPARE(f.header(lost, u"status_id"_s), u"5"_s);
    }

    // An accepted enqueue that the authority's inquiry then answers "not found" (4) is sent
    // again only once the settle time since that enqueue has passed.
    void notFoundEnqueueWaitsTheSettleTime()
    {
        const int id = invoiceInStatus(0);
        QCOMPARE(send(id), QString());
        QCOMPARE(f.header(id, u"status_id"_s), u"5"_s);
        const int send1 = f.value(u"select id::text as str from tbl_header_sendes where header_id=?"_s, {id}).toInt();
        QVERIFY(f.authority.command({{u"cmd"_s, u"set_outcome"_s}, {u"referenceNumber"_s, f.header(id, u"ref_id"_s)}, {u"status"_s, u"NOT_FOUND"_s}})
                    .isEmpty());
        {
            auto w = f.window();
            w->e_val()->setText(f.header(id, u"ref_id"_s));
            w->setPendingSend(send1);
            w->setInvoice(id);
            QCOMPARE(runCommand([&] { w->est_refClick(); }), QString());
        }
        QCOMPARE(f.header(id, u"status_id"_s), u"4"_s);

        const int mark = int(f.authority.journal().size());
        QCOMPARE(send(id), u"abort"_s);
        QVERIFY2(f.db.ui->lastNotice().contains(kNotYetSettled), qPrintable(f.db.ui->lastNotice()));
        QVERIFY(!endpointsSince(mark).contains(u"normal-enqueue"_s));
        f.p->execsql(u"update tbl_header_sendes set sent_at = now() - interval '31 minutes' where header_id=?"_s, {id});
        QCOMPARE(send(id), QString());
        QCOMPARE(f.header(id, u"status_id"_s), u"5"_s);
        QCOMPARE(f.sends(id), 2);
    }

    // An invoice that carries the tax id another invoice of the company went out with (a
    // re-imported workbook makes such invoices) is refused, naming that invoice.
    void taxIdSentByAnotherInvoice()
    {
        const int original = invoiceInStatus(0);
        QCOMPARE(send(original), QString());
        const QString taxId = f.header(original, u"tax_id"_s);
        QVERIFY(!taxId.isEmpty());
        const int copy = invoiceInStatus(0);
        f.p->execsql(u"update tbl_page_header set tax_id=?, inno=? where id=?"_s,
                     {taxId, f.header(original, u"inno"_s), copy});
        const int mark = int(f.authority.journal().size());
        QCOMPARE(send(copy), u"abort"_s);
        const QString notice = f.db.ui->lastNotice();
        QVERIFY2(notice.contains(taxId) && notice.contains(u"برگه "_s + QString::number(original)), qPrintable(notice));
        QVERIFY(!endpointsSince(mark).contains(u"normal-enqueue"_s));
        QCOMPARE(f.header(copy, u"status_id"_s), u"0"_s);
        QCOMPARE(f.sends(copy), 0);
        QCOMPARE(f.header(copy, u"tax_id"_s), taxId);
    }

    // Nothing the authority answers is cut: a reference number far longer than any the
    // authority gives today is stored whole, on the send record and on the invoice.
    void longReferenceNumberStoredWhole()
    {
        const int id = invoiceInStatus(0);
        const QString ref = u"R-"_s + QString(700, u'7');
        QVERIFY(f.authority.fault({{u"path"_s, u"normal-enqueue"_s}, {u"times"_s, 1}, {u"taken"_s, true}, {u"status"_s, 200}, {u"body"_s, u"{\"timestamp\":1,\"result\":[{\"uid\":\"x\",\"referenceNumber\":\"%1\"}]}"_s.arg(ref)}})
                    .isEmpty());
        QCOMPARE(send(id), QString());
        QCOMPARE(f.header(id, u"ref_id"_s), ref);
        QCOMPARE(f.value(u"select ref_id as str from tbl_header_sendes where header_id=?"_s, {id}), ref);
        QCOMPARE(f.header(id, u"status_id"_s), u"5"_s);
    }

    // One fiscal id for both services: each service's key and token are its own, so the
    // sandbox packet never carries the production token.
    void tokenOfItsOwnService()
    {
        const QString pem = QString::fromUtf8(f.keys.privatePem.view());
        const int company = f.addCompany(kOtherFiscal, Tdm::protectKey(pem), kOtherFiscal, Tdm::protectKey(pem));
        f.authority.trust(kOtherFiscal, f.keys.publicPem);
        const int production = f.addInvoice(1, 1, company);
        const int sandbox = f.addInvoice(1, 1, company);
        f.p->execsql(u"update tbl_page_header set sand_box=true where id=?"_s, {sandbox});
        f.clearTokens();
        const int mark = int(f.authority.journal().size());
        std::unique_ptr<Tfm_sys> w;
        QCOMPARE(send(production, &w), QString());
        f.focus(sandbox);
        QCOMPARE(runCommand([&] { w->senderClick(); }), QString());
        QCOMPARE(f.header(production, u"status_id"_s), u"5"_s);
        QCOMPARE(f.header(sandbox, u"status_id"_s), u"5"_s);
        QStringList seen;
        for (const QJsonObject& line : f.authority.journal().mid(mark)) {
            QCOMPARE(line.value(u"status"_s).toInt(), 200);
            seen << line.value(u"base"_s).toString() + u' ' + line.value(u"endpoint"_s).toString();
        }
        QCOMPARE(seen, (QStringList{u"production GET_SERVER_INFORMATION"_s, u"production GET_TOKEN"_s,
                                    u"production normal-enqueue"_s, u"sandbox GET_SERVER_INFORMATION"_s,
                                    u"sandbox GET_TOKEN"_s, u"sandbox normal-enqueue"_s}));
        f.clearTokens();
    }

    // The server closed the window's kept connection just as the packet came on it, reading
    // nothing: the packet goes once more on a fresh connection and is accepted once. When that
    // second packet is refused, the refusal cannot tell whether the first arrived after all, so
    // the outcome is not known and the record stays for the next send to inquire.
    void closedKeptConnection_data()
    {
        QTest::addColumn<bool>("refusedAfterwards");
        QTest::newRow("accepted on a fresh connection") << false;
        QTest::newRow("refused on a fresh connection") << true;
    }
    void closedKeptConnection()
    {
        QFETCH(bool, refusedAfterwards);
        const int first = invoiceInStatus(0);
        const int id = invoiceInStatus(0);
        std::unique_ptr<Tfm_sys> w;
        QCOMPARE(send(first, &w), QString());
        QVERIFY(f.authority.fault({{u"path"_s, u"normal-enqueue"_s}, {u"closeKept"_s, true}, {u"times"_s, 1}}).isEmpty());
        if (refusedAfterwards)
            QVERIFY(f.authority.fault({{u"path"_s, u"normal-enqueue"_s}, {u"status"_s, 400}, {u"times"_s, 1}}).isEmpty());
        const int mark = int(f.authority.journal().size());
        f.focus(id);
        w->set_params_api(false);
        const QString outcome = runCommand([&] { w->senderClick(); });

        const QList<QJsonObject> lines = f.authority.journal().mid(mark);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].value(u"status"_s).toInt(), 0); // closed unread
        QVERIFY(lines[0].value(u"connection"_s) != lines[1].value(u"connection"_s));
        QCOMPARE(f.sends(id), 1);
        if (refusedAfterwards) {
            QVERIFY2(outcome.startsWith(kMaybeSent), qPrintable(outcome));
            QCOMPARE(unknownSends(id), 1);
            QCOMPARE(f.header(id, u"status_id"_s), u"0"_s);
            QCOMPARE(acceptedPackets(id), 0);
        } else {
            QVERIFY2(outcome.isEmpty(), qPrintable(outcome));
            QCOMPARE(acceptedPackets(id), 1);
            QCOMPARE(f.header(id, u"status_id"_s), u"5"_s);
            QVERIFY(w->session().lastSendAccepted());
        }
    }

    // A window lays out no text while hidden; shown, it shows the session's state and texts
    // whole, and from then on follows them as they grow.
    void windowShowsItsSessionOnlyWhenShown()
    {
        const int id = invoiceInStatus(0);
        f.focus(id);
        auto w = f.window();
        QCOMPARE(runCommand([&] { w->senderClick(); }), QString());
        const ExchangeSession& s = w->session();
        auto* respons = w->findChild<QPlainTextEdit*>(u"Mem_Respons"_s);
        QVERIFY(!s.log(ExchangeSession::Log::Mem_Respons).isEmpty());
        for (const char* name : {"Mem_Respons", "Memosend", "Memo_error", "Memo_data", "mem_normal", "Memo_packet"})
            QVERIFY2(w->findChild<QPlainTextEdit*>(QString::fromLatin1(name))->document()->isEmpty(), name);
        QVERIFY(w->findChild<QLineEdit*>(u"api_sorat"_s)->text().isEmpty());

        w->show();
        QCOMPARE(respons->toPlainText(), s.log(ExchangeSession::Log::Mem_Respons));
        QCOMPARE(w->findChild<QPlainTextEdit*>(u"Memosend"_s)->toPlainText(), s.log(ExchangeSession::Log::Memosend));
        QCOMPARE(w->findChild<QPlainTextEdit*>(u"Memo_data"_s)->toPlainText(), QString(s.Memo_data).replace(u'\r', u'\n'));
        QCOMPARE(w->findChild<QPlainTextEdit*>(u"mem_emza"_s)->toPlainText(), s.dataSignature);
        QCOMPARE(w->findChild<QLineEdit*>(u"api_sorat"_s)->text(), s.addresses().api_sorat);
        QCOMPARE(w->findChild<QLineEdit*>(u"shenase_yekta"_s)->text(), SendFixture::kFiscal);

        // Shown, it follows the session; what the user edits there is what the session sends.
        w->e_val()->setText(u"x"_s);
        const int next = invoiceInStatus(0);
        f.focus(next);
        QCOMPARE(runCommand([&] { w->senderClick(); }), QString());
        QCOMPARE(w->e_val()->text(), u"x"_s);
        QCOMPARE(respons->toPlainText(), s.log(ExchangeSession::Log::Mem_Respons));
        QCOMPARE(w->findChild<QPlainTextEdit*>(u"mem_emza"_s)->toPlainText(), s.dataSignature);
    }

    // A batch's session, which no window shows, keeps no logs however many invoices it sends,
    // and still tells of every line.
    void sessionOfNoWindowKeepsNoLogs()
    {
        ExchangeSession s;
        s.configureForCompany(f.companyId, false);
        s.setLogsKept(false);
        QSignalSpy lines(&s, &ExchangeSession::logChanged);
        for (int i = 0; i < 2; ++i) {
            const int id = invoiceInStatus(0);
            f.focus(id);
            QCOMPARE(runCommand([&] { s.send(id); }), QString());
            QCOMPARE(f.header(id, u"status_id"_s), u"5"_s);
        }
        QVERIFY(lines.count() >= 4);
        for (const auto which :
             {ExchangeSession::Log::Mem_Respons, ExchangeSession::Log::Memo_error, ExchangeSession::Log::Memosend})
            QVERIFY(s.log(which).isEmpty());
    }

    // A session takes the company it is handed, not the row the companies list is on, and one
    // that is not there leaves it no identity; the window without an invoice hands the list's row.
    void sessionTakesTheCompanyItIsHanded()
    {
        const QString keylessFiscal = u"N0K3Y1"_s;
        const int keyless = f.addCompany(keylessFiscal, {}, {}, {});
        f.p->activedataset(f.d->tbl_sherkat, QString());
        QVERIFY(f.d->tbl_sherkat->locate(u"id"_s, keyless));
        struct Case {
            qint64 company;
            bool sand;
            QString fiscal;
            bool key;
        };
        ExchangeSession s;
        for (const Case& c : {Case{f.companyId, false, SendFixture::kFiscal, true}, Case{999999, false, {}, false},
                              Case{f.companyId, true, SendFixture::kSandboxFiscal, true}, Case{0, true, {}, false},
                              Case{keyless, false, keylessFiscal, false}}) {
            s.configureForCompany(c.company, c.sand);
            QCOMPARE(s.shenase_yekta(), c.fiscal);
            QCOMPARE(s.hasPrivateKey(), c.key);
        }
        QCOMPARE(f.d->tbl_sherkat->field(u"id"_s).asString().toInt(), keyless);
        QCOMPARE(f.window()->shenase_yekta(), keylessFiscal);
        f.p->execsql(u"delete from tbl_sherkat where id = ?"_s, {keyless});
        f.p->activedataset(f.d->tbl_sherkat, QString());
        QVERIFY(f.d->tbl_sherkat->locate(u"id"_s, f.companyId));
    }

    // The program's database session is killed while the packet is on its way: the accepted
    // send cannot be stored, and the next send settles it by inquiry.
    void sessionKilledDuringEnqueue()
    {
        const int id = invoiceInStatus(0);
        PgSession other(f.db.database);
        const QVariant pid = f.value(u"select pg_backend_pid()::text as str"_s);
        QVERIFY(f.authority.fault({{u"path"_s, u"normal-enqueue"_s}, {u"delay"_s, 1500}, {u"times"_s, 1}}).isEmpty());
        bool killed = false;
        QTimer poll;
        whenClaimed(poll, other, id, [&] { killed = other.value(u"select pg_terminate_backend(?)"_s, {pid}).toBool(); });
        const QString outcome = send(id);
        QVERIFY(killed);
        QVERIFY2(outcome.startsWith(kMaybeSent), qPrintable(outcome));
        QCOMPARE(acceptedPackets(id), 1);
        QCOMPARE(unknownSends(id), 1);

        QCOMPARE(send(id), u"abort"_s);
        QVERIFY2(f.db.ui->lastNotice().contains(kAlreadyThere), qPrintable(f.db.ui->lastNotice()));
        QCOMPARE(acceptedPackets(id), 1);
        QCOMPARE(unknownSends(id), 0);
        QCOMPARE(f.header(id, u"ref_id"_s), lastAcceptedReference(id));
    }

    // A second workstation that tries to claim the invoice while this one's packet is on its
    // way is refused; once the send is over its own send is refused as enqueued.
    void secondWorkstationIsRefused()
    {
        const int id = invoiceInStatus(0);
        PgSession other(f.db.database);
        QVERIFY(f.authority.fault({{u"path"_s, u"normal-enqueue"_s}, {u"delay"_s, 1500}, {u"times"_s, 1}}).isEmpty());
        PgSession::Failure during;
        QTimer poll;
        whenClaimed(poll, other, id, [&] { during = other.failure(u"select sp_claim_send(?, 'OTHER-UID')"_s, {id}); });
        QCOMPARE(send(id), QString());
        QCOMPARE(during.state, u"55P03"_s);
        QVERIFY2(during.message.contains(u"در حال ارسال"_s), qPrintable(during.message));
        QCOMPARE(other.failure(u"select sp_claim_send(?, 'OTHER-UID')"_s, {id}).state, u"55000"_s);
        QCOMPARE(acceptedPackets(id), 1);
        QCOMPARE(f.sends(id), 1);
        QCOMPARE(f.header(id, u"status_id"_s), u"5"_s);
    }

    // The send uses the invoice's own company, whatever row the company dataset shows.
    void invoicesOwnCompany()
    {
        f.authority.trust(kOtherFiscal, f.keys.publicPem);
        const int other = f.addCompany(kOtherFiscal, Tdm::protectKey(QString::fromUtf8(f.keys.privatePem.view())),
                                       QString(), QString());
        const int id = invoiceInStatus(0);
        f.focus(id);
        QVERIFY(f.d->tbl_sherkat->locate(u"id"_s, other)); // a click on another company's row
        auto w = f.window();
        const int mark = int(f.authority.journal().size());
        QCOMPARE(runCommand([&] { w->senderClick(); }), QString());
        QCOMPARE(w->shenase_yekta(), SendFixture::kFiscal);
        const QJsonObject line = f.authority.journal().last();
        QCOMPARE(line.value(u"fiscalId"_s).toString(), SendFixture::kFiscal);
        for (const QJsonObject& l : f.authority.journal().mid(mark))
            QVERIFY(!l.value(u"body"_s).toString().contains(kOtherFiscal));
        checkAccepted(id, *w, line);
    }

    // A session keeps the company key it revealed only while the company row stores that key:
    // a key changed between two sends of one session signs the second.
    void keyChangedBetweenSends()
    {
        auto w = f.window();
        const int first = invoiceInStatus(0);
        f.focus(first);
        QCOMPARE(runCommand([&] { w->senderClick(); }), QString());
        QVERIFY(w->session().lastSendAccepted());

        auto pair = exchange::generateRsaKeyPair(2048);
        QVERIFY2(pair, qPrintable(pair.error()));
        const auto setKey = [this](const exchange::RsaKeyPair& keys) {
            f.authority.trust(SendFixture::kFiscal, keys.publicPem);
            f.p->execsql(u"update tbl_sherkat set co_privatekey=? where id=?"_s,
                         {Tdm::protectKey(QString::fromUtf8(keys.privatePem.view())), f.companyId});
        };
        setKey(pair.value());
        const int second = invoiceInStatus(0);
        f.focus(second);
        const QString outcome = runCommand([&] { w->senderClick(); });
        setKey(f.keys);
        QCOMPARE(outcome, QString());
        checkAccepted(second, *w, f.authority.journal().last());
    }
};

TAVRIX_TEST_MAIN(TestSendInvoice)
#include "test_send_invoice.moc"
