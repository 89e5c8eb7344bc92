// The short messages recorded in the database.
#include "foundation/core/errors.h"
#include "foundation/upatern.h"
#include "tests/support/db_fixture.h"
#include "tests/support/run_command.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QSqlQuery>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestSms : public QObject {
    Q_OBJECT
    DbFixture db;
    Tpatern* p = nullptr;

    // Every message row as "number|text|device|direction|user|ref|delivered", in id order.
    QStringList rows()
    {
        QSqlQuery q(p->con.db());
        QStringList out;
        if (!q.exec(u"select shomare, matn, device_id, direction, user_id, ref, deliverd from tbl_pub_payamkotah order by id"_s))
            return {u"query failed"_s};
        while (q.next()) {
            QStringList r;
            for (int i = 0; i < 7; ++i)
                r << q.value(i).toString();
            out << r.join(u'|');
        }
        return out;
    }

private slots:
    void initTestCase()
    {
        const QString err = db.start(test_env::uniqueDatabaseName(u"sms"_s));
        QVERIFY2(err.isEmpty(), qPrintable(err));
        p = db.services.get();
        p->USER_ID = u"7"_s;
    }
    void cleanupTestCase() { db.stop(); }
    void init()
    {
        db.ui->clear();
        db.exec(u"delete from tbl_pub_payamkotah"_s);
    }

    void receivedAndSent()
    {
        QCOMPARE(runCommand([&] { p->sms_resive(u"0912'345"_s, u" \t سلام 'دوست'\r\n "_s, 3, u"r'1"_s); }), QString());
        QCOMPARE(db.ui->notices.last().msg, u"پيام کوتاه دريافت شد"_s);
        QCOMPARE(db.ui->notices.last().header, u"توجه"_s);
        QCOMPARE(runCommand([&] { p->sms_send(u"+98912"_s, u"it's sent"_s, 4, u"r2"_s); }), QString());
        QCOMPARE(db.ui->notices.last().msg, u"پيام کوتاه به مخزن ارسال شد"_s);
        QCOMPARE(rows(), (QStringList{u"0912'345|سلام 'دوست'|3|1|7|r'1|0"_s, u"+98912|it's sent|4|2|7|r2|0"_s}));
    }

    void delivery()
    {
        p->sms_send(u"1"_s, u"a"_s, 4, u"r'9"_s);
        p->sms_send(u"2"_s, u"b"_s, 5, u"r'9"_s);
        db.ui->clear();
        // No reference: nothing changes, nothing is said.
        QCOMPARE(runCommand([&] { p->sms_delivery(4, QString()); }), QString());
        QVERIFY(db.ui->notices.isEmpty());
        QCOMPARE(rows(), (QStringList{u"1|a|4|2|7|r'9|0"_s, u"2|b|5|2|7|r'9|0"_s}));
        QCOMPARE(runCommand([&] { p->sms_delivery(4, u"r'9"_s); }), QString());
        QCOMPARE(db.ui->lastNotice(), u"گزارش دريافت انجام شد"_s);
        // Only the device's own message with that reference.
        QCOMPARE(rows(), (QStringList{u"1|a|4|2|7|r'9|1"_s, u"2|b|5|2|7|r'9|0"_s}));
    }

    void failingStatementEndsBeforeTheNotice()
    {
        // A number longer than the column: the server's message, and no "received" notice.
        QCOMPARE(runCommand([&] { p->sms_resive(QString(60, u'9'), u"x"_s, 1, u"r"_s); }), u"abort"_s);
        QVERIFY(db.ui->lastNotice().contains(u"value too long"_s));
        QCOMPARE(db.ui->notices.size(), 1);
        QVERIFY(rows().isEmpty());
    }
};

TAVRIX_TEST_MAIN(TestSms)
#include "test_sms.moc"
