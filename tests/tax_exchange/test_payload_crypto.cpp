#include "independent_openssl.h"
#include "invoice_samples.h"
#include "tax_exchange/core/hex_text.h"
#include "tax_exchange/core/json_value.h"
#include "tax_exchange/core/payload_crypto.h"
#include "tax_exchange/core/rsa_sign.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

using exchange::EncryptedPayload;

namespace {

// A compact-able document: the invoice with its normalisation placeholders filled.
QString sampleDocument(int lines)
{
    auto inv = samples::invoice(lines);
    inv.lines[0].set(u"fee"_s, u"1.50"_s);
    inv.lines[0].set(u"sstt"_s, u"\u06a9\u0627\u0644\u0627\u06cc \u064a\u0643 \\ \"q\""_s);
    QString doc = exchange::say_jason(inv).value();
    return doc.replace(u"taxid_"_s, u"A1B2C304CDB000000001A1"_s)
        .replace(u"fdate_"_s, u"1700000000000"_s)
        .replace(u"now_"_s, u"null"_s);
}

QByteArray compactUtf8(const QString& doc)
{
    return exchange::JsonValue::parse(doc).value().toCompact().toUtf8();
}

QByteArray unhex(const char* h)
{
    return QByteArray::fromHex(h);
}

bool alphanumeric(QByteArrayView v)
{
    for (char c : v)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// Undoes encrypt_xor_aes with separate OpenSSL calls: unwrap, decrypt, un-XOR.
struct Opened {
    QByteArray key, xored, document;
    bool tagOk = false;
};

Opened openIndependently(const EncryptedPayload& p, const QString& wrapped)
{
    Opened o;
    const QByteArray keyHex = independent::oaepDecrypt(independent::privatePem(), QByteArray::fromBase64(wrapped.toLatin1()));
    o.key = QByteArray::fromHex(keyHex);
    o.xored = independent::gcmDecrypt(o.key, QByteArray::fromHex(p.ivHex().toLatin1()),
                                      QByteArray::fromBase64(p.str_body_aesgcmencrypt.toLatin1()), &o.tagOk);
    o.document = exchange::myxor2(o.xored, o.key);
    return o;
}

} // namespace

class TestPayloadCrypto : public QObject {
    Q_OBJECT
private slots:
    // Published AES-256-GCM test cases: 12-byte nonces with and without additional data, and the
    // 8- and 60-byte nonces whose first counter block comes through GHASH.
    void gcmKnownAnswers_data()
    {
        QTest::addColumn<QByteArray>("nonce");
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("aad");
        QTest::addColumn<QByteArray>("sealed");
        const QByteArray p64 = unhex("d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
                                     "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255");
        const QByteArray p60 = p64.left(60);
        const QByteArray aad = unhex("feedfacedeadbeeffeedfacedeadbeefabaddad2");
        QTest::newRow("case 15: 12-byte nonce") << unhex("cafebabefacedbaddecaf888") << p64 << QByteArray()
                                                << unhex("522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
                                                         "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad"
                                                         "b094dac5d93471bdec1a502270e3cc6c");
        QTest::newRow("case 16: with additional data") << unhex("cafebabefacedbaddecaf888") << p60 << aad
                                                       << unhex("522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
                                                                "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662"
                                                                "76fc6ece0f4e1768cddf8853bb2d551b");
        QTest::newRow("case 17: 8-byte nonce") << unhex("cafebabefacedbad") << p60 << aad
                                               << unhex("c3762df1ca787d32ae47c13bf19844cbaf1ae14d0b976afac52ff7d79bba9de0"
                                                        "feb582d33934a4f0954cc2363bc73f7862ac430e64abe499f47c9b1f"
                                                        "3a337dbf46a792c45e454913fe2ea8f2");
        QTest::newRow("case 18: 60-byte nonce")
            << unhex("9313225df88406e555909c5aff5269aa6a7a9538534f7da1e4c303d2a318a728"
                     "c3c0c95156809539fcf0e2429a6b525416aedbf5a0de6a57a637b39b")
            << p60 << aad
            << unhex("5a8def2f0c9e53f1f75d7853659e2a20eeb2b22aafde6419a058ab4f6f746bf4"
                     "0fc0c3b780f244452da3ebf1c5d82cdea2418997200ef82e44ae7e3f"
                     "a44a8266ee1c8eb0c8b5d4cf5ae9f19a");
    }
    void gcmKnownAnswers()
    {
        QFETCH(QByteArray, nonce);
        QFETCH(QByteArray, plain);
        QFETCH(QByteArray, aad);
        QFETCH(QByteArray, sealed);
        const QByteArray key = unhex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
        const auto r = exchange::aes256GcmSeal(key, nonce, plain, aad);
        QVERIFY2(r, qPrintable(r.error()));
        QCOMPARE(r.value().toHex(), sealed.toHex());
        if (aad.isEmpty())
            QCOMPARE(exchange::aesgcmencrypt(plain, key, nonce).value(), QString::fromLatin1(sealed.toBase64()));

        const auto opened = exchange::aes256GcmOpen(key, nonce, sealed, aad);
        QVERIFY2(opened, qPrintable(opened.error()));
        QCOMPARE(opened.value().view().toByteArray(), plain);
        QByteArray tampered = sealed;
        tampered[tampered.size() - 1] = char(tampered.back() ^ 1);
        QCOMPARE(exchange::aes256GcmOpen(key, nonce, tampered, aad).error(), u"The encrypted text does not match its tag"_s);
    }

    // The packet's text is written as it is encrypted, a block at a time: at every length around
    // the blocks' ends it is the Base64 of the whole ciphertext and tag, padding included.
    void gcmTextAtEveryLength_data()
    {
        QTest::addColumn<int>("length");
        for (const int n : {0, 1, 2, 3, 4, 3070, 3071, 3072, 3073, 3074, 6143, 6144, 6145, 100000})
            QTest::newRow(qPrintable(QString::number(n))) << n;
    }
    void gcmTextAtEveryLength()
    {
        QFETCH(int, length);
        QByteArray plain(length, Qt::Uninitialized);
        for (int i = 0; i < length; ++i)
            plain[i] = char(i * 7 + i / 251);
        const QByteArray key(32, 'K');
        const QByteArray nonce("0123456789abcdef");
        const QString text = exchange::aesgcmencrypt(plain, key, nonce).value();
        QCOMPARE(text, QString::fromLatin1(exchange::aes256GcmSeal(key, nonce, plain).value().toBase64()));
    }

    void gcmBadArguments()
    {
        QVERIFY(exchange::aesgcmencrypt("x", QByteArray(16, 'k'), "nonce").error().contains(u"32 bytes"));
        QVERIFY(exchange::aesgcmencrypt("x", QByteArray(32, 'k'), "").error().contains(u"nonce"));
        QVERIFY(!exchange::aes256GcmOpen(QByteArray(32, 'k'), "n", "short"));
    }

    void xorBytes_data()
    {
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<QByteArray>("b");
        QTest::addColumn<QByteArray>("result");
        QTest::newRow("key repeated over the longer first") << QByteArray("\x01\x02\x03\x04\x05", 5)
                                                            << QByteArray("\x10\x20", 2)
                                                            << QByteArray("\x11\x22\x13\x24\x15", 5);
        QTest::newRow("longer second") << QByteArray("\x10\x20", 2) << QByteArray("\x01\x02\x03", 3)
                                       << QByteArray("\x11\x22\x13", 3);
        QTest::newRow("equal lengths") << QByteArray("ab") << QByteArray("ab") << QByteArray();
        QTest::newRow("trailing zeros cut, inner kept") << QByteArray("axbcc") << QByteArray("a_bcc")
                                                        << QByteArray("\x00\x27", 2);
        QTest::newRow("closing brace never cut") << QByteArray("x}") << QByteArray("k")
                                                 << QByteArray("\x13\x16", 2);
        QTest::newRow("empty second") << QByteArray("ab\0", 3) << QByteArray() << QByteArray("ab");
        QTest::newRow("both empty") << QByteArray() << QByteArray() << QByteArray();
    }
    void xorBytes()
    {
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);
        QFETCH(QByteArray, result);
        QCOMPARE(exchange::myxor2(a, b).toHex(), result.toHex());
    }

    void randomStrings()
    {
        QCOMPARE(exchange::alphanumerics().size(), 62);
        const auto s = exchange::GenerateRandomString(62 * 200, exchange::alphanumerics());
        QVERIFY2(s, qPrintable(s.error()));
        QCOMPARE(s.value().size(), 62 * 200);
        QHash<QChar, int> counts;
        for (QChar c : s.value())
            ++counts[c];
        QCOMPARE(counts.size(), 62); // every letter and digit drawn, nothing else
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            QVERIFY2(it.value() > 100 && it.value() < 320, qPrintable(QString(it.key())));
        QCOMPARE(exchange::GenerateRandomString(0, u"ab"_s).value(), QString());
        QCOMPARE(exchange::GenerateRandomString(3, u"\u0627"_s).value(), u"\u0627\u0627\u0627"_s);
        QVERIFY(!exchange::GenerateRandomString(3, QString()));
    }

    // A whole payload opened with separate OpenSSL calls: the compact document comes back,
    // and every value has the form the packet needs.
    void payloadOpensIndependently_data()
    {
        QTest::addColumn<QString>("document");
        QTest::newRow("invoice of 3 lines") << sampleDocument(3);
        QTest::newRow("invoice of 60 lines, many blocks") << sampleDocument(60);
        QTest::newRow("shorter than the key") << u"  {\"a\": 1.50}  "_s;
        QTest::newRow("exactly the key's length") << u"{\"header\":{\"a\":\"0123456789abc\"}}"_s;
    }
    void payloadOpensIndependently()
    {
        QFETCH(QString, document);
        const QByteArray compact = compactUtf8(document.trimmed());
        const auto r = exchange::encrypt_xor_aes(document);
        QVERIFY2(r, qPrintable(r.error()));
        const EncryptedPayload& p = r.value();

        QCOMPARE(p.secretkey.size(), 32);
        QVERIFY(alphanumeric(p.secretkey.view()));
        QCOMPARE(p.iv.size(), 16);
        QVERIFY(alphanumeric(p.iv));
        static const QRegularExpression hex32(u"^[0-9a-f]{32}$"_s);
        QVERIFY(hex32.match(p.ivHex()).hasMatch());
        QCOMPARE(p.ivHex(), exchange::String2Hex(p.iv).toLower());

        const auto wrapped = exchange::wrap_symmetric_key(p.secretkey, independent::keyPair().publicPem);
        QVERIFY2(wrapped, qPrintable(wrapped.error()));
        QCOMPARE(wrapped.value().size(), 344);

        const Opened o = openIndependently(p, wrapped.value());
        QCOMPARE(o.key, p.secretkey.view().toByteArray());
        QVERIFY(o.tagOk);
        QCOMPARE(o.xored, p.str_body_xor.view().toByteArray());
        QCOMPARE(QByteArray::fromBase64(p.str_body_aesgcmencrypt.toLatin1()).size(), o.xored.size() + 16);
        if (compact.size() >= 32) {
            QCOMPARE(o.xored.size(), compact.size());
            QCOMPARE(QString::fromUtf8(o.document), QString::fromUtf8(compact));
        } else {
            // The key is the longer string: the document is repeated over it, and zero bytes at
            // the end (a key letter equal to the document's letter there) are cut.
            QByteArray expected(32, '\0');
            for (int i = 0; i < 32; ++i)
                expected[i] = char(o.key[i] ^ compact[i % compact.size()]);
            while (expected.endsWith('\0'))
                expected.chop(1);
            QCOMPARE(o.xored, expected);
        }
    }

    // The compact form keeps order and numbers and is valid JSON whatever the strings hold.
    void compactDocument()
    {
        const QString doc = sampleDocument(1);
        const QByteArray compact = compactUtf8(doc);
        QVERIFY(compact.startsWith("{\"header\":{\"taxid\":\"A1B2C304CDB000000001A1\",\"indatim\":1700000000000,"));
        QVERIFY(compact.contains("\"fee\":1.50,"));
        QVERIFY(compact.contains(u"\"sstt\":\"\u06a9\u0627\u0644\u0627\u06cc \u064a\u0643 \\\\ \\\"q\\\"\""_s.toUtf8()));
        QVERIFY(compact.endsWith("]}],\"extension\":null}") || compact.endsWith("}],\"extension\":null}"));
        QCOMPARE(QJsonDocument::fromJson(compact).object().value(u"extension"_s).isNull(), true);
    }

    void twoEncryptionsDiffer()
    {
        const QString doc = sampleDocument(1);
        const QByteArray pub = independent::keyPair().publicPem;
        const auto first = exchange::encrypt_xor_aes(doc);
        const auto second = exchange::encrypt_xor_aes(doc);
        QVERIFY(first && second);
        QVERIFY(first.value().str_body_aesgcmencrypt != second.value().str_body_aesgcmencrypt);
        QVERIFY(first.value().ivHex() != second.value().ivHex());
        QVERIFY(first.value().secretkey.view() != second.value().secretkey.view());
        QVERIFY(exchange::wrap_symmetric_key(first.value().secretkey, pub).value() !=
                exchange::wrap_symmetric_key(second.value().secretkey, pub).value());
    }

    void badInput()
    {
        QVERIFY(exchange::encrypt_xor_aes(u"{\"header\": fdate_}"_s).error().startsWith(u"Invalid JSON"));
        QVERIFY(exchange::encrypt_xor_aes(QString()).error().startsWith(u"Invalid JSON"));

        const auto payload = exchange::encrypt_xor_aes(u"{}"_s);
        const exchange::SecretBytes& secret = payload.value().secretkey;
        QVERIFY(exchange::wrap_symmetric_key(secret, "junk").error().startsWith(u"The public key cannot be read"));
        QVERIFY(exchange::wrap_symmetric_key(secret, QByteArray()).error().contains(u"No public key"));
        // 64 characters do not fit OAEP with SHA-256 under a 1024-bit key.
        QVERIFY(exchange::wrap_symmetric_key(secret, independent::keyPair(1024).publicPem)
                    .error()
                    .startsWith(u"RSA-OAEP encryption failed"));
    }

    // The authority publishes its key as a bare Base64 body; the PEM made from it loads, and
    // the authority's side of the wrap reverses it.
    void publishedKeyBody()
    {
        const QString body = exchange::publicKeyPemBody(independent::keyPair().publicPem);
        QVERIFY(!body.contains(u'-') && !body.contains(u'\n'));
        const QByteArray pem = exchange::publicKeyPemFromBody(u" "_s + body + u"\r\n"_s);
        QVERIFY(pem.startsWith("-----BEGIN PUBLIC KEY-----\r\n") && pem.endsWith("\r\n-----END PUBLIC KEY-----"));
        const auto wrapped = exchange::rsa_encrypt_oaep("0123456789abcdef", pem);
        QVERIFY2(wrapped, qPrintable(wrapped.error()));
        QCOMPARE(exchange::rsa_decrypt_oaep(wrapped.value(), independent::privatePem()).value().view(),
                 QByteArrayView("0123456789abcdef"));
        QVERIFY(!exchange::rsa_decrypt_oaep(wrapped.value(), independent::privatePem(1024)));
        QVERIFY(!exchange::rsa_decrypt_oaep(u"***"_s, independent::privatePem()));
    }

    // The same packet opened by Python's cryptography module: the 16-byte-nonce GCM must give
    // byte for byte the same ciphertext there, and the signature must verify.
    void crossCheckWithPython()
    {
        const QString doc = sampleDocument(20);
        const auto p = exchange::encrypt_xor_aes(doc);
        QVERIFY2(p, qPrintable(p.error()));
        const QString wrapped = exchange::wrap_symmetric_key(p.value().secretkey, independent::keyPair().publicPem).value();
        const QString signedText = u"token#"_s + p.value().str_body_aesgcmencrypt + u"#\u06a9\u0627\u0644\u0627"_s;
        const QString signature = exchange::Sign_RSA(signedText.toUtf8(), independent::privatePem()).value();

        QJsonObject req;
        req[u"private_key"_s] = QString::fromLatin1(independent::privatePem());
        req[u"public_key"_s] = QString::fromLatin1(independent::keyPair().publicPem);
        req[u"symmetricKey"_s] = wrapped;
        req[u"iv"_s] = p.value().ivHex();
        req[u"data"_s] = p.value().str_body_aesgcmencrypt;
        req[u"signed_text"_s] = signedText;
        req[u"signature"_s] = signature;

        QProcess python;
        python.start(u"python3"_s, {qEnvironmentVariable("TAVRIX_SOURCE_DIR") + u"/tests/tax_exchange/crosscheck_payload.py"_s});
        QVERIFY2(python.waitForStarted(), "python3 is needed (scripts install it with python3-cryptography)");
        python.write(QJsonDocument(req).toJson(QJsonDocument::Compact));
        python.closeWriteChannel();
        QVERIFY(python.waitForFinished(60000));
        QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
        const QJsonObject answer = QJsonDocument::fromJson(python.readAllStandardOutput()).object();

        QCOMPARE(answer.value(u"key"_s).toString().toLatin1(), p.value().secretkey.view().toByteArray());
        QCOMPARE(answer.value(u"reencrypted"_s).toString(), p.value().str_body_aesgcmencrypt);
        QCOMPARE(answer.value(u"document"_s).toString(), QString::fromUtf8(compactUtf8(doc)));
        QVERIFY(answer.value(u"signature_valid"_s).toBool());
    }
};

QTEST_GUILESS_MAIN(TestPayloadCrypto)
#include "test_payload_crypto.moc"
