// The private cluster's login role (the suite's cluster is made by the same scripts/pg-local
// as the program's): it reaches neither the server's programs nor its files, cannot give
// itself rights, and its password is its own, known only to the cluster folder's owner.
#include "tests/database/pg_session.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

// Connects as the suite's login role to the postgres database and checks the role's attributes,
// memberships and refused commands, its password login and what a fresh cluster's log holds.
class TestClusterRole : public QObject {
    Q_OBJECT
    std::unique_ptr<PgSession> s;

    // A connection attempt over TCP to the test server; empty when it succeeded.
    static QString loginFails(const QString& user, const QString& password)
    {
        // Each call reads the server settings again and uses its own connection name, "probe", so
        // the default connection is left untouched.
        const test_env::PgServer pg = test_env::pgServer();
        QString error;
        {
            // The inner block destroys db before removeDatabase is called, which Qt needs once no
            // QSqlDatabase copy of the connection remains.
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QPSQL"_s, u"probe"_s);
            db.setHostName(pg.host);
            db.setPort(pg.port);
            db.setUserName(user);
            db.setPassword(password);
            db.setDatabaseName(u"postgres"_s);
            // The driver's error text is returned; an empty string means the login worked.
            if (!db.open())
                error = db.lastError().text();
            db.close();
        }
        QSqlDatabase::removeDatabase(u"probe"_s);
        return error;
    }

private slots:
    void initTestCase()
    {
        // Port 0 means no test server was set up, and every later slot would fail for that reason
        // alone.
        QVERIFY2(test_env::pgServer().port != 0, "no test database server");
        // A plain session on the postgres database, not a database of its own, since only roles
        // and server rights are read.
        s = std::make_unique<PgSession>(u"postgres"_s);
    }
    void cleanupTestCase() { s.reset(); }

    void roleHasNoServerRights()
    {
        // Superuser, create role, replication and bypass of row security must each be false.
        const QList<QVariantList> rows = s->rows(
            u"select rolsuper, rolcreaterole, rolreplication, rolbypassrls from pg_roles where rolname = current_user"_s);
        QCOMPARE(rows.size(), 1);
        for (const QVariant& right : rows.first())
            QCOMPARE(right.toBool(), false);
        // The role is a member of no other role, so it inherits no rights from one.
        QCOMPARE(s->count(u"select count(*) from pg_auth_members a join pg_roles r on r.oid = a.member"
                          " where r.rolname = current_user"_s),
                 0);
        // 'usage' asks whether the role holds the rights of each of these three predefined roles,
        // directly or through membership.
        for (const auto& role : {u"pg_execute_server_program"_s, u"pg_read_server_files"_s, u"pg_write_server_files"_s})
            QVERIFY2(!s->value(u"select pg_has_role(current_user, ?, 'usage')"_s, {role}).toBool(), qPrintable(role));
    }

    void serverProgramsAndFilesAreRefused_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("grant itself server programs") << u"grant pg_execute_server_program to current_user"_s;
        QTest::newRow("grant itself server files") << u"grant pg_read_server_files to current_user"_s;
        QTest::newRow("give itself createrole") << u"alter role current_user createrole"_s;
        QTest::newRow("make another role") << u"create role t_cluster_probe login"_s;
        QTest::newRow("copy from a program") << u"copy t_probe from program 'id'"_s;
        QTest::newRow("copy to a program") << u"copy (select 1) to program 'cat'"_s;
        QTest::newRow("copy from a server file") << u"copy t_probe from '/etc/passwd'"_s;
        QTest::newRow("read a server file") << u"select pg_read_file('PG_VERSION')"_s;
        QTest::newRow("read a server file, binary") << u"select pg_read_binary_file('/etc/passwd')"_s;
        QTest::newRow("list the data folder") << u"select pg_ls_dir('.')"_s;
        QTest::newRow("change the server's settings") << u"alter system set log_statement = 'all'"_s;
    }
    void serverProgramsAndFilesAreRefused()
    {
        QFETCH(QString, sql);
        // The copy rows need t_probe to exist so that they fail on privilege rather than on a
        // missing table; "if not exists" is there because this runs once per data row in the same
        // session.
        s->run(u"create temp table if not exists t_probe (line text)"_s);
        const PgSession::Failure f = s->failure(sql);
        QVERIFY2(!f.state.isEmpty(), qPrintable(u"succeeded: "_s + sql));
        QCOMPARE(f.state, u"42501"_s); // insufficient privilege
        // The create role row must not have left a role behind.
        QCOMPARE(s->count(u"select count(*) from pg_roles where rolname = 't_cluster_probe'"_s), 0);
    }

    void loginIsPrivate()
    {
        // The installation's well-known default password does not open the role, nor does the
        // superuser log in over TCP.
        const test_env::PgServer pg = test_env::pgServer();
        QVERIFY(pg.password != u"parvel"_s);
        QVERIFY(!loginFails(pg.user, u"parvel"_s).isEmpty());
        QVERIFY(!loginFails(u"postgres"_s, pg.password).isEmpty());
        // The right user and password still log in, so the refusals above come from the server's
        // rules and not from an unreachable server.
        QVERIFY(loginFails(pg.user, pg.password).isEmpty());

        // The settings file with the password is its owner's alone.
        struct stat st {};
        // The environment variable names the settings file, and stat returns 0 only when that file
        // exists.
        QCOMPARE(stat(qgetenv("TAVRIX_TEST_PG_ENV").constData(), &st), 0);
        // Masking with 0777 keeps the permission bits; 0600 is read and write for the owner and
        // nothing for group or others.
        QCOMPARE(int(st.st_mode & 0777), 0600);
    }

    // With every statement logged while the cluster is made, its log holds the role's verifier
    // and never its password, and the password logs in.
    void passwordNeverInTheServerLog()
    {
        QTemporaryDir tmp;
        const QString dir = tmp.filePath(u"cluster"_s);
        const QString script = test_env::sourceDir() + u"/scripts/pg-local"_s;
        QProcess start;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // libpq passes PGOPTIONS as session options to every client the script starts, so each
        // statement those clients send is logged.
        env.insert(u"PGOPTIONS"_s, u"-c log_statement=all"_s);
        start.setProcessEnvironment(env);
        start.setProcessChannelMode(QProcess::MergedChannels);
        start.start(script, {u"start"_s, dir, u"--fresh"_s});
        // Waits up to 300000 ms, five minutes; a timeout and a non-zero exit both count as not
        // started.
        const bool started = start.waitForFinished(300000) && start.exitCode() == 0;
        // Set up before the first check, so the cluster is removed even when a QVERIFY below
        // returns early.
        const auto remove = qScopeGuard([&] {
            QProcess::execute(script, {u"remove"_s, dir});
        });
        QVERIFY2(started, start.readAll().constData());

        QFile pw(dir + u"/password"_s);
        QVERIFY(pw.open(QIODevice::ReadOnly));
        // trimmed drops surrounding whitespace such as a final newline, so the search below looks
        // for the password alone.
        const QByteArray password = pw.readAll().trimmed();
        QVERIFY(!password.isEmpty());
        QFile where(dir + u"/datadir"_s);
        QVERIFY(where.open(QIODevice::ReadOnly));
        // The datadir file names the cluster's data folder, which is where server.log is written.
        QFile log(QString::fromUtf8(where.readAll().trimmed()) + u"/server.log"_s);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray logged = log.readAll();
        // Without logged statements, the absence check below would pass for nothing.
        QVERIFY2(logged.contains("statement: alter role"), "the statements were not logged");
        // A SCRAM-SHA-256 verifier with 4096 iterations in the alter role statement means the
        // password was hashed before the statement was sent.
        QVERIFY(logged.contains("password 'SCRAM-SHA-256$4096:"));
        QVERIFY(!logged.contains(password));

        QFile envFile(dir + u"/env"_s);
        QVERIFY(envFile.open(QIODevice::ReadOnly));
        int port = 0;
        QString user;
        // Each line is NAME=value; both prefixes are seven characters long, so mid(7) yields the
        // value.
        for (const QByteArray& line : envFile.readAll().split('\n')) {
            if (line.startsWith("PGPORT="))
                port = line.mid(7).toInt();
            else if (line.startsWith("PGUSER="))
                user = QString::fromUtf8(line.mid(7));
        }
        QString error;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QPSQL"_s, u"fresh_probe"_s);
            db.setHostName(u"127.0.0.1"_s);
            db.setPort(port);
            db.setUserName(user);
            db.setPassword(QString::fromUtf8(password));
            db.setDatabaseName(u"postgres"_s);
            if (!db.open())
                error = db.lastError().text();
            db.close();
        }
        QSqlDatabase::removeDatabase(u"fresh_probe"_s);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestClusterRole)
#include "test_cluster_role.moc"
