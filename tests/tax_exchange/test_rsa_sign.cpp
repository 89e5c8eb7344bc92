#include "independent_openssl.h"
#include "tax_exchange/core/rsa_sign.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

QByteArray ecPrivatePem()
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    EVP_PKEY_free(key);
    return independent::takeBioText(bio);
}

} // namespace

class TestRsaSign : public QObject {
    Q_OBJECT
private slots:
    // RS256 is deterministic: every accepted form of the same key gives the same signature,
    // and OpenSSL's own verification accepts it.
    void keyForms_data()
    {
        QTest::addColumn<QByteArray>("pem");
        const QByteArray pkcs8 = independent::privatePem();
        QTest::newRow("PKCS#8") << pkcs8;
        QTest::newRow("PKCS#1") << independent::rewritePrivate(pkcs8, true, nullptr);
        QTest::newRow("CR LF lines and blanks around")
            << QByteArray("\r\n  " + QByteArray(pkcs8).replace("\n", "\r\n") + "  \r\n");
    }
    void keyForms()
    {
        QFETCH(QByteArray, pem);
        const QByteArray payload = u"\u06a9\u0627\u0644\u0627#1.50####null"_s.toUtf8();
        const auto r = exchange::Sign_RSA(payload, pem);
        QVERIFY2(r, qPrintable(r.error()));
        static const QRegularExpression base64(u"^[A-Za-z0-9+/]{342}==$"_s);
        QVERIFY2(base64.match(r.value()).hasMatch(), qPrintable(r.value()));
        QVERIFY(independent::verifyRs256(independent::keyPair().publicPem, payload,
                                         QByteArray::fromBase64(r.value().toLatin1())));
        QCOMPARE(r.value(), exchange::Sign_RSA(payload, independent::privatePem()).value());
        // A company's kept key gives the same signature, the first time and from then on.
        QCOMPARE(exchange::signWithKeyOf(u"forms"_s, payload, pem).value(), r.value());
        QCOMPARE(exchange::signWithKeyOf(u"forms"_s, payload, pem).value(), r.value());
    }

    void badKeys_data()
    {
        QTest::addColumn<QByteArray>("pem");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << QByteArray() << u"No private key is given"_s;
        QTest::newRow("blanks") << QByteArray(" \r\n") << u"No private key is given"_s;
        QTest::newRow("not a key") << QByteArray("hello") << u"The private key cannot be read"_s;
        QTest::newRow("broken body") << QByteArray("-----BEGIN RSA PRIVATE KEY-----\nMIIB\n-----END RSA PRIVATE KEY-----\n")
                                     << u"The private key cannot be read"_s;
        QTest::newRow("public key") << independent::keyPair().publicPem << u"The private key cannot be read"_s;
        QTest::newRow("password protected") << independent::rewritePrivate(independent::privatePem(), false, "secret")
                                            << u"protected by a password"_s;
        QTest::newRow("EC key") << ecPrivatePem() << u"not an RSA key"_s;
    }
    void badKeys()
    {
        QFETCH(QByteArray, pem);
        QFETCH(QString, message);
        QElapsedTimer timer;
        timer.start();
        const auto r = exchange::Sign_RSA("x", pem);
        QVERIFY(!r);
        QVERIFY2(r.error().contains(message), qPrintable(r.error()));
        QVERIFY(timer.elapsed() < 10000); // never waits for a password prompt

        // A company whose good key is kept and whose key text turns bad is refused the same way.
        QVERIFY(exchange::signWithKeyOf(u"bad"_s, "x", independent::privatePem()));
        const auto kept = exchange::signWithKeyOf(u"bad"_s, "x", pem);
        QVERIFY(!kept);
        QVERIFY2(kept.error().contains(message), qPrintable(kept.error()));
    }

    // The key of a company is decoded once per key text: a changed text signs with the new key,
    // a refused text leaves no old key to sign with, and companies keep keys of their own.
    void keptKeys()
    {
        const QByteArray payload("token#data#sig");
        const QByteArray first = independent::privatePem();
        const exchange::RsaKeyPair& second = independent::keyPair(1024);
        const QByteArray secondPem = second.privatePem.view().toByteArray();
        const auto verifies = [&payload](const QByteArray& publicPem, const exchange::Result<QString>& s) {
            return s && independent::verifyRs256(publicPem, payload, QByteArray::fromBase64(s.value().toLatin1()));
        };

        const auto a1 = exchange::signWithKeyOf(u"A"_s, payload, first);
        QVERIFY(verifies(independent::keyPair().publicPem, a1));
        const auto a2 = exchange::signWithKeyOf(u"A"_s, payload, secondPem);
        QVERIFY(verifies(second.publicPem, a2));
        QVERIFY(!verifies(independent::keyPair().publicPem, a2));
        QCOMPARE(exchange::signWithKeyOf(u"A"_s, payload, first).value(), a1.value());

        // Another company with the other key, and the plain signature of either text, are untouched.
        QCOMPARE(exchange::signWithKeyOf(u"B"_s, payload, secondPem).value(), a2.value());
        QCOMPARE(exchange::signWithKeyOf(u"A"_s, payload, first).value(), a1.value());
        QCOMPARE(exchange::Sign_RSA(payload, secondPem).value(), a2.value());
        QCOMPARE(exchange::Sign_RSA(payload, first).value(), a1.value());

        // A cut text begins as the kept one does, yet is another key text, never the kept key.
        const auto cut = exchange::signWithKeyOf(u"A"_s, payload, first.left(first.size() / 2));
        QVERIFY(!cut);
        QVERIFY2(cut.error().contains(u"The private key cannot be read"_s), qPrintable(cut.error()));
        QVERIFY(!exchange::signWithKeyOf(u"A"_s, payload, QByteArray()));
        QCOMPARE(exchange::signWithKeyOf(u"A"_s, payload, first).value(), a1.value());
    }

    // A text signed as it is encoded, a piece at a time, has the signature of its UTF-8 bytes:
    // Persian letters, a surrogate pair split at a piece's end or between parts, and lone
    // surrogates (a "?" each, as toUtf8 writes them) included.
    void signedTextIsItsUtf8_data()
    {
        QTest::addColumn<QStringList>("parts");
        const QString pair = u"\U0001F600"_s;
        const QString persian = u"\u06a9\u0627\u0644\u0627\u06cc #"_s;
        QTest::newRow("empty") << QStringList{};
        QTest::newRow("empty parts") << QStringList{QString(), QString()};
        QTest::newRow("ascii") << QStringList{u"token#data#sig"_s};
        QTest::newRow("persian, long") << QStringList{persian.repeated(900), u"#"_s, persian};
        QTest::newRow("pair at a piece's end") << QStringList{QString(2047, u'a') + pair + u"z"_s};
        QTest::newRow("pair between parts") << QStringList{u"ab"_s + pair.left(1), pair.mid(1) + u"c"_s};
        QTest::newRow("lone high at the end") << QStringList{u"abc"_s, pair.left(1)};
        QTest::newRow("lone high inside") << QStringList{u"a"_s + pair.left(1) + u"b"_s};
        QTest::newRow("lone low") << QStringList{pair.mid(1) + u"b"_s};
        QTest::newRow("lone high, then empty") << QStringList{u"a"_s + pair.left(1), QString()};
    }
    void signedTextIsItsUtf8()
    {
        QFETCH(QStringList, parts);
        const QByteArray pem = independent::privatePem();
        const QString joined = parts.join(QString());
        const QString expected = exchange::Sign_RSA(joined.toUtf8(), pem).value();
        QCOMPARE(exchange::Sign_RSA(QStringView(joined), pem).value(), expected);
        QList<QStringView> views(parts.begin(), parts.end());
        const auto signedParts = [&]() -> exchange::Result<QString> {
            switch (views.size()) {
            case 0: return exchange::signWithKeyOf(u"parts"_s, std::initializer_list<QStringView>{}, pem);
            case 1: return exchange::signWithKeyOf(u"parts"_s, {views[0]}, pem);
            case 2: return exchange::signWithKeyOf(u"parts"_s, {views[0], views[1]}, pem);
            default: return exchange::signWithKeyOf(u"parts"_s, {views[0], views[1], views[2]}, pem);
            }
        };
        QCOMPARE(signedParts().value(), expected);
    }

    void verify()
    {
        const QByteArray payload("token#data#sig");
        const QString signature = exchange::Sign_RSA(payload, independent::privatePem()).value();
        const QByteArray pub = independent::keyPair().publicPem;
        QVERIFY(exchange::verify_RSA(payload, signature, pub));
        QVERIFY(!exchange::verify_RSA("token#data#sih", signature, pub));
        QVERIFY(!exchange::verify_RSA(payload, signature.left(100), pub));
        QCOMPARE(exchange::verify_RSA(payload, u"@@@"_s, pub).error(), u"The signature is not Base64 text"_s);
        QVERIFY(exchange::verify_RSA(payload, signature, "junk").error().contains(u"public key"));
        const QByteArray otherPub = independent::keyPair(1024).publicPem;
        QCOMPARE(exchange::verify_RSA(payload, signature, otherPub).error(), u"The signature does not match"_s);
    }
};

QTEST_GUILESS_MAIN(TestRsaSign)
#include "test_rsa_sign.moc"
