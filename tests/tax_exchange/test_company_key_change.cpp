// The exchange window signs with the company's key as it stands at set_params_api, though the
// decoded key is kept between windows: the substitute authority checks every signature over
// real TLS against the public key it holds for the fiscal id.
#include "foundation/u_dm.h"
#include "tax_exchange/core/rsa_keys.h"
#include "tax_exchange/u_sys.h"
#include "tests/support/db_fixture.h"
#include "tests/support/fake_authority_process.h"
#include "tests/support/run_command.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QJsonObject>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QString kFiscal = u"K1E2Y3"_s;

} // namespace

class TestCompanyKeyChange : public QObject {
    Q_OBJECT
    DbFixture db;
    Tpatern* p = nullptr;
    std::unique_ptr<Tdm> d;
    FakeAuthorityProcess authority;
    QString companyId;

    void setKey(const QString& pem)
    {
        p->execsql(u"update tbl_sherkat set co_privatekey = ? where id = ?"_s,
                   {Tdm::protectKey(pem), companyId.toInt()});
        p->activedataset(d->tbl_sherkat, QString());
        QVERIFY(d->tbl_sherkat->locate(u"id"_s, companyId));
    }

    // Runs the fiscal inquiry in a new window with an empty token cache, so that the token
    // request and the inquiry are both signed. Returns the command's outcome.
    QString fiscalInquiry()
    {
        while (!d->token->isEmpty()) {
            d->token->first();
            d->token->remove();
        }
        Tfm_sys w;
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.set_params_api(false);
        return runCommand([&] { w.b_est_tokenClick(); });
    }

    // The statuses the authority gave the signed requests since journal line `from`.
    QList<int> signedStatusesSince(qsizetype from) const
    {
        QList<int> statuses;
        for (const QJsonObject& line : authority.journal().mid(from))
            if (line.value(u"endpoint"_s).toString() != u"GET_SERVER_INFORMATION"_s)
                statuses << line.value(u"status"_s).toInt();
        return statuses;
    }

private slots:
    void initTestCase()
    {
        const QString err = db.start(test_env::uniqueDatabaseName(u"key_change"_s));
        QVERIFY2(err.isEmpty(), qPrintable(err));
        p = db.services.get();
        p->USER_ID = u"0"_s;
        d = std::make_unique<Tdm>();
        const QString started = authority.start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
        authority.pointAt(p->settings);
        companyId = p->datasetretunstr(u"insert into tbl_sherkat (co_name, co_shenase_yekta, read_timer) "
                                       u"values (?, ?, 20) returning id::text as str"_s,
                                       {u"شرکت کلید"_s, kFiscal});
        p->activedataset(d->tbl_sherkat, QString());
        QVERIFY(d->tbl_sherkat->locate(u"id"_s, companyId));
    }
    void cleanupTestCase()
    {
        authority.stop();
        d.reset();
        db.stop();
    }

    void changedKeySignsFromTheNextWindowOn()
    {
        const exchange::RsaKeyPair first = exchange::generateRsaKeyPair(2048).valueOrThrow();
        const exchange::RsaKeyPair second = exchange::generateRsaKeyPair(2048).valueOrThrow();

        authority.trust(kFiscal, first.publicPem);
        setKey(QString::fromUtf8(first.privatePem.view()));
        qsizetype from = authority.journal().size();
        QCOMPARE(fiscalInquiry(), QString());
        QCOMPARE(fiscalInquiry(), QString());
        QCOMPARE(signedStatusesSince(from), (QList<int>{200, 200, 200, 200}));

        // The company gets a new key and the authority learns it: the old one must not sign.
        authority.trust(kFiscal, second.publicPem);
        setKey(QString::fromUtf8(second.privatePem.view()));
        from = authority.journal().size();
        QCOMPARE(fiscalInquiry(), QString());
        QCOMPARE(signedStatusesSince(from), (QList<int>{200, 200}));

        // A key text that does not read ends the command with its message, and nothing signed
        // goes out with the key kept before it.
        setKey(u"-----BEGIN PRIVATE KEY-----\nMIIB\n-----END PRIVATE KEY-----\n"_s);
        from = authority.journal().size();
        const QString refused = fiscalInquiry();
        QVERIFY2(refused.contains(u"The private key cannot be read"_s), qPrintable(refused));
        QCOMPARE(signedStatusesSince(from), QList<int>{});
    }
};

TAVRIX_TEST_MAIN(TestCompanyKeyChange)
#include "test_company_key_change.moc"
