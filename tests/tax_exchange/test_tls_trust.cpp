// Whom the exchange's TLS trusts: the system's roots and the installation's extra CA file
// together, over real TLS to substitute authorities on loopback. Each instance makes its own
// CA; one of them plays a system root through the bundle that SSL_CERT_FILE names, which is set
// before the first request of this program because the system's roots are read once.
#include "foundation/core/errors.h"
#include "tax_exchange/request_transport.h"
#include "tests/support/fake_authority_process.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestTlsTrust : public QObject {
    Q_OBJECT
    FakeAuthorityProcess systemRooted; // its CA is in the system-style bundle only
    FakeAuthorityProcess extraRooted;  // its CA is the extra file of most cases
    FakeAuthorityProcess untrusted;    // its CA is in neither, unless a case names it
    QTemporaryDir dir;

    // Posts a server-information request to `target`, trusting `extraCaFile` besides the system.
    static ApiAnswer post(const FakeAuthorityProcess& target, const QString& extraCaFile)
    {
        ApiRequest r;
        r.url = target.productionBase() + u"req/api/self-tsp/sync/GET_SERVER_INFORMATION"_s;
        r.body = "{}";
        r.readTimeoutMs = 20000;
        QNetworkAccessManager client;
        return postRequest(client, r, extraCaFile, nullptr);
    }

    // The message of the request's failure; empty when it was answered (with any status: the
    // body is no valid packet, the connection is what counts).
    static QString failureOf(const FakeAuthorityProcess& target, const QString& extraCaFile)
    {
        try {
            const ApiAnswer a = post(target, extraCaFile);
            return a.status > 0 ? QString() : u"no status"_s;
        } catch (const RuntimeError& e) {
            return e.message();
        }
    }

    static bool copyFile(const QString& from, const QString& to)
    {
        QFile::remove(to);
        return QFile::copy(from, to);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        for (FakeAuthorityProcess* a : {&systemRooted, &extraRooted, &untrusted}) {
            const QString started = a->start();
            QVERIFY2(started.isEmpty(), qPrintable(started));
        }
        QFile ca(systemRooted.caFile());
        QVERIFY(ca.open(QIODevice::ReadOnly));
        QFile bundle(dir.filePath(u"ca-certificates.crt"_s));
        QVERIFY(bundle.open(QIODevice::WriteOnly));
        bundle.write(ca.readAll());
        bundle.close();
        qputenv("SSL_CERT_FILE", QFile::encodeName(bundle.fileName()));
    }

    void systemRootsStayTrustedBesideTheExtraFile()
    {
        QCOMPARE(failureOf(systemRooted, extraRooted.caFile()), QString());
        QCOMPARE(failureOf(extraRooted, extraRooted.caFile()), QString());
        QCOMPARE(failureOf(systemRooted, QString()), QString());
        // Trust is not given away: a server of neither is refused as a TLS failure.
        const QString refused = failureOf(untrusted, extraRooted.caFile());
        QVERIFY2(refused.startsWith(u"ارتباط امن با 127.0.0.1 برقرار نشد: "_s), qPrintable(refused));
        QVERIFY(!failureOf(extraRooted, QString()).isEmpty());
    }

    void anotherExtraFileReplacesTheFirst()
    {
        QCOMPARE(failureOf(extraRooted, extraRooted.caFile()), QString());
        QCOMPARE(failureOf(untrusted, untrusted.caFile()), QString());
        QCOMPARE(failureOf(systemRooted, untrusted.caFile()), QString());
        const QString refused = failureOf(extraRooted, untrusted.caFile());
        QVERIFY2(refused.startsWith(u"ارتباط امن با "_s), qPrintable(refused));
    }

    void extraFileIsReadOnceAndAgainWhenTheSettingNamesAnother()
    {
        const QString file = dir.filePath(u"extra.pem"_s);
        QVERIFY(copyFile(extraRooted.caFile(), file));
        QCOMPARE(failureOf(extraRooted, file), QString());

        // Overwritten in place: the requests keep the roots they read.
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("not a certificate\n");
        }
        QCOMPARE(failureOf(extraRooted, file), QString());
        QCOMPARE(failureOf(extraRooted, file), QString());

        // Once the setting has named another file, coming back reads this one again.
        QCOMPARE(failureOf(untrusted, untrusted.caFile()), QString());
        QCOMPARE(failureOf(extraRooted, file), u"فایل گواهی مورد اعتماد خوانده نشد: "_s + file);
        // A file that did not read is tried again once it is mended.
        QVERIFY(copyFile(untrusted.caFile(), file));
        QCOMPARE(failureOf(untrusted, file), QString());
    }

    void missingExtraFileIsRefusedWithItsName()
    {
        const QString missing = dir.filePath(u"missing.pem"_s);
        QCOMPARE(failureOf(systemRooted, missing), u"فایل گواهی مورد اعتماد خوانده نشد: "_s + missing);
    }
};

TAVRIX_TEST_MAIN(TestTlsTrust)
#include "test_tls_trust.moc"
