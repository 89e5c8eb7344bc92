// Times what the exchange core does for one invoice send (build the document, normalise and
// sign it, encrypt it, wrap the key, sign the packet) for invoices of 1, 20 and 200 lines,
// beside the two RSA-2048 signatures that a send cannot avoid.
//
//   bench_exchange [--runs N]
#include "tax_exchange/core/invoice_document.h"
#include "tax_exchange/core/normaliser.h"
#include "tax_exchange/core/payload_crypto.h"
#include "tax_exchange/core/rsa_keys.h"
#include "tax_exchange/core/rsa_sign.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Every field filled, so nothing is dropped and the document is as large as it gets.
exchange::InvoiceRows invoiceOf(int lines)
{
    exchange::InvoiceRows inv;
    for (const QString& f : exchange::invoiceHeaderFields())
        inv.header.set(f, u"1250000"_s);
    inv.header.set(u"ir_taxid"_s, QString());
    for (int i = 0; i < lines; ++i) {
        exchange::FieldRow line;
        for (const QString& f : exchange::invoiceLineFields())
            line.set(f, QString::number(1000 + i) + u".50"_s);
        line.set(u"sstt"_s, u"\u06a9\u0627\u0644\u0627\u06cc \u0634\u0645\u0627\u0631\u0647 "_s + QString::number(i));
        inv.lines << line;
    }
    return inv;
}

double medianMs(std::vector<qint64>& ns)
{
    std::sort(ns.begin(), ns.end());
    return double(ns[ns.size() / 2]) / 1e6;
}

struct Timings {
    std::vector<qint64> build, normal, encrypt, packet, whole;
};

template <typename F>
qint64 timed(F&& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed();
}

[[noreturn]] void die(const QString& what)
{
    std::fprintf(stderr, "bench_exchange: %s\n", qPrintable(what));
    std::exit(1);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 30;
    const QStringList args = app.arguments();
    if (const qsizetype i = args.indexOf(u"--runs"_s); i >= 0 && i + 1 < args.size())
        runs = qMax(1, args.at(i + 1).toInt());

    const auto signer = exchange::generateRsaKeyPair(2048);
    const auto authority = exchange::generateRsaKeyPair(2048);
    if (!signer || !authority)
        die(signer ? authority.error() : signer.error());
    const QByteArrayView privateKey = signer.value().privatePem.view();
    const QByteArray authorityKey = authority.value().publicPem;
    const exchange::Clock clock = exchange::systemClock();
    const auto noStore = [](const QString&, const QString&) { return exchange::Status::success(); };

    // The two signatures a send cannot avoid, timed beside each run so that the machine's load
    // weighs on both alike.
    const auto twoSignatures = [&] {
        return timed([&] {
            for (int k = 0; k < 2; ++k)
                if (!exchange::Sign_RSA("token#data#signature#key#fiscal#iv#INVOICE.V01#false", privateKey))
                    die(u"signature failed"_s);
        });
    };

    std::printf("median of %d runs, milliseconds\n", runs);
    std::printf("%6s %9s %10s %9s %9s %9s %10s %7s\n", "lines", "build", "normalise", "encrypt", "packet", "whole",
                "2 x RS256", "ratio");
    for (const int lines : {1, 20, 200}) {
        const exchange::InvoiceRows invoice = invoiceOf(lines);
        Timings t;
        std::vector<qint64> baseline;
        for (int r = 0; r < runs; ++r) {
            baseline.push_back(twoSignatures());
            QString document;
            exchange::NormalOutput normal;
            exchange::EncryptedPayload payload;
            QString wrapped;
            const qint64 build = timed([&] { document = exchange::say_jason(invoice).valueOrThrow(); });
            const qint64 norm = timed([&] {
                normal = exchange::normal({document, u"1A2B"_s, u"1403/02/16"_s, u"A1B2C3"_s, {}}, privateKey, noStore,
                                          clock)
                             .valueOrThrow();
            });
            const qint64 enc = timed([&] {
                payload = exchange::encrypt_xor_aes(normal.document).valueOrThrow();
                wrapped = exchange::wrap_symmetric_key(payload.secretkey, authorityKey).valueOrThrow();
            });
            const qint64 packet = timed([&] {
                const QString signedText = u"token#"_s + payload.str_body_aesgcmencrypt + u'#' + normal.dataSignature +
                                           u"#key#A1B2C3#"_s + payload.ivHex() + u"#INVOICE.V01#false#"_s + wrapped +
                                           u'#' + normal.u_id + u"#1#1"_s;
                exchange::Sign_RSA(signedText.toUtf8(), privateKey).valueOrThrow();
            });
            t.build.push_back(build);
            t.normal.push_back(norm);
            t.encrypt.push_back(enc);
            t.packet.push_back(packet);
            t.whole.push_back(build + norm + enc + packet);
        }
        const double whole = medianMs(t.whole);
        const double signatures = medianMs(baseline);
        std::printf("%6d %9.3f %10.3f %9.3f %9.3f %9.3f %10.3f %7.2f\n", lines, medianMs(t.build), medianMs(t.normal),
                    medianMs(t.encrypt), medianMs(t.packet), whole, signatures, whole / signatures);
    }
    std::printf("normalise and packet each include one RS256 signature; the aim for 20 lines is a ratio "
                "of at most 1.5\n");
    return 0;
}
