// The exchange window against the substitute authority over real TLS: the request transport,
// the token cache and the fiscal-information inquiry.
#include "foundation/core/errors.h"
#include "foundation/dataset.h"
#include "foundation/u_dm.h"
#include "tax_exchange/core/json_value.h"
#include "tax_exchange/core/rsa_keys.h"
#include "tax_exchange/request_transport.h"
#include "tax_exchange/u_sys.h"
#include "tests/support/db_fixture.h"
#include "tests/support/fake_authority_process.h"
#include "tests/support/run_command.h"
#include "tests/support/test_env.h"

#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QAbstractItemModelTester>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QString kFiscal = u"A1B2C3"_s;
const QString kSandboxFiscal = u"S9Y8X7"_s;

// A memo or an edit as the user sees it: the window shows its session's state once shown.
QString memo(Tfm_sys& w, const char* name)
{
    w.show();
    auto* m = w.findChild<QPlainTextEdit*>(QString::fromLatin1(name));
    return m ? m->toPlainText() : u"<no memo>"_s;
}

QString edit(Tfm_sys& w, const char* name)
{
    w.show();
    auto* e = w.findChild<QLineEdit*>(QString::fromLatin1(name));
    return e ? e->text() : u"<no edit>"_s;
}

} // namespace

class TestUSysToken : public QObject {
    Q_OBJECT
    DbFixture db;
    Tpatern* p = nullptr;
    std::unique_ptr<Tdm> d;
    FakeAuthorityProcess authority;
    exchange::RsaKeyPair keys;
    QString companyId;

    // A new window for the company, with an empty token cache unless `keepCache`.
    std::unique_ptr<Tfm_sys> window(bool sand = false, bool keepCache = false)
    {
        if (!keepCache)
            while (!d->token->isEmpty()) {
                d->token->first();
                d->token->remove();
            }
        auto w = std::make_unique<Tfm_sys>();
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->set_params_api(sand);
        return w;
    }

    void setCompany(const QString& column, const QVariant& value)
    {
        p->execsql(u"update tbl_sherkat set "_s + column + u" = ? where id = ?"_s, {value, companyId.toInt()});
        p->activedataset(d->tbl_sherkat, QString());
        QVERIFY(d->tbl_sherkat->locate(u"id"_s, companyId));
    }

    QStringList endpointsSince(int from) const { return authority.endpoints().mid(from); }

    QString tokenValue() const
    {
        return d->token->locate(u"shenase_yekta"_s, kFiscal) ? d->token->field(u"token"_s).asString() : QString();
    }

private slots:
    void initTestCase()
    {
        const QString err = db.start(test_env::uniqueDatabaseName(u"sys_token"_s));
        QVERIFY2(err.isEmpty(), qPrintable(err));
        p = db.services.get();
        p->USER_ID = u"0"_s;
        d = std::make_unique<Tdm>();

        const QString started = authority.start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
        authority.pointAt(p->settings);
        auto pair = exchange::generateRsaKeyPair(2048);
        QVERIFY(pair);
        keys = std::move(pair).value();
        authority.trust(kFiscal, keys.publicPem);
        authority.trust(kSandboxFiscal, keys.publicPem);

        const QString pem = QString::fromUtf8(keys.privatePem.view());
        companyId = p->datasetretunstr(
            u"insert into tbl_sherkat (co_name, co_shenase_yekta, co_privatekey, sandbox_shenase_yekta, "
            u"sandbox_privatekey, read_timer) values (?, ?, ?, ?, ?, 5) returning id::text as str"_s,
            {u"شرکت آزمایشی"_s, kFiscal, Tdm::protectKey(pem), kSandboxFiscal, Tdm::protectKey(pem)});
        p->activedataset(d->tbl_sherkat, QString());
        QVERIFY(d->tbl_sherkat->locate(u"id"_s, companyId));
    }
    void cleanupTestCase()
    {
        authority.stop();
        d.reset();
        db.stop();
    }
    void init()
    {
        db.ui->clear();
        QVERIFY(authority.clearFaults().isEmpty());
        authority.pointAt(p->settings);
    }

    void readTimeOut_data()
    {
        QTest::addColumn<QVariant>("read_timer");
        QTest::addColumn<int>("read_time");
        QTest::newRow("null") << QVariant(QMetaType(QMetaType::Int)) << 60000;
        QTest::newRow("five seconds") << QVariant(5) << 5000;
        QTest::newRow("zero is bounded") << QVariant(0) << 60000;
    }
    void readTimeOut()
    {
        QFETCH(QVariant, read_timer);
        QFETCH(int, read_time);
        setCompany(u"read_timer"_s, read_timer);
        auto w = window();
        QCOMPARE(w->session().read_time, read_time);
        setCompany(u"read_timer"_s, 5);
    }

    // Every address follows the mode, and a second call replaces all seven.
    void modeAddresses()
    {
        auto w = window(true);
        const char* edits[] = {"api_token", "api_server_info", "api_fiscal", "api_sorat",
                               "api_est_shmeli", "api_est_uid", "api_est_rn"};
        QCOMPARE(w->shenase_yekta(), kSandboxFiscal);
        for (const char* e : edits)
            QVERIFY2(edit(*w, e).startsWith(authority.sandboxBase()), e);
        QCOMPARE(edit(*w, "api_token"), authority.sandboxBase() + u"req/api/self-tsp/sync/GET_TOKEN"_s);
        QCOMPARE(edit(*w, "api_est_shmeli"),
                 authority.sandboxBase() + u"req/api/tsp/sync/GET_ECONOMIC_CODE_INFORMATION"_s);
        w->set_params_api(false);
        QCOMPARE(w->shenase_yekta(), kFiscal);
        for (const char* e : edits)
            QVERIFY2(edit(*w, e).startsWith(authority.productionBase()), e);
        QCOMPARE(edit(*w, "api_sorat"), authority.productionBase() + u"req/api/self-tsp/async/normal-enqueue"_s);
        QVERIFY(w->session().hasPrivateKey());
        QVERIFY(!memo(*w, "Memo_PrivateKey").contains(u"PRIVATE KEY"_s));
        QCOMPARE(ExchangeSession::say_token_bearer(u"abc"_s), u"Bearer abc"_s);
    }

    // The first signed request of a company fetches the key and the token; the next one only
    // posts itself. The answer reaches the database and the result grid.
    void firstRequestFetchesKeyAndToken()
    {
        auto w = window();
        const int before = int(authority.journal().size());
        QCOMPARE(runCommand([&] { w->b_est_tokenClick(); }), QString());
        QCOMPARE(endpointsSince(before),
                 (QStringList{u"GET_SERVER_INFORMATION"_s, u"GET_TOKEN"_s, u"GET_FISCAL_INFORMATION"_s}));
        for (const QJsonObject& line : authority.journal().mid(before))
            QCOMPARE(line.value(u"status"_s).toInt(), 200);

        QVERIFY(d->token->locate(u"shenase_yekta"_s, kFiscal));
        QCOMPARE(d->token->field(u"encryptionKeyId"_s).asString(), authority.keyId());
        QCOMPARE(d->token->field(u"pub_key"_s).asString(),
                 exchange::publicKeyPemBody(authority.authorityPublicPem()));
        QVERIFY(!d->token->field(u"server_timestamp"_s).asString().isEmpty());
        QVERIFY(!tokenValue().isEmpty());

        auto* pages = w->findChild<QTabWidget*>(u"page_ref"_s);
        QCOMPARE(pages->currentWidget()->objectName(), u"p_nat"_s);
        QVERIFY(w->session().jas_nat->recordCount() > 0);
        QVERIFY(w->session().jas_nat->locate(u"side_param"_s, u"nameTrade"_s));
        QCOMPARE(w->session().jas_nat->field(u"side_val"_s).asString(), u"مؤدی آزمایشی "_s + kFiscal);

        // The signed request carried the cache row's time stamp in both headers.
        const QJsonObject fiscal = authority.journal().last();
        const QJsonObject headers = fiscal.value(u"headers"_s).toObject();
        QCOMPARE(headers.value(u"timestamp"_s).toString(), d->token->field(u"timestamp"_s).asString());
        QCOMPARE(headers.value(u"requestTraceId"_s).toString(), d->token->field(u"timestamp"_s).asString());
        QCOMPARE(headers.value(u"Accept"_s).toString(), u"application/json"_s);
        QCOMPARE(headers.value(u"Content-Type"_s).toString(), u"application/json; charset=utf-8"_s);

        // The second one, clicked on the token page of a new window, posts only itself.
        const int second = int(authority.journal().size());
        auto again = window(false, true);
        QTest::mouseClick(again->findChild<QPushButton*>(u"b_est_token"_s), Qt::LeftButton);
        QVERIFY(db.ui->errors.isEmpty());
        QCOMPARE(endpointsSince(second), QStringList{u"GET_FISCAL_INFORMATION"_s});
    }

    // The production and sandbox fiscal ids are separate rows of the cache.
    void sandboxHasItsOwnRow()
    {
        auto w = window(false);
        QCOMPARE(runCommand([&] { w->b_est_tokenClick(); }), QString());
        auto s = window(true, true);
        const int before = int(authority.journal().size());
        QCOMPARE(runCommand([&] { s->b_est_tokenClick(); }), QString());
        QCOMPARE(endpointsSince(before),
                 (QStringList{u"GET_SERVER_INFORMATION"_s, u"GET_TOKEN"_s, u"GET_FISCAL_INFORMATION"_s}));
        QCOMPARE(authority.journal().last().value(u"base"_s).toString(), u"sandbox"_s);
        QCOMPARE(d->token->recordCount(), 2);
    }

    // The transport follows redirects, except for the economic-code client, for which a 3xx
    // status is an error answer.
    void redirects()
    {
        auto w = window();
        const QString target = authority.sandboxBase() + u"req/api/self-tsp/sync/GET_SERVER_INFORMATION"_s;
        // clang-format off
        QVERIFY(authority.fault({{u"path"_s, u"GET_SERVER_INFORMATION"_s}, {u"base"_s, u"production"_s},
                                 {u"status"_s, 307}, {u"location"_s, target}, {u"times"_s, 1}})
                    .isEmpty());
        // clang-format on
        const int before = int(authority.journal().size());
        QCOMPARE(runCommand([&] { w->b_est_tokenClick(); }), QString());
        const QList<QJsonObject> lines = authority.journal().mid(before);
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0].value(u"status"_s).toInt(), 307);
        QCOMPARE(lines[1].value(u"base"_s).toString(), u"sandbox"_s);
        QCOMPARE(lines[1].value(u"endpoint"_s).toString(), u"GET_SERVER_INFORMATION"_s);
        QCOMPARE(lines[1].value(u"body"_s).toString(), lines[0].value(u"body"_s).toString());

        // clang-format off
        QVERIFY(authority.fault({{u"path"_s, u"GET_ECONOMIC_CODE_INFORMATION"_s}, {u"status"_s, 302},
                                 {u"location"_s, target}, {u"times"_s, 1}})
                    .isEmpty());
        // clang-format on
        ExchangeSession::Exchange x;
        QCOMPARE(runCommand([&] {
                     x = w->session().post_api(ExchangeSession::ApiKind::EconomicCode, edit(*w, "api_est_shmeli"), u"{}"_s);
                 }),
                 QString());
        QVERIFY(!x.ok);
        QCOMPARE(x.status, 302);
        QVERIFY(x.statusLine.startsWith(u"HTTP/1.1 302"_s));
        QCOMPARE(authority.journal().last().value(u"endpoint"_s).toString(), u"GET_ECONOMIC_CODE_INFORMATION"_s);
        const QJsonObject headers = authority.journal().last().value(u"headers"_s).toObject();
        QCOMPARE(headers.value(u"Accept"_s).toString(), u"*/*"_s);
        QVERIFY(!headers.contains(u"timestamp"_s) && !headers.contains(u"Authorization"_s));
    }

    // A redirect to another host, scheme or port is not followed: the token and the signed body
    // never reach it, and the command ends naming where it was sent.
    void redirectElsewhereIsRefused_data()
    {
        QTest::addColumn<QString>("where"); // "localhost", "http" or "other"
        QTest::newRow("another host") << u"localhost"_s;
        QTest::newRow("another scheme") << u"http"_s;
        QTest::newRow("another server") << u"other"_s;
    }
    void redirectElsewhereIsRefused()
    {
        QFETCH(QString, where);
        FakeAuthorityProcess other;
        const QString path = u"req/api/self-tsp/sync/GET_FISCAL_INFORMATION"_s;
        QString target = authority.productionBase() + path;
        if (where == u"localhost"_s) {
            target.replace(u"//127.0.0.1:"_s, u"//localhost:"_s);
        } else if (where == u"http"_s) {
            target.replace(u"https://"_s, u"http://"_s);
        } else {
            const QString started = other.start();
            QVERIFY2(started.isEmpty(), qPrintable(started));
            other.trust(kFiscal, keys.publicPem);
            target = other.productionBase() + path;
        }
        auto w = window();
        // clang-format off
        QCOMPARE(runCommand([&] { w->b_est_tokenClick(); }), QString()); // key and token in the cache
        QVERIFY(authority.fault({{u"path"_s, u"GET_FISCAL_INFORMATION"_s}, {u"status"_s, 307},
                                 {u"location"_s, target}, {u"times"_s, 1}})
                    .isEmpty());
        // clang-format on
        const int before = int(authority.journal().size());
        const QString outcome = runCommand([&] { w->b_est_tokenClick(); });
        QVERIFY2(outcome.contains(u"HTTP/1.1 307"_s) && outcome.contains(target) &&
                     outcome.contains(u"فرستاده نشد"_s),
                 qPrintable(outcome));
        const QList<QJsonObject> lines = authority.journal().mid(before);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].value(u"status"_s).toInt(), 307);
        if (where == u"other"_s)
            QCOMPARE(other.journal().size(), 0);
    }

    // Answers past the size or depth bound end the command with a message naming the bound and
    // the status; an answer at the depth bound is read and reaches the database.
    void boundedAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("nest");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("message"); // empty: the inquiry succeeds
        const int depth = exchange::kMaxJsonDepth;
        const int bytes = int(kMaxAnswerBytes);
        const QString tooDeep = u"nested more than %1 levels deep"_s.arg(depth);
        QTest::newRow("at the depth bound") << 200 << depth << 2000 << QString();
        QTest::newRow("past the depth bound") << 200 << depth + 1 << 2000 << tooDeep;
        QTest::newRow("deep and small") << 200 << 5000 << 0 << tooDeep;
        QTest::newRow("indented past its bound") << 200 << depth << 300000 << u"the indented text is longer"_s;
        QTest::newRow("past the size bound") << 200 << 1 << bytes + 100 << u"حد مجاز"_s;
        QTest::newRow("error answer past the size bound") << 500 << 1 << bytes + 100 << u"حد مجاز"_s;
    }
    void boundedAnswers()
    {
        QFETCH(int, status);
        QFETCH(int, nest);
        QFETCH(int, size);
        QFETCH(QString, message);
        auto w = window();
        QCOMPARE(runCommand([&] { w->b_est_tokenClick(); }), QString());
        // clang-format off
        QVERIFY(authority.fault({{u"path"_s, u"GET_FISCAL_INFORMATION"_s}, {u"status"_s, status}, {u"nest"_s, nest},
                                 {u"size"_s, size}, {u"times"_s, 1}})
                    .isEmpty());
        // clang-format on
        w->session().jas_nat->close();
        const QString outcome = runCommand([&] { w->b_est_tokenClick(); });
        if (message.isEmpty()) {
            QCOMPARE(outcome, QString());
            QVERIFY(w->session().jas_nat->recordCount() > 0);
            return;
        }
        QVERIFY2(outcome.contains(message) && outcome.contains(u"HTTP/1.1 %1"_s.arg(status)), qPrintable(outcome));
        QVERIFY(!w->session().jas_nat->active());
    }

    // A 2xx answer that is not JSON is shown as the parser's message, and the command ends
    // with it and the status.
    void nonJsonAnswerIsShown()
    {
        auto w = window();
        // clang-format off
        QVERIFY(authority.fault({{u"path"_s, u"GET_FISCAL_INFORMATION"_s}, {u"status"_s, 200},
                                 {u"body"_s, u"OK"_s}, {u"contentType"_s, u"text/plain"_s}, {u"times"_s, 1}})
                    .isEmpty());
        // clang-format on
        const QString outcome = runCommand([&] { w->b_est_tokenClick(); });
        QVERIFY2(memo(*w, "Mem_Respons").split(u'\n').last().startsWith(u"error:"_s),
                 qPrintable(memo(*w, "Mem_Respons")));
        QVERIFY2(outcome.startsWith(u"پاسخ سامانه (HTTP/1.1 200 OK) خوانده نشد:\rerror:"_s), qPrintable(outcome));
    }

    // A fiscal id stored with a trailing blank keys the cache and names the user untrimmed, and
    // is trimmed only in the token's signed text.
    void fiscalIdWithTrailingBlank()
    {
        setCompany(u"co_shenase_yekta"_s, QString(kFiscal + u' '));
        auto w = window();
        const int before = int(authority.journal().size());
        const QString outcome = runCommand([&] { w->b_est_tokenClick(); });
        setCompany(u"co_shenase_yekta"_s, kFiscal);
        QCOMPARE(outcome, QString());
        QVERIFY(d->token->locate(u"shenase_yekta"_s, QString(kFiscal + u' ')));
        QVERIFY(!d->token->locate(u"shenase_yekta"_s, kFiscal));
        const QJsonObject token = authority.journal().at(before + 1);
        QCOMPARE(token.value(u"endpoint"_s).toString(), u"GET_TOKEN"_s);
        QVERIFY(token.value(u"body"_s).toString().contains(u"\"username\": \"A1B2C3 \""_s));
        QCOMPARE(token.value(u"fiscalId"_s).toString(), kFiscal);
    }

    // A row deleted from the token grid is fetched again by the next request.
    void deletedRowIsFetchedAgain()
    {
        auto w = window();
        auto* grid = w->findChild<QTableView*>(u"grid_tokens"_s);
        QAbstractItemModelTester masked(grid->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(runCommand([&] { w->b_est_tokenClick(); }), QString());
        QCOMPARE(grid->model()->rowCount(), 1);
        grid->setCurrentIndex(grid->model()->index(0, 0));
        auto* del = grid->findChild<QAction*>(u"act_delete_token"_s);
        QCOMPARE(del->shortcut(), QKeySequence(QKeySequence::Delete));
        del->trigger();
        QCOMPARE(d->token->recordCount(), 0);
        const int before = int(authority.journal().size());
        QCOMPARE(runCommand([&] { w->b_est_tokenClick(); }), QString());
        QCOMPARE(endpointsSince(before),
                 (QStringList{u"GET_SERVER_INFORMATION"_s, u"GET_TOKEN"_s, u"GET_FISCAL_INFORMATION"_s}));
    }

    // A refused token leaves the row without one; the next request skips the key, asks for the
    // token again and signs it with the row's earlier time stamp.
    void failedTokenIsAskedAgain()
    {
        auto w = window();
        const QString persian = u"{\"message\":\"امضا نامعتبر است\"}"_s;
        // clang-format off
        QVERIFY(authority.fault({{u"path"_s, u"GET_TOKEN"_s}, {u"status"_s, 401}, {u"body"_s, persian},
                                 {u"times"_s, 1}}).isEmpty());
        // clang-format on
        const int before = int(authority.journal().size());
        QCOMPARE(runCommand([&] { w->b_est_tokenClick(); }), u"abort"_s);
        QCOMPARE(endpointsSince(before), (QStringList{u"GET_SERVER_INFORMATION"_s, u"GET_TOKEN"_s}));
        QCOMPARE(db.ui->lastNotice(), u"خطا در گرفتن توکن\rپیام سامانه: امضا نامعتبر است"_s);
        QVERIFY(d->token->locate(u"shenase_yekta"_s, kFiscal));
        QVERIFY(d->token->field(u"token"_s).asString().isEmpty());
        const QString rowStamp = d->token->field(u"timestamp"_s).asString();
        QVERIFY(memo(*w, "Memo_error").contains(u"امضا نامعتبر است"_s));

        const int retry = int(authority.journal().size());
        QCOMPARE(runCommand([&] { w->b_est_tokenClick(); }), QString());
        QCOMPARE(endpointsSince(retry), (QStringList{u"GET_TOKEN"_s, u"GET_FISCAL_INFORMATION"_s}));
        const QJsonObject token = authority.journal().at(retry);
        QCOMPARE(token.value(u"status"_s).toInt(), 200);
        QCOMPARE(token.value(u"headers"_s).toObject().value(u"timestamp"_s).toString(), rowStamp);
    }

    // Error bodies of the key fetch end the command with what the authority said: Persian
    // intact, an empty or non-JSON body as the status and the body. The error log keeps the
    // formatted text, a non-JSON body's as the parser's message and the status.
    void errorBodies_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("logged");
        const QString status = u"پاسخ سامانه: HTTP/1.1 503 Service Unavailable"_s;
        QTest::newRow("persian") << u"{\"error\":\"سرویس در دسترس نیست\",\"code\":503}"_s
                                 << u"پیام سامانه: سرویس در دسترس نیست (کد: 503)"_s
                                 << u"\"error\": \"سرویس در دسترس نیست\""_s;
        QTest::newRow("empty") << QString() << status << u"error:"_s;
        QTest::newRow("not json") << u"<html>Bad gateway</html>"_s << status + u"\r<html>Bad gateway</html>"_s
                                  << u"error:"_s;
    }
    void errorBodies()
    {
        QFETCH(QString, body);
        QFETCH(QString, shown);
        QFETCH(QString, logged);
        auto w = window();
        // clang-format off
        QVERIFY(authority.fault({{u"path"_s, u"GET_SERVER_INFORMATION"_s}, {u"status"_s, 503}, {u"body"_s, body},
                                 {u"contentType"_s, u"text/plain; charset=utf-8"_s}, {u"times"_s, 1}})
                    .isEmpty());
        // clang-format on
        QCOMPARE(runCommand([&] { w->b_est_tokenClick(); }), u"abort"_s);
        const ScriptedUi::Notice notice = db.ui->notices.last();
        QCOMPARE(notice.header, u"توجه"_s);
        QCOMPARE(notice.msg, u"خطا در گرفتن اطلاعات سرور\r"_s + shown);
        const QString log = w->session().log(ExchangeSession::Log::Memo_error);
        QVERIFY2(log.contains(logged), qPrintable(log));
        if (logged == u"error:"_s) {
            // The parser's message follows, then the status that came with the body.
            const QString parser = log.section(u"error:"_s, 1).section(u"HTTP/1.1 503 Service Unavailable"_s, 0, 0);
            QVERIFY2(!parser.trimmed().isEmpty() && log.contains(u"HTTP/1.1 503 Service Unavailable"_s), qPrintable(log));
        }
        QVERIFY(!d->token->locate(u"shenase_yekta"_s, kFiscal));
    }

    // An error answer to the inquiry itself is a notice; nothing goes to the database.
    void fiscalErrorIsANotice()
    {
        auto w = window();
        QCOMPARE(runCommand([&] { w->b_est_tokenClick(); }), QString());
        const int rows = w->session().jas_nat->recordCount();
        QVERIFY(authority.command({{u"cmd"_s, u"expire_tokens"_s}}).isEmpty());
        QCOMPARE(runCommand([&] { w->b_est_tokenClick(); }), QString());
        QCOMPARE(authority.journal().last().value(u"check"_s).toString(), u"token"_s);
        QCOMPARE(db.ui->notices.last().header, u"توجه"_s);
        QVERIFY(db.ui->lastNotice().contains(u"the token has expired"_s));
        QCOMPARE(w->session().jas_nat->recordCount(), rows);
        QVERIFY(!tokenValue().isEmpty()); // the row keeps its token until it is deleted
    }

    // An answer without a member the exchange needs ends the command and stores nothing.
    void missingMembers_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("missing");
        QTest::newRow("public key") << u"GET_SERVER_INFORMATION"_s << u"result.data.publicKeys[0].key"_s;
        QTest::newRow("server time") << u"GET_SERVER_INFORMATION"_s << u"timestamp"_s;
        QTest::newRow("token") << u"GET_TOKEN"_s << u"result.data.token"_s;
    }
    void missingMembers()
    {
        QFETCH(QString, path);
        QFETCH(QString, missing);
        auto w = window();
        QVERIFY(authority.fault({{u"path"_s, path}, {u"missing"_s, missing}, {u"times"_s, 1}}).isEmpty());
        const QString outcome = runCommand([&] { w->b_est_tokenClick(); });
        QVERIFY2(outcome.contains(missing), qPrintable(outcome));
        if (path == u"GET_TOKEN"_s)
            QVERIFY(tokenValue().isEmpty());
        else
            QVERIFY(!d->token->locate(u"shenase_yekta"_s, kFiscal));
    }

    // Without a fiscal id or a key nothing is sent.
    void presenceChecks_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("message");
        QTest::newRow("fiscal id") << u"co_shenase_yekta"_s << u"شناسه یکتا مشخص نیست"_s;
        QTest::newRow("private key") << u"co_privatekey"_s << u"کلید خصوصی درج نشده است"_s;
    }
    void presenceChecks()
    {
        QFETCH(QString, column);
        QFETCH(QString, message);
        const QString kept = p->datasetretunstr(u"select "_s + column + u" as str from tbl_sherkat where id = ?"_s,
                                                {companyId.toInt()});
        setCompany(column, QVariant(QMetaType(QMetaType::QString)));
        auto w = window();
        const int before = int(authority.journal().size());
        QCOMPARE(runCommand([&] { w->b_est_tokenClick(); }), u"abort"_s);
        QCOMPARE(db.ui->lastNotice(), message);
        QCOMPARE(int(authority.journal().size()), before);
        setCompany(column, kept);
    }

    // A server that does not answer within the read time-out fails the request, and so does
    // one that trickles its answer: the time-out bounds the whole request, however steadily
    // the bytes come.
    void readTimeOutEndsTheRequest_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("value");
        QTest::newRow("silent") << u"delay"_s << 4000;
        QTest::newRow("a byte every 100 ms") << u"trickle"_s << 100;
    }
    void readTimeOutEndsTheRequest()
    {
        QFETCH(QString, fault);
        QFETCH(int, value);
        auto w = window();
        w->session().read_time = 1500;
        QVERIFY(authority.fault({{u"path"_s, u"GET_SERVER_INFORMATION"_s}, {fault, value}, {u"times"_s, 1}})
                    .isEmpty());
        const QString outcome = runCommand([&] { w->b_est_tokenClick(); });
        QVERIFY2(outcome.contains(u"زمان انتظار (1.5 ثانیه)"_s), qPrintable(outcome));
        QVERIFY(!d->token->locate(u"shenase_yekta"_s, kFiscal));
    }

    // TLS is verified: a certificate for another host name, or one whose CA is not trusted,
    // refuses the connection before anything is sent.
    void tlsIsVerified_data()
    {
        QTest::addColumn<QStringList>("hosts");
        QTest::addColumn<bool>("trustCa");
        QTest::newRow("other host name") << QStringList{u"other.invalid"_s} << true;
        QTest::newRow("untrusted CA") << QStringList{} << false;
    }
    void tlsIsVerified()
    {
        QFETCH(QStringList, hosts);
        QFETCH(bool, trustCa);
        FakeAuthorityProcess other;
        const QString started = other.start({hosts, {}, {}});
        QVERIFY2(started.isEmpty(), qPrintable(started));
        other.trust(kFiscal, keys.publicPem);
        other.pointAt(p->settings);
        if (!trustCa)
            p->settings.extraCaFile.clear();
        auto w = window();
        const QString outcome = runCommand([&] { w->b_est_tokenClick(); });
        QVERIFY2(outcome.startsWith(u"ارتباط امن با 127.0.0.1 برقرار نشد"_s), qPrintable(outcome));
        QVERIFY(other.journal().isEmpty());
        QVERIFY(!d->token->locate(u"shenase_yekta"_s, kFiscal));
    }

    // The token and the private key appear in no log, memo, notice or grid cell.
    void noSecretsShown()
    {
        auto w = window();
        QCOMPARE(runCommand([&] { w->b_est_tokenClick(); }), QString());
        QVERIFY(authority.command({{u"cmd"_s, u"expire_tokens"_s}}).isEmpty());
        QCOMPARE(runCommand([&] { w->b_est_tokenClick(); }), QString()); // an error answer as a notice
        const QString token = tokenValue();
        QVERIFY(token.size() > 16);
        const QString keyBody = QString::fromUtf8(keys.privatePem.view()).section(u'\n', 1, 1);
        QVERIFY(keyBody.size() > 16);

        const QString sent = memo(*w, "Memosend");
        QVERIFY(sent.contains(u"Authorization: Bearer ********"_s));
        QVERIFY(sent.contains(u"requestTraceId: "_s));
        QVERIFY(sent.contains(u"POST /production/req/api/self-tsp/sync/GET_FISCAL_INFORMATION HTTP/1.1"_s));
        QStringList shown{sent, memo(*w, "Mem_Respons"), memo(*w, "Memo_error"), memo(*w, "Memo_PrivateKey"),
                          p->LAST_EROR};
        for (const ScriptedUi::Notice& n : db.ui->notices)
            shown << n.msg;
        auto* grid = w->findChild<QTableView*>(u"grid_tokens"_s);
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            for (int c = 0; c < grid->model()->columnCount(); ++c)
                shown << grid->model()->index(r, c).data().toString();
        QVERIFY(memo(*w, "Mem_Respons").contains(u"\"token\": \"********\""_s));
        for (const QString& s : shown) {
            QVERIFY2(!s.contains(token), "the token is shown");
            QVERIFY2(!s.contains(keyBody), "the private key is shown");
        }
    }
};

TAVRIX_TEST_MAIN(TestUSysToken)
#include "test_u_sys_token.moc"
