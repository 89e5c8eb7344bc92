// Times what the exchange core does for one invoice send (build the document, normalise and
// sign it, encrypt it, wrap the key, sign the packet) for invoices of 1, 20 and 200 lines,
// beside the two RSA-2048 signatures that a send cannot avoid, made with a key decoded once.
// Times are the thread's processor time, so the load of other programs weighs little.
//
//   bench_exchange [--runs N] [--lines L]   (L: one size only, for a profiler)
#include "tax_exchange/core/invoice_document.h"
#include "tax_exchange/core/normaliser.h"
#include "tax_exchange/core/payload_crypto.h"
#include "tax_exchange/core/rsa_keys.h"
#include "tax_exchange/core/rsa_sign.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>
#include <openssl/evp.h>
#include <openssl/pem.h>

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void die(const QString& what)
{
    std::fprintf(stderr, "bench_exchange: %s\n", qPrintable(what));
    std::exit(1);
}

// Every field filled, so nothing is dropped and the document is as large as it gets.
exchange::InvoiceRows invoiceOf(int lines)
{
    exchange::InvoiceRows inv;
    for (const QString& f : exchange::invoiceHeaderFields())
        inv.header.set(f, u"1250000"_s);
    inv.header.set(u"ir_taxid"_s, QString());
    // One list of names for all lines, as the send's rows share their dataset's field names.
    const QStringList lineFields = exchange::invoiceLineFields();
    for (int i = 0; i < lines; ++i) {
        exchange::FieldRow line;
        for (const QString& f : lineFields)
            line.set(f, QString::number(1000 + i) + u".50"_s);
        line.set(u"sstt"_s, u"\u06a9\u0627\u0644\u0627\u06cc \u0634\u0645\u0627\u0631\u0647 "_s + QString::number(i));
        inv.lines << line;
    }
    return inv;
}

qint64 cpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

template <typename F>
qint64 timed(F&& f)
{
    const qint64 start = cpuNs();
    f();
    return cpuNs() - start;
}

double medianMs(std::vector<qint64> ns)
{
    std::sort(ns.begin(), ns.end());
    return double(ns[ns.size() / 2]) / 1e6;
}

// The baseline: RS256 as `openssl speed` measures it, the key decoded once and kept.
class PlainSigner {
public:
    explicit PlainSigner(QByteArrayView pem)
    {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), int(pem.size())), &BIO_free);
        key_.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
        if (!key_)
            die(u"the baseline key cannot be read"_s);
    }
    void sign(QByteArrayView text) const
    {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        unsigned char out[512];
        size_t length = sizeof out;
        if (EVP_DigestSignInit(md.get(), nullptr, EVP_sha256(), nullptr, key_.get()) != 1 ||
            EVP_DigestSign(md.get(), out, &length, reinterpret_cast<const unsigned char*>(text.data()),
                           size_t(text.size())) != 1)
            die(u"the baseline signature failed"_s);
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_{nullptr, &EVP_PKEY_free};
};

struct Timings {
    std::vector<qint64> build, normal, encrypt, packet, whole, baseline;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 200;
    const QStringList args = app.arguments();
    if (const qsizetype i = args.indexOf(u"--runs"_s); i >= 0 && i + 1 < args.size())
        runs = qMax(1, args.at(i + 1).toInt());

    const auto signer = exchange::generateRsaKeyPair(2048);
    const auto authority = exchange::generateRsaKeyPair(2048);
    if (!signer || !authority)
        die(signer ? authority.error() : signer.error());
    const QByteArrayView privateKey = signer.value().privatePem.view();
    const QByteArray authorityKey = authority.value().publicPem;
    const PlainSigner plain(privateKey);
    const auto fixedTime = QDateTime::currentDateTime();
    const exchange::Clock clock = [fixedTime] { return fixedTime; };
    const auto noStore = [](const QString&, const QString&) { return exchange::Status::success(); };
    // The window signs its requests with the company's key kept decoded; so does this run.
    exchange::signWithKeyOf(u"bench"_s, "warm", privateKey).valueOrThrow();

    std::printf("median of %d runs, milliseconds of processor time\n", runs);
    std::printf("%6s %9s %10s %9s %9s %9s %10s %7s\n", "lines", "build", "normalise", "encrypt", "packet", "whole",
                "2 x RS256", "ratio");
    double ratio20 = 0, ratio200 = 0;
    std::vector<int> sizes{1, 20, 200};
    if (const qsizetype i = args.indexOf(u"--lines"_s); i >= 0 && i + 1 < args.size())
        sizes = {qMax(1, args.at(i + 1).toInt())};
    for (const int lines : sizes) {
        const exchange::InvoiceRows invoice = invoiceOf(lines);
        Timings t;
        const int n = lines == 200 ? qMax(1, runs / 4) : runs;
        for (int r = 0; r < n; ++r) {
            // Two signatures beside each run, so that the machine's state weighs on both alike.
            t.baseline.push_back(timed([&] {
                plain.sign("token#data#signature#key#fiscal#iv#INVOICE.V01#false");
                plain.sign("token#data#signature#key#fiscal#iv#INVOICE.V01#false");
            }));
            std::optional<exchange::InvoiceDocument> document;
            exchange::NormalOutput normal;
            exchange::EncryptedPayload payload;
            QString wrapped;
            const qint64 build = timed([&] { document = exchange::invoiceDocument(invoice).valueOrThrow(); });
            const qint64 norm = timed([&] {
                normal = exchange::normal(&*document, {u"1A2B"_s, u"1403/02/16"_s, u"A1B2C3"_s, {}}, privateKey,
                                          noStore, clock)
                             .valueOrThrow();
            });
            const qint64 enc = timed([&] {
                payload = exchange::encrypt_xor_aes(document->tree()).valueOrThrow();
                wrapped = exchange::wrap_symmetric_key(payload.secretkey, authorityKey).valueOrThrow();
            });
            const qint64 packet = timed([&] {
                exchange::signWithKeyOf(u"bench"_s,
                                        {u"token#", payload.str_body_aesgcmencrypt, u"#", normal.dataSignature,
                                         u"#key#A1B2C3#", payload.ivHex(), u"#INVOICE.V01#false#", wrapped, u"#",
                                         normal.u_id, u"#1#1"},
                                        privateKey)
                    .valueOrThrow();
            });
            t.build.push_back(build);
            t.normal.push_back(norm);
            t.encrypt.push_back(enc);
            t.packet.push_back(packet);
            t.whole.push_back(build + norm + enc + packet);
        }
        const double whole = medianMs(t.whole);
        const double signatures = medianMs(t.baseline);
        if (lines == 20)
            ratio20 = whole / signatures;
        if (lines == 200)
            ratio200 = whole / signatures;
        std::printf("%6d %9.3f %10.3f %9.3f %9.3f %9.3f %10.3f %7.2f\n", lines, medianMs(t.build), medianMs(t.normal),
                    medianMs(t.encrypt), medianMs(t.packet), whole, signatures, whole / signatures);
    }
    std::printf("normalise and packet each include one RS256 signature\n");
    std::printf("crypto20_ratio %.2f   (limit 1.2)\n", ratio20);
    std::printf("crypto200_ratio %.2f   (limit 2)\n", ratio200);
    std::printf("bench crypto20_ratio %.2f\n", ratio20);
    std::printf("bench crypto200_ratio %.2f\n", ratio200);
    return 0;
}
