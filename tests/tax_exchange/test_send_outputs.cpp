// What a send makes of fixed invoices (fixed payload key, nonce and time): the document text,
// the filled text, the signing text, the compact payload and its ciphertext, byte for byte as
// the send made them when it still built the document as text and parsed it again.
#include "independent_openssl.h"
#include "send_output_cases.h"
#include "test_data.h"
#include "tax_exchange/core/normaliser.h"
#include "tax_exchange/core/payload_crypto.h"

#include <QCryptographicHash>
#include <QtTest>

namespace {

QByteArray digest(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// The digests kept for each case: name, tax id, signing text, compact payload, "data", the
// document text before and after the normalisation.
QStringList kept(const QString& name)
{
    for (const QString& line : test_data::text(u"send_outputs.txt"_s).split(u'\n')) {
        const QStringList fields = line.split(u'\t');
        if (fields.size() == 7 && fields.first() == name)
            return fields;
    }
    qFatal("no kept outputs for %s", qPrintable(name));
    return {};
}

} // namespace

class TestSendOutputs : public QObject {
    Q_OBJECT
private slots:
    void sameBytes_data()
    {
        QTest::addColumn<int>("index");
        const QList<send_outputs::Case> cases = send_outputs::all();
        for (int i = 0; i < cases.size(); ++i)
            QTest::newRow(qPrintable(cases[i].name)) << i;
    }
    void sameBytes()
    {
        QFETCH(int, index);
        const send_outputs::Case c = send_outputs::all().at(index);
        const QStringList k = kept(c.name);
        auto built = c.cancellation ? exchange::cancellationDocument(c.invoice.header)
                                    : exchange::invoiceDocument(c.invoice);
        QVERIFY2(built, qPrintable(built.error()));
        exchange::InvoiceDocument& doc = built.value();
        QCOMPARE(digest(doc.text().toUtf8()), k[5].toLatin1());

        const auto n = exchange::normal(
            &doc, {c.inno, c.date, c.fiscal, c.taxId}, independent::privatePem(),
            [](const QString&, const QString&) { return exchange::Status::success(); },
            [] { return send_outputs::now(); });
        QVERIFY2(n, qPrintable(n.error()));
        QCOMPARE(n.value().tax_id, k[1]);
        QCOMPARE(digest(n.value().str_body_normal.toUtf8()), k[2].toLatin1());
        QCOMPARE(digest(doc.text().toUtf8()), k[6].toLatin1());
        QCOMPARE(digest(doc.tree().toCompactUtf8()), k[3].toLatin1());

        const auto key = exchange::SecretBytes::copyOf(send_outputs::key());
        const auto payload = exchange::encrypt_xor_aes(doc.tree(), key, send_outputs::nonce());
        QVERIFY2(payload, qPrintable(payload.error()));
        QCOMPARE(digest(payload.value().str_body_aesgcmencrypt.toLatin1()), k[4].toLatin1());
        QCOMPARE(payload.value().ivHex(), QString::fromLatin1(send_outputs::nonce().toHex()));

        // The filled text, parsed as the authority parses it, gives the same signing text.
        QCOMPARE(exchange::normalisedText(doc.text()).value(), n.value().str_body_normal);
        QVERIFY(independent::verifyRs256(independent::keyPair().publicPem, n.value().str_body_normal.toUtf8(),
                                         QByteArray::fromBase64(n.value().dataSignature.toLatin1())));
    }

    void fixedKeyChecked()
    {
        const auto doc = exchange::invoiceDocument(samples::invoice(1)).value();
        const auto shortKey = exchange::SecretBytes::copyOf("short");
        QVERIFY(!exchange::encrypt_xor_aes(doc.tree(), shortKey, send_outputs::nonce()));
        const auto key = exchange::SecretBytes::copyOf(send_outputs::key());
        QVERIFY(!exchange::encrypt_xor_aes(doc.tree(), key, "12 bytes....."));
    }
};

QTEST_GUILESS_MAIN(TestSendOutputs)
#include "test_send_outputs.moc"
