// What one invoice costs the database on the send and inquiry paths: statements sent and
// disk flushes (commits of transactions that wrote). A flush is counted as a transaction id
// handed out by the server; this test runs alone on the test server (see CMakeLists.txt).
#include "foundation/sql_counter.h"
#include "tax_exchange/u_header_payams.h"
#include "tests/database/pg_session.h"
#include "tests/tax_exchange/send_fixture.h"

#include <QApplication>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestStatementsPerInvoice : public QObject {
    Q_OBJECT
    SendFixture f;
    std::unique_ptr<PgSession> observer;

    qint64 nextTransactionId()
    {
        return observer->value(u"select pg_snapshot_xmax(pg_current_snapshot())::text::bigint"_s).toLongLong();
    }

private slots:
    void initTestCase()
    {
        const QString err = f.start(u"rounds"_s);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        observer = std::make_unique<PgSession>(f.db.database);
        // The authority's key and the token, once per company, are not the invoice's cost.
        f.focus(f.addInvoice(1));
        f.window(false)->session().prepare_signed_request();
    }
    void cleanupTestCase()
    {
        observer.reset();
        f.stop();
    }

    void perInvoice_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("maxStatements");
        QTest::addColumn<int>("maxFlushes");
        // The send: one flush for what must be on disk before the packet leaves, one for the
        // outcome.
        QTest::newRow("send") << u"send"_s << 9 << 2;
        // An inquiry: the mode and company of the record's invoice, then the answer stored.
        QTest::newRow("inquiry by reference number") << u"reference"_s << 2 << 1;
        QTest::newRow("inquiry by unique id") << u"uid"_s << 2 << 1;
        QTest::newRow("status change") << u"status change"_s << 3 << 1;
        QTest::newRow("status unchanged") << u"status unchanged"_s << 3 << 0;
    }
    void perInvoice()
    {
        QFETCH(QString, step);
        QFETCH(int, maxStatements);
        QFETCH(int, maxFlushes);
        // The fewest flushes of a few invoices: the server's own autovacuum may take an id now
        // and then. Statements are the program's alone and counted on every invoice.
        qint64 flushes = std::numeric_limits<qint64>::max();
        for (int run = 0; run < 3; ++run) {
            std::unique_ptr<Tfm_sys> sys;
            std::unique_ptr<Tfm_header_payams> payams;
            int id = 0;
            if (step == u"send"_s) {
                id = f.addInvoice(2);
                f.focus(id);
                sys = f.window(false);
            } else {
                id = f.sentInvoice(1);
                payams = std::make_unique<Tfm_header_payams>();
                if (step.startsWith(u"status"_s))
                    payams->b_est_refnClick();
                if (step == u"status change"_s)
                    observer->run(u"update tbl_page_header set status_id = 0 where id = ?"_s, {id});
            }
            const long long statements0 = sql_counter::statements;
            const qint64 ids0 = nextTransactionId();
            if (step == u"send"_s)
                sys->senderClick();
            else if (step == u"reference"_s)
                payams->b_est_refnClick();
            else if (step == u"uid"_s)
                payams->b_est_uidClick();
            else
                payams->b_set_statusClick();
            const qint64 ids = nextTransactionId() - ids0;
            const long long statements = sql_counter::statements - statements0;
            QVERIFY2(f.db.ui->errors.isEmpty(), qPrintable(f.db.ui->errors.join(u'\n')));
            QVERIFY2(statements <= maxStatements, qPrintable(u"%1 statements"_s.arg(statements)));
            flushes = qMin(flushes, ids);
            qInfo().noquote() << step << u"statements"_s << statements << u"flushes"_s << ids;
            if (step == u"send"_s)
                QCOMPARE(f.header(id, u"status_id"_s), u"5"_s);
            else if (step.startsWith(u"status"_s))
                QCOMPARE(f.header(id, u"status_id"_s), u"1"_s);
        }
        QVERIFY2(flushes <= maxFlushes, qPrintable(u"%1 flushes"_s.arg(flushes)));
    }
};

TAVRIX_TEST_MAIN(TestStatementsPerInvoice)
#include "test_statements_per_invoice.moc"
