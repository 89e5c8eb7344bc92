// What an answer of the authority costs after it arrived: parsing and indenting it (SetFormat)
// and the database's rows of it (f_json_rows over f_parse_answer), for a realistic inquiry
// answer and for hostile ones at the transport's bounds (kMaxAnswerBytes, kMaxJsonDepth).
// Prints milliseconds, the indented size and the peak memory after each case.
//
//   bench_answer [--runs N]
#include "tax_exchange/core/json_value.h"
#include "tax_exchange/core/my_setformat.h"
#include "tax_exchange/request_transport.h"
#include "tests/support/db_fixture.h"

#include "tools/bench_common/bench_util.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// An inquiry answer of the shape the database reads, with `errors` messages.
QString inquiryAnswer(int errors)
{
    QString list;
    for (int i = 0; i < errors; ++i)
        list += (i ? u","_s : QString()) + u"{\"code\":\"%1\",\"message\":\"مقدار فیلد معتبر نیست %1\","
                                           u"\"errorType\":\"ERROR\"}"_s.arg(1000 + i);
    return u"{\"timestamp\":1700000000000,\"result\":{\"data\":[{\"referenceNumber\":\"a1b2\",\"uid\":\"u1\","
           u"\"status\":\"FAILED\",\"fiscalId\":\"A1B2C3\",\"data\":{\"success\":false,\"error\":["_s +
           list + u"],\"warning\":[]}}]}}"_s;
}

// `levels` nested arrays around zeros that make it about `bytes` long.
QString nested(int levels, qsizetype bytes)
{
    QString s = QString(levels, u'[');
    for (qsizetype i = 0, n = std::max<qsizetype>((bytes - 2 * levels + 1) / 2, 1); i < n; ++i)
        s += i ? u",0"_s : u"0"_s;
    return s + QString(levels, u']');
}

double medianMs(std::vector<qint64> ns)
{
    std::sort(ns.begin(), ns.end());
    return double(ns[ns.size() / 2]) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    bench::prepareEnvironment();
    QCoreApplication app(argc, argv);
    const int runs = bench::argument(app.arguments(), u"--runs"_s, 3);
    bench::Cluster cluster(u"bench-answer"_s);

    DbFixture db;
    if (const QString err = db.start(u"bench_answer"_s); !err.isEmpty())
        bench::die(err);
    Tpatern& p = *db.services;

    const qsizetype cap = kMaxAnswerBytes;
    const int depth = exchange::kMaxJsonDepth;
    const std::vector<std::pair<const char*, QString>> cases = {
        {"inquiry, 20 errors", inquiryAnswer(20)},
        {"inquiry, 2000 errors", inquiryAnswer(2000)},
        {"9 KB at the depth bound", nested(depth, 9 * 1024)},
        {"size bound, flat", nested(1, cap)},
        {"indented bound, at the depth bound", nested(depth, 200 * 1024)},
        {"size bound, at the depth bound", nested(depth, cap)},
    };
    std::printf("%-34s %9s %12s %10s %9s %10s\n", "answer", "bytes", "indented", "format ms", "db ms",
                "peak MiB");
    for (const auto& [name, text] : cases) {
        std::vector<qint64> format, rows;
        QString indented;
        QString count;
        for (int r = 0; r < runs; ++r) {
            QElapsedTimer t;
            t.start();
            indented = exchange::SetFormat(u"JSON"_s, text);
            format.push_back(t.nsecsElapsed());
            if (indented.startsWith(u"error:"_s))
                break;
            t.restart();
            count = p.datasetretunstr(u"select count(*)::text as str from dbo.f_json_rows(dbo.f_parse_answer(?))"_s,
                                      {indented});
            rows.push_back(t.nsecsElapsed());
        }
        if (rows.empty()) {
            std::printf("%-34s %9lld   refused in %.1f ms: %s\n", name, qlonglong(text.toUtf8().size()),
                        medianMs(format), qPrintable(indented));
            continue;
        }
        std::printf("%-34s %9lld %12lld %10.1f %9.1f %10.1f   (%s rows)\n", name, qlonglong(text.toUtf8().size()),
                    qlonglong(indented.size()), medianMs(format), medianMs(rows), bench::mib(bench::peakKib()),
                    qPrintable(count));
    }
    db.stop();
    return 0;
}
