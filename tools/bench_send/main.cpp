// Sends invoices end to end, as the send batch does: each invoice is focused in the invoice
// list, an exchange session is configured for it and its send step runs, against
// the substitute authority over TLS on loopback and a throwaway PostgreSQL cluster of its own.
// Prints invoices per second, SQL statements per invoice and peak memory, beside the
// crypto-only time of the same document (what the exchange-core benchmark measures).
//
//   bench_send [--invoices N] [--lines L]
#include "foundation/sql_counter.h"
#include "tax_exchange/core/normaliser.h"
#include "tax_exchange/core/payload_crypto.h"
#include "tax_exchange/core/rsa_sign.h"
#include "tests/tax_exchange/send_fixture.h"

#include "tools/bench_common/bench_util.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using bench::argument;
using bench::die;
using bench::peakKib;

// What the send costs without database and network: normalise and sign the document, encrypt
// it, wrap the key and sign the packet. Median of `runs`, milliseconds.
double cryptoOnlyMs(const ExchangeSession& w, QByteArrayView privateKey, const QByteArray& authorityKey, int runs)
{
    const auto noStore = [](const QString&, const QString&) { return exchange::Status::success(); };
    const exchange::NormalInput in{w.Memo_data, w.factor_inno, w.factor_date,
                                   SendFixture::kFiscal, {}};
    std::vector<qint64> ns;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        const exchange::NormalOutput n = exchange::normal(in, privateKey, noStore).valueOrThrow();
        const exchange::EncryptedPayload p = exchange::encrypt_xor_aes(n.document).valueOrThrow();
        const QString wrapped = exchange::wrap_symmetric_key(p.secretkey, authorityKey).valueOrThrow();
        exchange::Sign_RSA((u"token#"_s + p.str_body_aesgcmencrypt + u'#' + n.dataSignature + u"#key#"_s +
                            SendFixture::kFiscal + u'#' + p.ivHex() + u"#INVOICE.V01#false#"_s + wrapped + u'#' +
                            n.u_id + u"#1#1"_s)
                               .toUtf8(),
                           privateKey)
            .valueOrThrow();
        ns.push_back(t.nsecsElapsed());
    }
    std::sort(ns.begin(), ns.end());
    return double(ns[ns.size() / 2]) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    bench::prepareEnvironment();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int invoices = argument(args, u"--invoices"_s, 1000);
    const int lines = argument(args, u"--lines"_s, 10);

    bench::Cluster cluster(u"bench-send"_s);

    int exitCode = 0;
    {
        SendFixture f;
        if (const QString err = f.start(u"bench"_s); !err.isEmpty())
            die(err);
        std::vector<int> ids;
        for (int i = 0; i < invoices; ++i)
            ids.push_back(f.addInvoice(lines));
        f.focus(ids.front());
        ExchangeSession w; // as the send batch does: one session, no window
        w.set_params_api(false);
        w.prepare_signed_request(); // the authority's key and the token, fetched once per company

        const long memoryBefore = peakKib();
        long long statements = 0, focusStatements = 0;
        qint64 sendNs = 0;
        int failed = 0;
        QElapsedTimer whole;
        whole.start();
        for (const int id : ids) {
            const long long s0 = sql_counter::statements;
            f.focus(id, false);
            w.set_params_api(false);
            const long long s1 = sql_counter::statements;
            QElapsedTimer t;
            t.start();
            if (!runCommand([&] { w.senderClick(); }).isEmpty() || !w.lastSendAccepted())
                ++failed;
            sendNs += t.nsecsElapsed();
            focusStatements += s1 - s0;
            statements += sql_counter::statements - s1;
        }
        const double seconds = double(whole.nsecsElapsed()) / 1e9;
        const int recorded = f.value(u"select count(*)::text as str from tbl_header_sendes"_s).toInt();
        const double crypto = cryptoOnlyMs(w, f.keys.privatePem.view(), f.authority.authorityPublicPem(), 30);

        std::printf("%d invoices of %d lines sent to the substitute authority on loopback (TLS), %d failed, "
                    "%d send records\n",
                    invoices, lines, failed, recorded);
        std::printf("  invoices per second     %9.1f  (%.2f ms each; the send alone %.2f ms)\n", invoices / seconds,
                    1000.0 * seconds / invoices, double(sendNs) / 1e6 / invoices);
        std::printf("  SQL statements/invoice  %9.1f  in the send, plus %.1f to focus the invoice in the list\n",
                    double(statements) / invoices, double(focusStatements) / invoices);
        std::printf("  peak memory             %9.1f MiB  (%.1f MiB before the sends)\n", peakKib() / 1024.0,
                    memoryBefore / 1024.0);
        std::printf("  crypto only             %9.1f  invoices per second (%.2f ms median: normalise and sign, "
                    "encrypt, wrap, packet signature)\n",
                    1000.0 / crypto, crypto);
        if (failed)
            std::printf("  last notice: %s\n", qPrintable(f.db.ui->lastNotice()));
        exitCode = failed ? 1 : 0;
        f.stop();
    }
    cluster.remove();

    const QString core = QStringLiteral(BENCH_TOOLS_DIR) + u"/bench_exchange/bench_exchange"_s;
    if (QFile::exists(core)) {
        QProcess p;
        p.start(core, {u"--runs"_s, u"10"_s});
        p.waitForFinished(300000);
        std::printf("\nexchange-core benchmark (bench_exchange --runs 10):\n%s",
                    p.readAllStandardOutput().constData());
    }
    return exitCode;
}
