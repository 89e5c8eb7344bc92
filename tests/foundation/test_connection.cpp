#include "foundation/core/errors.h"
#include "foundation/core/install_settings.h"
#include "foundation/core/secret_box.h"
#include "foundation/registry.h"
#include "tests/support/db_fixture.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QSettings>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

class TestConnection : public QObject {
    Q_OBJECT
    DbFixture db;
    Tpatern* p = nullptr;
    test_env::PgServer pg;

private slots:
    void initTestCase()
    {
        const QString err = db.start(test_env::uniqueDatabaseName(u"con"_s));
        QVERIFY2(err.isEmpty(), qPrintable(err));
        p = db.services.get();
        pg = test_env::pgServer();
    }
    void cleanupTestCase() { db.stop(); }
    void init() { db.ui->clear(); }

    void serverForms_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("port");
        QTest::newRow("dot is this machine") << u"."_s << pg.port;
        QTest::newRow("name,port wins over the port") << u"127.0.0.1,%1"_s.arg(pg.port) << 1;
        QTest::newRow("blanks around") << u"  127.0.0.1 "_s << pg.port;
    }
    void serverForms()
    {
        QFETCH(QString, server);
        QFETCH(int, port);
        Connection c(u"forms"_s);
        p->databesecon(c, server, db.database, pg.user, pg.password, u"auserver"_s, port);
        QVERIFY(c.connected());
        QSqlQuery q(c.db());
        QVERIFY(q.exec(u"select current_schemas(false)::text, current_setting('standard_conforming_strings')"_s));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), u"{dbo,public}"_s);
        QCOMPARE(q.value(1).toString(), u"on"_s);
        QVERIFY(db.ui->notices.isEmpty());
    }

    void failureNamesTheDatabase_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("password");
        QTest::newRow("wrong password") << db.database << u"wrong"_s;
        QTest::newRow("no such database") << u"t_missing_db"_s << pg.password;
    }
    void failureNamesTheDatabase()
    {
        QFETCH(QString, database);
        QFETCH(QString, password);
        Connection c(u"failing"_s);
        QVERIFY_THROWS_EXCEPTION(SilentAbort, p->databesecon(c, u"."_s, database, pg.user, password,
                                                             u"auserver"_s, pg.port));
        QVERIFY(!c.connected());
        QCOMPARE(db.ui->notices.size(), 1);
        const QString notice = db.ui->lastNotice();
        QVERIFY2(notice.endsWith(u"\r:مشکل در ارتباط با بانک اطلاعاتي"_s + database), qPrintable(notice));
        QVERIFY(notice.size() > database.size() + 40); // the server's own words come first
        QVERIFY(!notice.contains(password) || password == pg.password);
        QCOMPARE(p->LAST_EROR, notice);
    }

    void registryRoundTrip()
    {
        const QString key = u"software\\belqor"_s;
        QCOMPARE(p->regread(key, u"absent"_s), QString());
        p->regwrite(key, u"con"_s, u"db.example,5433"_s);
        p->regwrite(key, u"sql_db"_s, u"پایگاه"_s);
        p->regwrite(u"software"_s, u"rtl_reading"_s, u"TRUE"_s);
        QCOMPARE(p->regread(key, u"con"_s), u"db.example,5433"_s);
        QCOMPARE(p->regread(key, u"sql_db"_s), u"پایگاه"_s);
        QSettings raw(QSettings::NativeFormat, QSettings::UserScope, u"belqor"_s, u"tavrix"_s);
        QCOMPARE(raw.value(u"software/belqor/con"_s).toString(), u"db.example,5433"_s);
        QCOMPARE(raw.value(u"software/rtl_reading"_s).toString(), u"TRUE"_s);
        QVERIFY(db.ui->notices.isEmpty());
    }

    void registryWriteFailureIsANotice()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, u"/dev/null/none"_s);
        p->regwrite(u"software\\belqor"_s, u"port"_s, u"1"_s);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           qEnvironmentVariable("XDG_CONFIG_HOME"));
        QCOMPARE(db.ui->lastNotice(), u"مشکل در نوشتن در رجيستري"_s);
    }

    void passwordStoredProtected()
    {
        const QString key = u"software\\belqor"_s;
        QVERIFY(registry::writeProtected(key, u"sql_p"_s, u"s3cret'پ"_s));
        const QString stored = p->regread(key, u"sql_p"_s);
        QVERIFY(stored.startsWith(u"enc1:"_s));
        QVERIFY(!stored.contains(u"s3cret"_s));
        QCOMPARE(registry::readProtected(key, u"sql_p"_s), u"s3cret'پ"_s);
        struct stat st {};
        QCOMPARE(stat(QFile::encodeName(SecretBox::forUser().keyFile()).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0600);
        // A plain value of an earlier installation is read as it stands.
        p->regwrite(key, u"sql_p"_s, u"parvel"_s);
        QCOMPARE(registry::readProtected(key, u"sql_p"_s), u"parvel"_s);
        // So is a value protected under a key this user no longer has.
        QTemporaryDir other;
        const QString foreign = SecretBox(other.filePath(u"other.key"_s)).protect(u"x"_s);
        p->regwrite(key, u"sql_p"_s, foreign);
        QCOMPARE(registry::readProtected(key, u"sql_p"_s), foreign);
    }

    void keyFileOpenToOthersIsRefused()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(u"open.key"_s);
        SecretBox box(file);
        const QString v = box.protect(u"x"_s);
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        QVERIFY_THROWS_EXCEPTION(RuntimeError, box.unprotect(v));
    }

    void installSettings()
    {
        QString error;
        // The shipped configuration; this installation's copy names the test server's login.
        const auto s = InstallSettings::load(test_env::sourceDir() + u"/app/data/settings.ini"_s, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(s.defaultUser, u"parvel"_s);
        QCOMPARE(s.defaultPassword, u"parvel"_s);
        const auto here = InstallSettings::load(InstallSettings::defaultFile(), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(here.defaultUser, pg.user);
        QCOMPARE(here.defaultPassword, pg.password);
        QCOMPARE(s.devModeCode, u"70594"_s);
        QCOMPARE(s.devKey, u"qendox"_s);
        QVERIFY(s.sandbox.endsWith(u'/'));

        const auto missing = InstallSettings::load(QDir::tempPath() + u"/no/settings.ini"_s, &error);
        QVERIFY(error.contains(u"/no/settings.ini"_s));
        QVERIFY(missing.defaultPassword.isEmpty() && missing.devKey.isEmpty()); // no built-in secret
        QCOMPARE(missing.productionApi, InstallSettings().productionApi);

        // The services object gives the same case a notice and keeps going.
        const QByteArray home = qgetenv("TAVRIX_HOME");
        QTemporaryDir emptyHome;
        qputenv("TAVRIX_HOME", QFile::encodeName(emptyHome.filePath(u"home"_s)));
        p->loadSettings();
        qputenv("TAVRIX_HOME", home);
        QCOMPARE(db.ui->notices.size(), 1);
        QVERIFY(p->settings.devModeCode.isEmpty());
        p->pass = u"70594"_s;
        QVERIFY(!p->is_debuger());
        p->pass.clear();
        p->loadSettings();
        QCOMPARE(p->settings.devModeCode, u"70594"_s);
    }
};

TAVRIX_TEST_MAIN(TestConnection)
#include "test_connection.moc"
