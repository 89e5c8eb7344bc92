// The login set-up on a server of its own that logs every statement it is sent: the login
// the program is connected with set up twice under itself, a login that is missing made, a
// declined question, and a tool login without the rights. The password works afterwards and
// is found in no statement the server logged, no file and no text shown.
#include "cluster_superuser.h"
#include "dbtool_fixture.h"
#include "foundation/core/errors.h"
#include "tests/support/run_command.h"

#include <QDirIterator>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace dbtool_fixture;

namespace {

const QString kLoginAsk = u"آيا تنظيم لاگين انجام شود؟"_s;

// A throwaway cluster of scripts/pg-local with log_statement = all.
class LoggingCluster {
public:
    ~LoggingCluster()
    {
        if (super_) {
            super_->close();
            super_.reset();
            QSqlDatabase::removeDatabase(u"logins_super"_s);
        }
        if (started_)
            pgLocal(u"remove"_s);
    }

    QString start()
    {
        if (!dir_.isValid())
            return u"no temporary folder"_s;
        QString out = pgLocal(u"start"_s, {u"--fresh"_s});
        if (!out.isEmpty())
            return out;
        started_ = true;
        super_ = clusterSuperuser(u"logins_super"_s, dir_.path() + u"/env"_s);
        if (!super_->isOpen())
            return super_->lastError().text();
        QSqlQuery q(*super_);
        port = q.exec(u"show port"_s) && q.next() ? q.value(0).toInt() : 0;
        QFile env(dir_.path() + u"/env"_s);
        if (env.open(QIODevice::ReadOnly))
            for (const QByteArray& line : env.readAll().split('\n')) {
                if (line.startsWith("PGUSER="))
                    programUser = QString::fromUtf8(line.mid(7)).trimmed();
                else if (line.startsWith("PGPASSWORD="))
                    programPassword = QString::fromUtf8(line.mid(11)).trimmed();
            }
        return {};
    }
    // Runs as the cluster's superuser; false with the server's message in `error`.
    bool super(const QString& sql, QString* error = nullptr)
    {
        QSqlQuery q(*super_);
        if (q.exec(sql))
            return true;
        if (error)
            *error = q.lastError().text();
        return false;
    }
    QVariant superValue(const QString& sql, const QVariantList& values = {})
    {
        QSqlQuery q(*super_);
        q.prepare(sql);
        for (const QVariant& v : values)
            q.addBindValue(v);
        return q.exec() && q.next() ? q.value(0) : QVariant();
    }
    // From here on every statement is logged; a new session shows it took effect.
    bool logStatements()
    {
        if (!super(u"alter system set log_statement = 'all'"_s) || !super(u"select pg_reload_conf()"_s))
            return false;
        for (int i = 0; i < 300; ++i) {
            if (canLogIn(programUser, programPassword, u"show log_statement"_s) == u"all"_s)
                return true;
            QTest::qWait(100);
        }
        return false;
    }
    QByteArray log() const
    {
        QFile d(dir_.path() + u"/datadir"_s);
        if (!d.open(QIODevice::ReadOnly))
            return {};
        QFile f(QString::fromUtf8(d.readAll()).trimmed() + u"/server.log"_s);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The first value of `sql` on a new session of the login over TCP; empty when it cannot log in.
    QString canLogIn(const QString& user, const QString& password, const QString& sql = u"select 'in'"_s)
    {
        const QString name = u"logins_probe"_s;
        QString out;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QPSQL"_s, name);
            db.setHostName(u"127.0.0.1"_s);
            db.setPort(port);
            db.setUserName(user);
            db.setPassword(password);
            db.setDatabaseName(u"postgres"_s);
            if (db.open()) {
                QSqlQuery q(db);
                if (q.exec(sql) && q.next())
                    out = q.value(0).toString();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return out;
    }

    int port = 0;
    // The cluster's own program login: it may create databases, nothing more.
    QString programUser, programPassword;

private:
    QString pgLocal(const QString& command, const QStringList& extra = {})
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(test_env::sourceDir() + u"/scripts/pg-local"_s, QStringList{command, dir_.path()} + extra);
        if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return u"pg-local "_s + command + u": "_s + QString::fromUtf8(p.readAll());
        return {};
    }

    QTemporaryDir dir_;
    bool started_ = false;
    std::unique_ptr<QSqlDatabase> super_;
};

} // namespace

class TestDatabaseToolLogins : public QObject {
    Q_OBJECT
    LoggingCluster cluster;
    const QString setupPassword = u"Pw-"_s + QUuid::createUuid().toString(QUuid::Id128);
    const QString clerkPassword = u"Pw2-"_s + QUuid::createUuid().toString(QUuid::Id128);
    const QStringList databases = {u"logins_a"_s, u"logins_b"_s, u"logins_c"_s};

    // The tool with its services connected as `user`, and the program's login `programLogin`.
    std::unique_ptr<Tool> tool(const QString& user, const QString& password, const QString& programLogin,
                               const QString& programPassword)
    {
        auto t = std::make_unique<Tool>();
        t->w->findChild<QLineEdit*>(u"e_server"_s)->setText(u"127.0.0.1"_s);
        t->w->findChild<QLineEdit*>(u"e_port"_s)->setText(QString::number(cluster.port));
        t->w->findChild<QLineEdit*>(u"e_name"_s)->setText(user);
        t->w->findChild<QLineEdit*>(u"e_pass"_s)->setText(password);
        t->p->sql_user = programLogin;
        t->p->sql_pass = programPassword;
        t->w->b_conClick();
        t->ui->clear();
        return t;
    }
    QString owner(const QString& database)
    {
        return cluster.superValue(u"select pg_get_userbyid(datdba) from pg_database where datname = ?"_s, {database})
            .toString();
    }
    QString verifier(const QString& role)
    {
        return cluster.superValue(u"select rolpassword from pg_authid where rolname = ?"_s, {role}).toString();
    }
    // No file of the program's folder, no line of the tool's log, no text shown and no
    // statement of the server's log holds any of `secrets`.
    void nowhere(const Tool& t, const QStringList& secrets)
    {
        for (const QString& s : secrets) {
            QVERIFY2(!cluster.log().contains(s.toUtf8()), "the password is in the server's log");
            QVERIFY(!t.w->findChild<QPlainTextEdit*>(u"ls"_s)->toPlainText().contains(s));
            for (const auto& n : t.ui->notices)
                QVERIFY(!n.msg.contains(s));
            for (const QString& e : t.ui->errors)
                QVERIFY(!e.contains(s));
            QDirIterator files(Tpatern::appdir(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                QFile f(files.next());
                if (f.open(QIODevice::ReadOnly))
                    QVERIFY2(!f.readAll().contains(s.toUtf8()), qPrintable(f.fileName()));
            }
        }
    }

private slots:
    void initTestCase()
    {
        const QString error = cluster.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Made before the statements are logged: the test's own password texts stay out of it.
        QVERIFY(cluster.super(u"create role t_setup login superuser password '"_s + setupPassword + u"'"_s));
        for (const QString& d : databases)
            QVERIFY(cluster.super(u"create database "_s + d + u" owner "_s + cluster.programUser));
        QVERIFY(cluster.logStatements());
    }

    // The program connected as t_setup sets t_setup up, twice: it stays a superuser with its
    // password, owns the ticked databases and the maintenance database, and the program's own
    // connection goes on working. The server is sent only the password's verifier, a new one
    // each time.
    void setUpTwiceUnderItself()
    {
        auto t = tool(u"t_setup"_s, setupPassword, u"t_setup"_s, setupPassword);
        t->p->databesecon(t->p->con, u"127.0.0.1"_s, databases[0], u"t_setup"_s, setupPassword, u"auserver"_s,
                          cluster.port);
        QVERIFY(t->p->con.connected());
        t->select({databases[0], databases[1]});
        QStringList verifiers;
        for (int run = 0; run < 2; ++run) {
            t->ui->clear();
            t->ui->answers = {true};
            QTest::mouseClick(t->w->findChild<QPushButton*>(u"blogin"_s), Qt::LeftButton);
            QCOMPARE(t->ui->questions, QStringList{kLoginAsk});
            QVERIFY2(t->ui->errors.isEmpty(), qPrintable(t->ui->errors.join(u'\n')));
            QCOMPARE(t->ui->lastNotice(), u"انجام شد"_s);
            QCOMPARE(cluster.superValue(u"select rolsuper and rolcanlogin and rolvaliduntil = 'infinity' "
                                        u"from pg_roles where rolname = 't_setup'"_s)
                         .toBool(),
                     true);
            for (const QString& d : {databases[0], databases[1], u"postgres"_s})
                QCOMPARE(owner(d), u"t_setup"_s);
            QCOMPARE(owner(databases[2]), cluster.programUser);
            verifiers << verifier(u"t_setup"_s);
            QVERIFY2(verifiers.last().startsWith(u"SCRAM-SHA-256$4096:"_s), qPrintable(verifiers.last()));
            QCOMPARE(cluster.canLogIn(u"t_setup"_s, setupPassword), u"in"_s);
            QCOMPARE(cluster.canLogIn(u"t_setup"_s, setupPassword + u"x"_s), QString());
            QCOMPARE(t->p->datasetretunadad(u"select 1 as adad"_s), qint64(1));
        }
        QVERIFY(verifiers[0] != verifiers[1]);
        // What the server was sent: the verifier made here, logged as it was sent.
        QTRY_VERIFY(cluster.log().contains(verifiers[1].toUtf8()));
        nowhere(*t, {setupPassword});
        // The scripts are left in the temporary folder, filled with the login's name alone.
        QFile login(Tpatern::tempdir() + u"sql_login.txt"_s);
        QVERIFY(login.open(QIODevice::ReadOnly));
        const QByteArray script = login.readAll();
        QVERIFY(script.contains("alter role \"t_setup\" with login superuser"));
        QVERIFY(!script.contains("@u") && !script.contains("SCRAM"));
        QVERIFY(QFile::exists(Tpatern::tempdir() + u"sql_user.txt"_s));
        t->p->con.close();
    }

    // A login that is missing is made, with the tool logged in as another administrator.
    void missingLoginMade()
    {
        QVERIFY(!cluster.superValue(u"select count(*) from pg_roles where rolname = 't_clerk'"_s).toBool());
        auto t = tool(u"t_setup"_s, setupPassword, u"t_clerk"_s, clerkPassword);
        t->select({databases[2]});
        t->ui->answers = {true};
        t->w->bloginClick();
        QVERIFY2(t->ui->errors.isEmpty(), qPrintable(t->ui->errors.join(u'\n')));
        QCOMPARE(owner(databases[2]), u"t_clerk"_s);
        QCOMPARE(cluster.canLogIn(u"t_clerk"_s, clerkPassword, u"select rolsuper::text from pg_roles where rolname = "
                                                               u"current_user"_s),
                 u"true"_s);
        nowhere(*t, {clerkPassword, setupPassword});
    }

    // A No does nothing, and neither does a login name that may not be used.
    void declinedOrRefused()
    {
        auto t = tool(u"t_setup"_s, setupPassword, u"t_nobody"_s, clerkPassword);
        t->select({databases[1]});
        QFile::remove(Tpatern::tempdir() + u"sql_login.txt"_s);
        QCOMPARE(runCommand([&] { t->w->bloginClick(); }), u"abort"_s);
        QCOMPARE(t->ui->questions, QStringList{kLoginAsk});
        QVERIFY(!QFile::exists(Tpatern::tempdir() + u"sql_login.txt"_s));

        for (const QString& name : {u"t\"x"_s, u"t@vux"_s}) {
            t->p->sql_user = name;
            t->ui->answers = {true};
            QCOMPARE(runCommand([&] { t->w->bloginClick(); }), u"abort"_s);
            QVERIFY2(t->ui->lastNotice().startsWith(u"نام لاگین معتبر نیست:\r"_s + name), qPrintable(t->ui->lastNotice()));
        }
        QVERIFY(!QFile::exists(Tpatern::tempdir() + u"sql_login.txt"_s));
        QVERIFY(!cluster.superValue(u"select count(*) from pg_roles where rolname in ('t_nobody', 't\"x')"_s).toBool());
        QCOMPARE(owner(databases[1]), u"t_setup"_s);
    }

    // A tool login that may create databases only: each batch is refused and reported, the
    // next one runs, and the command ends as done. The password's statement is reported
    // without its text, also in developer mode.
    void withoutRights()
    {
        auto t = tool(cluster.programUser, cluster.programPassword, u"t_denied"_s, clerkPassword);
        t->p->pass = t->p->settings.devModeCode;
        t->select({databases[1]});
        t->ui->answers = {true};
        t->w->bloginClick();
        QCOMPARE(t->ui->lastNotice(), u"انجام شد"_s);
        const QString errors = t->ui->errors.join(u'\n');
        QVERIFY2(errors.contains(u"permission denied to create role"_s), qPrintable(errors));
        QVERIFY2(errors.contains(u"-- رمز ورود (پنهان)"_s), qPrintable(errors));
        QVERIFY(!errors.contains(u"SCRAM"_s));
        QVERIFY(!cluster.superValue(u"select count(*) from pg_roles where rolname = 't_denied'"_s).toBool());
        QCOMPARE(owner(databases[1]), u"t_setup"_s);
        nowhere(*t, {clerkPassword});
    }
};

TAVRIX_TEST_MAIN(TestDatabaseToolLogins)
#include "test_database_tool_logins.moc"
