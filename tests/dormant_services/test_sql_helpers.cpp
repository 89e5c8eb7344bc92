// The rowset over the program's own server (dblink) and the version comparison with the
// database, on the test server.
#include "foundation/core/errors.h"
#include "foundation/upatern.h"
#include "tests/support/db_fixture.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestSqlHelpers : public QObject {
    Q_OBJECT
    DbFixture db;
    Tpatern* p = nullptr;
    QList<bool> toolRuns;

    // dblink is the server's to allow: the cluster's superuser (through its socket) adds it to
    // the test's database; the program's login cannot.
    QString addDblink()
    {
        QString socketDir;
        QFile env(qEnvironmentVariable("TAVRIX_TEST_PG_ENV"));
        if (env.open(QIODevice::ReadOnly))
            for (const QByteArray& line : env.readAll().split('\n'))
                if (line.startsWith("PGSOCKETDIR="))
                    socketDir = QString::fromUtf8(line.mid(12)).trimmed();
        QString error;
        {
            QSqlDatabase super = QSqlDatabase::addDatabase(u"QPSQL"_s, u"sql_helpers_super"_s);
            super.setHostName(socketDir);
            super.setPort(test_env::pgServer().port);
            super.setUserName(u"postgres"_s);
            super.setDatabaseName(db.database);
            QSqlQuery q(super);
            if (!super.open())
                error = super.lastError().text();
            else if (!q.exec(u"create extension if not exists dblink"_s))
                error = q.lastError().text();
            super.close();
        }
        QSqlDatabase::removeDatabase(u"sql_helpers_super"_s);
        return error;
    }

private slots:
    void initTestCase()
    {
        const QString err = db.start(test_env::uniqueDatabaseName(u"sqlh"_s));
        QVERIFY2(err.isEmpty(), qPrintable(err));
        p = db.services.get();
        // Before the server's administrator adds dblink, the rowset says what is missing.
        QVERIFY_THROWS_EXCEPTION(SilentAbort, p->openrowset(u"select 1"_s));
        QCOMPARE(db.ui->lastNotice(), u"افزونه dblink در پایگاه داده نصب نشده است"_s);
        const QString ext = addDblink();
        QVERIFY2(ext.isEmpty(), qPrintable(ext));
        p->sql_ui_runner = [this](bool update) { toolRuns << update; };
    }
    void cleanupTestCase() { db.stop(); }
    void init()
    {
        db.ui->clear();
        toolRuns.clear();
        p->pass.clear();
    }

    void rowsetOverTheOwnServer()
    {
        const QString expr = p->openrowset(u"select 'O''Brien' as t, 2 as n"_s);
        QCOMPARE(expr, u" dblink('tavrix_self', 'select ''O''''Brien'' as t, 2 as n')"_s);
        Dataset q(u"q_rowset"_s);
        q.setConnection(&p->con);
        p->activedataset(&q, u"select * from"_s + expr + u" as r(t text, n int)"_s);
        QCOMPARE(q.field(u"t"_s).asString(), u"O'Brien"_s);
        QCOMPARE(q.field(u"n"_s).asInteger(), 2);
        // The link stays open for the next rowset of the session.
        const QString again = p->openrowset(u"select current_database() as d"_s);
        p->activedataset(&q, u"select * from"_s + again + u" as r(d text)"_s);
        QCOMPARE(q.field(u"d"_s).asString(), db.database);
    }

    void passwordNeverInRememberedOrShownText()
    {
        const QString password = p->con.db().password();
        QVERIFY(!password.isEmpty());
        p->pass = p->settings.devModeCode; // developer mode shows the failing SQL text
        p->execsql(u"select dblink_disconnect('tavrix_self')"_s);
        const QString expr = p->openrowset(u"select nosuch"_s);
        Dataset q(u"q_rowset"_s);
        q.setConnection(&p->con);
        QVERIFY_THROWS_EXCEPTION(SilentAbort, p->activedataset(&q, u"select * from"_s + expr + u" as r(x int)"_s));
        QVERIFY(db.ui->lastNotice().contains(u"nosuch"_s));
        QVERIFY(!expr.contains(password));
        QVERIFY(!p->last_cmd_sql.contains(password));
        QVERIFY(!p->last_eror_sql.contains(password));
        QVERIFY(!p->LAST_EROR.contains(password));
        for (const auto& n : std::as_const(db.ui->notices))
            QVERIFY(!n.msg.contains(password));
    }

    void versions_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("developer");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("question"); // empty: none asked
        QTest::addColumn<bool>("toolRun");
        QTest::addColumn<bool>("ends");
        const QString behind = u" نسخه پایگاه داده از برنامه عقبتر است \r%1\r برنامه: 1403/02/01\r پايگاه داده 1403/01/29\r"
                               "برای ادامه باید پایگاه داده بروز رسانی شود آیا بروز رسانی انجام شود؟"_s;
        const QString ahead = u" نسخه پایگاه داده از برنامه جلوتر است \r%1\r برنامه: 1403/01/01\r پايگاه داده 1403/01/29\r"
                              "برای ادامه باید برنامه بروز شود آیا برنامه از دستگاه مرکزی کپی شود؟"_s;
        QTest::newRow("same") << u"1403/01/29"_s << false << false << QString() << false << false;
        QTest::newRow("database behind, no") << u"1403/02/01"_s << false << false << behind << false << true;
        QTest::newRow("database behind, yes") << u"1403/02/01"_s << false << true << behind << true << true;
        QTest::newRow("database behind, developer") << u"1403/02/01"_s << true << true << behind << true << false;
        QTest::newRow("program behind") << u"1403/01/01"_s << false << true << ahead << false << true;
        QTest::newRow("program behind, developer") << u"1403/01/01"_s << true << false << ahead << false << false;
    }
    void versions()
    {
        QFETCH(QString, program);
        QFETCH(bool, developer);
        QFETCH(bool, answer);
        QFETCH(QString, question);
        QFETCH(bool, toolRun);
        QFETCH(bool, ends);
        if (developer)
            p->pass = p->settings.devModeCode;
        db.ui->answers = {answer};
        if (ends) {
            QVERIFY_THROWS_EXCEPTION(SilentAbort, p->update_ver(program));
            QCOMPARE(db.ui->lastNotice(),
                     u"نسخه برنامه و پایگاه داده یکسان نیست\rبرنامه"_s + program + u"\rپایگاه داده 1403/01/29"_s);
        } else {
            p->update_ver(program);
            QVERIFY(db.ui->notices.isEmpty());
        }
        QCOMPARE(db.ui->questions, question.isEmpty() ? QStringList() : QStringList{question.arg(db.database)});
        QCOMPARE(toolRuns, toolRun ? QList<bool>{true} : QList<bool>());
    }

    void versionThatCannotBeRead()
    {
        db.exec(u"update dbo.tbl_pub_options set ver = null"_s);
        QVERIFY_THROWS_EXCEPTION(SilentAbort, p->update_ver(u"1403/02/01"_s));
        db.exec(u"update dbo.tbl_pub_options set ver = '1403/01/29'"_s);
        QVERIFY(db.ui->questions.isEmpty());
        QVERIFY(toolRuns.isEmpty());
    }
};

TAVRIX_TEST_MAIN(TestSqlHelpers)
#include "test_sql_helpers.moc"
