// Invoice serials (inno): per company, continuing, and never given twice, also when two
// workstations number at the same moment.
#include "tests/database/invoice_fixture.h"

#include <QSet>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

using namespace Qt::StringLiterals;

class TestSerial : public QObject {
    Q_OBJECT
    QString name;
    std::unique_ptr<PgSession> s;

    QString number(PgSession& w, int id) { return w.value(u"select sp_set_inno(?)"_s, {id}).toString(); }
    QString inno(int id) { return s->value(u"select inno from tbl_page_header where id = ?"_s, {id}).toString(); }

    // Waits until another session waits for a lock that this one holds (a workstation blocked by
    // ours); pg_locks is read afresh inside our open transaction, unlike pg_stat_activity. On
    // a time-out it rolls back, so the blocked workstation can end.
    bool blockedByUs()
    {
        const bool blocked = QTest::qWaitFor(
            [this] {
                return s->value(u"select count(*) from pg_locks where not granted"
                                " and pg_backend_pid() = any(pg_blocking_pids(pid))"_s)
                           .toInt() > 0;
            },
            60000);
        if (!blocked)
            s->run(u"rollback"_s);
        return blocked;
    }

    // Numbers the invoices on a connection of its own in another thread, one statement each.
    struct Workstation {
        QList<int> invoices;
        QStringList serials;
        QString error;
        std::atomic<bool> finished{false};
        std::thread thread;

        void start(const QString& database, const QString& sqlBefore = {})
        {
            thread = std::thread([this, database, sqlBefore] {
                try {
                    PgSession w(database);
                    if (!sqlBefore.isEmpty())
                        w.run(sqlBefore);
                    for (int id : invoices)
                        serials << w.value(u"select sp_set_inno(?)"_s, {id}).toString();
                } catch (const std::exception& e) {
                    error = QString::fromUtf8(e.what());
                }
                finished = true;
            });
        }
        void join()
        {
            if (thread.joinable())
                thread.join();
        }
        ~Workstation() { join(); }
    };

private slots:
    void initTestCase()
    {
        QString err;
        s = PgSession::onNewDatabase(u"serial"_s, &err, &name);
        QVERIFY2(s, qPrintable(err));
    }
    void cleanupTestCase() { s.reset(); }

    void serialsOfACompany()
    {
        const int co = fixture::addCompany(*s);
        const int a = fixture::addInvoice(*s, co), b = fixture::addInvoice(*s, co);
        // Called as the document step of the send calls it.
        s->run(u"select sp_set_inno(%1)"_s.arg(a));
        QCOMPARE(inno(a), u"1"_s);
        QCOMPARE(number(*s, b), u"2"_s);
        // A numbered invoice keeps its serial at every later send.
        QCOMPARE(number(*s, a), u"1"_s);

        // Serials continue after one typed by hand.
        const int typed = fixture::addInvoice(*s, co), c = fixture::addInvoice(*s, co);
        s->run(u"update tbl_page_header set inno = ' 41 ' where id = ?"_s, {typed});
        QCOMPARE(number(*s, c), u"42"_s);

        // The serial of a deleted invoice is not handed out again.
        s->run(u"select sp_del_header(?)"_s, {c});
        s->run(u"select sp_del_header(?)"_s, {typed});
        QCOMPARE(number(*s, fixture::addInvoice(*s, co)), u"43"_s);

        // Each company counts on its own.
        const int other = fixture::addCompany(*s);
        QCOMPARE(number(*s, fixture::addInvoice(*s, other)), u"1"_s);
    }

    void companyNumbersItself()
    {
        const int co = fixture::addCompany(*s, false);
        const int a = fixture::addInvoice(*s, co);
        QVERIFY(s->value(u"select sp_set_inno(?)"_s, {a}).isNull());
        QVERIFY(s->value(u"select inno from tbl_page_header where id = ?"_s, {a}).isNull());
        // A switch never set counts as on, as a saved company gets it.
        s->run(u"update tbl_sherkat set set_inno = null where id = ?"_s, {co});
        QCOMPARE(number(*s, a), u"1"_s);
    }

    void refused()
    {
        const int orphan = fixture::addInvoice(*s, fixture::addCompany(*s));
        s->run(u"update tbl_page_header set sherkat_id = null where id = ?"_s, {orphan});
        QCOMPARE(s->failure(u"select sp_set_inno(?)"_s, {orphan}).state, u"55000"_s);
        s->run(u"update tbl_page_header set sherkat_id = 999999 where id = ?"_s, {orphan});
        QCOMPARE(s->failure(u"select sp_set_inno(?)"_s, {orphan}).state, u"P0002"_s);
        QCOMPARE(s->failure(u"select sp_set_inno(?)"_s, {999999}).state, u"P0002"_s);
        QVERIFY(s->value(u"select inno from tbl_page_header where id = ?"_s, {orphan}).isNull());
    }

    void secondWorkstationWaitsForTheFirst()
    {
        const int co = fixture::addCompany(*s);
        QCOMPARE(number(*s, fixture::addInvoice(*s, co)), u"1"_s);
        const int a = fixture::addInvoice(*s, co), b = fixture::addInvoice(*s, co);
        // Workstation one numbers inside a transaction that stays open (the send's statements).
        s->run(u"begin"_s);
        QCOMPARE(number(*s, a), u"2"_s);
        Workstation two;
        two.invoices = {b};
        two.start(name);
        QVERIFY(blockedByUs());
        const bool finishedWhileLocked = two.finished;
        s->run(u"commit"_s);
        two.join();
        QVERIFY2(two.error.isEmpty(), qPrintable(two.error));
        QVERIFY(!finishedWhileLocked);
        QCOMPARE(two.serials, QStringList{u"3"_s});

        // When the first workstation's transaction fails, its serial is not used up by anyone
        // else: the second gets the next one after the last committed.
        const int c = fixture::addInvoice(*s, co), d = fixture::addInvoice(*s, co);
        s->run(u"begin"_s);
        QCOMPARE(number(*s, c), u"4"_s);
        Workstation three;
        three.invoices = {d};
        three.start(name);
        QVERIFY(blockedByUs());
        s->run(u"rollback"_s);
        three.join();
        QVERIFY2(three.error.isEmpty(), qPrintable(three.error));
        QCOMPARE(three.serials, QStringList{u"4"_s});
        QVERIFY(s->value(u"select inno from tbl_page_header where id = ?"_s, {c}).isNull());
    }

    void manyAtOnceNeverTwice()
    {
        const int co = fixture::addCompany(*s);
        Workstation one, two;
        for (int i = 0; i < 25; ++i) {
            one.invoices << fixture::addInvoice(*s, co);
            two.invoices << fixture::addInvoice(*s, co);
        }
        one.start(name);
        two.start(name);
        one.join();
        two.join();
        QVERIFY2(one.error.isEmpty(), qPrintable(one.error));
        QVERIFY2(two.error.isEmpty(), qPrintable(two.error));

        QSet<qlonglong> seen;
        for (const QString& serial : one.serials + two.serials)
            seen << serial.toLongLong();
        QCOMPARE(seen.size(), qsizetype(50));
        QCOMPARE(*std::min_element(seen.begin(), seen.end()), 1LL);
        QCOMPARE(*std::max_element(seen.begin(), seen.end()), 50LL);
        QCOMPARE(s->count(u"select count(distinct inno) from tbl_page_header where sherkat_id = ?"_s, {co}), 50);
    }
};

QTEST_GUILESS_MAIN(TestSerial)
#include "test_serial.moc"
