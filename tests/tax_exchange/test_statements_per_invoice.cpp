// What one invoice costs the database on the send and inquiry paths: statements sent, the
// round trips they took (several can go together) and disk flushes (commits of transactions
// that wrote). A flush is counted as a transaction id
// handed out by the server; this test runs alone on the test server (see CMakeLists.txt).
#include "foundation/sql_counter.h"
#include "tax_exchange/u_header_payams.h"
#include "tests/db_maintenance/cluster_superuser.h"
#include "tests/database/pg_session.h"
#include "tests/tax_exchange/send_fixture.h"

#include <QApplication>
#include <QSqlQuery>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestStatementsPerInvoice : public QObject {
    Q_OBJECT
    SendFixture f;
    std::unique_ptr<PgSession> observer;
    std::unique_ptr<QSqlDatabase> super;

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
        // After the rest of the suite the server's autovacuum analyses the other tests'
        // databases for a while, and each analysis takes a transaction id: it is paused here.
        super = clusterSuperuser(u"rounds_super"_s);
        if (super->isOpen()) {
            QSqlQuery q(*super);
            QVERIFY(q.exec(u"alter system set autovacuum = off"_s) && q.exec(u"select pg_reload_conf()"_s));
            QTRY_VERIFY_WITH_TIMEOUT(
                q.exec(u"select count(*) from pg_stat_activity where backend_type = 'autovacuum worker'"_s) &&
                    q.next() && q.value(0).toInt() == 0,
                60000);
        }
        // The authority's key and the token, once per company, are not the invoice's cost.
        f.focus(f.addInvoice(1));
        f.window(false)->session().prepare_signed_request();
    }
    void cleanupTestCase()
    {
        observer.reset();
        if (super && super->isOpen()) {
            QSqlQuery q(*super);
            q.exec(u"alter system reset autovacuum"_s);
            q.exec(u"select pg_reload_conf()"_s);
        }
        super.reset();
        f.stop();
    }

    void perInvoice_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("maxStatements");
        QTest::addColumn<int>("maxRoundTrips");
        QTest::addColumn<int>("maxFlushes");
        // The send: the claim check, numbering and numbered row together; the ids, the claim,
        // the row and the commit together (one flush for what must be on disk before the packet
        // leaves); then the outcome (one flush).
        QTest::newRow("send") << u"send"_s << 9 << 3 << 2;
        // In a batch the outcome goes with the next invoice's claim: one flush per invoice; and
        // the batch's move to the invoice reads nothing (its lines come with the send).
        QTest::newRow("send in a batch") << u"batch send"_s << 9 << 2 << 1;
        // An inquiry: the mode and company of the record's invoice, then the answer stored.
        QTest::newRow("inquiry by reference number") << u"reference"_s << 2 << 2 << 1;
        QTest::newRow("inquiry by unique id") << u"uid"_s << 2 << 2 << 1;
        QTest::newRow("status change") << u"status change"_s << 3 << 3 << 1;
        QTest::newRow("status unchanged") << u"status unchanged"_s << 3 << 3 << 0;
    }
    void perInvoice()
    {
        QFETCH(QString, step);
        QFETCH(int, maxStatements);
        QFETCH(int, maxRoundTrips);
        QFETCH(int, maxFlushes);
        // The fewest flushes of a few invoices: the server's own autovacuum may take an id now
        // and then. Statements are the program's alone and counted on every invoice.
        qint64 flushes = std::numeric_limits<qint64>::max();
        for (int run = 0; run < 3; ++run) {
            std::unique_ptr<Tfm_sys> sys;
            std::unique_ptr<Tfm_header_payams> payams;
            HeldOutcome held;
            int id = 0;
            if (step == u"send"_s) {
                id = f.addInvoice(2);
                f.focus(id);
                sys = f.window(false);
            } else if (step == u"batch send"_s) {
                // The invoice before it, sent on the same session, holds its outcome.
                sys = f.window(false);
                const int before = f.addInvoice(2);
                id = f.addInvoice(2);
                f.focus(before);
                held.hold(sys->session().send(before, &held).accepted.value());
            } else {
                id = f.sentInvoice(1);
                payams = std::make_unique<Tfm_header_payams>();
                if (step.startsWith(u"status"_s))
                    payams->b_est_refnClick();
                if (step == u"status change"_s)
                    observer->run(u"update tbl_page_header set status_id = 0 where id = ?"_s, {id});
            }
            const long long statements0 = sql_counter::statements;
            const long long trips0 = sql_counter::roundTrips;
            const qint64 ids0 = nextTransactionId();
            if (step == u"batch send"_s) {
                // The move to the invoice as the batch makes it, and its send.
                const Tdm::DetailsDeferred detailsDeferred;
                f.focus(id, false);
                held.hold(sys->session().send(id, &held).accepted.value());
            } else if (step == u"send"_s)
                sys->senderClick();
            else if (step == u"reference"_s)
                payams->b_est_refnClick();
            else if (step == u"uid"_s)
                payams->b_est_uidClick();
            else
                payams->b_set_statusClick();
            const qint64 ids = nextTransactionId() - ids0;
            const long long statements = sql_counter::statements - statements0;
            const long long trips = sql_counter::roundTrips - trips0;
            if (step == u"batch send"_s)
                held.flush();
            QVERIFY2(f.db.ui->errors.isEmpty(), qPrintable(f.db.ui->errors.join(u'\n')));
            QVERIFY2(statements <= maxStatements, qPrintable(u"%1 statements"_s.arg(statements)));
            QVERIFY2(trips <= maxRoundTrips, qPrintable(u"%1 round trips"_s.arg(trips)));
            flushes = qMin(flushes, ids);
            qInfo().noquote() << step << u"statements"_s << statements << u"round trips"_s << trips << u"flushes"_s
                              << ids;
            if (step.endsWith(u"send"_s))
                QCOMPARE(f.header(id, u"status_id"_s), u"5"_s);
            else if (step.startsWith(u"status"_s))
                QCOMPARE(f.header(id, u"status_id"_s), u"1"_s);
        }
        QVERIFY2(flushes <= maxFlushes, qPrintable(u"%1 flushes"_s.arg(flushes)));
    }
};

TAVRIX_TEST_MAIN(TestStatementsPerInvoice)
#include "test_statements_per_invoice.moc"
