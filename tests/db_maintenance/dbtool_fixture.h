#pragma once
// The database tool on a real window, logged in to the test server with the test login, and
// the maker's fixture databases: kolvar_sys with its company list and company databases
// kolvar_<n> made as the program makes its own.
#include "db_maintenance/sql_names.h"
#include "db_maintenance/u_databasetoll.h"
#include "foundation/data_grid.h"
#include "foundation/dataset.h"
#include "foundation/upatern.h"
#include "tests/database/pg_session.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/test_env.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QtTest>

#include <memory>

namespace dbtool_fixture {

using namespace Qt::StringLiterals;

inline void drop(const QString& name)
{
    PgSession admin(u"postgres"_s);
    const QString failed = test_env::dropDatabase(admin.db(), name);
    if (!failed.isEmpty())
        throw std::runtime_error(failed.toStdString());
}

// A plain database of the test server, made anew.
inline void createEmpty(const QString& name)
{
    drop(name);
    PgSession admin(u"postgres"_s);
    admin.run(u"create database "_s + sql_names::quoted(name));
}


// kolvar_sys with the companies `companies` (id, name).
inline void createShared(const QList<std::pair<int, QString>>& companies)
{
    createEmpty(u"kolvar_sys"_s);
    PgSession s(u"kolvar_sys"_s);
    s.run(u"create schema dbo"_s);
    s.run(u"create table dbo.tbl_pub_sherkat (id integer primary key, sharkat_name varchar(500))"_s);
    for (const auto& [id, name] : companies)
        s.run(u"insert into dbo.tbl_pub_sherkat values (?, ?)"_s, {id, name});
}

// A PostgreSQL client program run against the test server as the test login; its output, or
// an empty text with `ok` false when it fails.
inline QString runClient(const QString& program, const QStringList& args, bool* ok)
{
    const test_env::PgServer pg = test_env::pgServer();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"PGPASSWORD"_s, pg.password);
    p.setProcessEnvironment(env);
    p.start(program, QStringList{u"-h"_s, pg.host, u"-p"_s, QString::number(pg.port), u"-U"_s, pg.user} + args);
    *ok = p.waitForFinished(300000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return *ok ? QString::fromUtf8(p.readAllStandardOutput()) : QString::fromUtf8(p.readAllStandardError());
}

// The schema of a database as pg_dump writes it, without what differs between any two
// databases (comments, owners, rights, settings and the dump's own key).
inline QString schemaOf(const QString& database)
{
    bool ok = false;
    const QString out = runClient(u"pg_dump"_s,
                                  {u"--schema-only"_s, u"--no-comments"_s, u"--no-owner"_s, u"--no-privileges"_s,
                                   u"-d"_s, database},
                                  &ok);
    if (!ok)
        return u"pg_dump failed: "_s + out;
    QStringList lines = out.split(u'\n');
    lines.removeIf([](const QString& l) {
        return l.isEmpty() || l.startsWith(u"--"_s) || l.startsWith(u"SET "_s) ||
               l.startsWith(u"SELECT pg_catalog.set_config"_s) || l.startsWith(u"\\restrict "_s) ||
               l.startsWith(u"\\unrestrict "_s);
    });
    return lines.join(u'\n');
}

// A database of the previous release (database/ as an earlier release shipped it).
inline void loadPreviousRelease(const QString& database)
{
    bool ok = false;
    const QString out = runClient(u"psql"_s,
                                  {u"-X"_s, u"-q"_s, u"-v"_s, u"ON_ERROR_STOP=1"_s, u"-d"_s, database, u"-f"_s,
                                   QFINDTESTDATA("data/previous_schema.sql")},
                                  &ok);
    QVERIFY2(ok, qPrintable(out));
}

// One tool window with the services object, logged in as the test login.
struct Tool {
    std::unique_ptr<Tpatern> p;
    ScriptedUi* ui = nullptr;
    QPointer<Tfm_database_tool> w;

    explicit Tool(const QString& workingDatabase = QString())
    {
        p = std::make_unique<Tpatern>();
        ui = ScriptedUi::install(*p);
        p->loadSettings();
        if (!workingDatabase.isEmpty())
            test_env::connectTo(*p, workingDatabase);
        p->sql_ui(false);
        w = open_windows::fm_database_tool;
        const test_env::PgServer pg = test_env::pgServer();
        w->findChild<QLineEdit*>(u"e_server"_s)->setText(pg.host);
        w->findChild<QLineEdit*>(u"e_port"_s)->setText(QString::number(pg.port));
        w->findChild<QLineEdit*>(u"e_name"_s)->setText(pg.user);
        w->findChild<QLineEdit*>(u"e_pass"_s)->setText(pg.password);
    }
    ~Tool()
    {
        delete w.data();
        p->con.close();
    }
    GridTableView* table() const { return w->table(); }
    // Ticks exactly these databases, in this order.
    void select(const QStringList& names) const
    {
        table()->clearSelection();
        for (const QString& n : names) {
            QVERIFY2(table()->focusKey(n), qPrintable(n));
            table()->selectFocusedRow();
        }
    }
    // Detaches the database through the tool, then attaches it again from its files.
    void detachThenAttach(const QString& name, bool archive) const
    {
        select({name});
        ui->answers = {true};
        w->cxButton7Click();
        PgSession admin(u"postgres"_s);
        QCOMPARE(admin.count(u"select count(*) from pg_database where datname = ?"_s, {name}), 0);
        w->findChild<QLineEdit*>(u"e_db"_s)->setText(name);
        w->b_refClick();
        w->findChild<QCheckBox*>(u"ch_file"_s)->setChecked(archive);
        w->b_attClick();
    }
    QStringList listed() const
    {
        QStringList out;
        for (int r = 0; r < table()->shownRowCount(); ++r)
            out << table()->shownValue(r, u"name"_s).toString();
        return out;
    }
    // The log's lines as written: without the isolates that keep their left-to-right runs
    // (names, paths) in order on the right-to-left lines.
    QStringList logLines() const
    {
        QString text = w->findChild<QPlainTextEdit*>(u"ls"_s)->toPlainText();
        text.remove(QChar(0x2066)).remove(QChar(0x2069));
        return text.split(u'\n');
    }
    bool noticed(const QString& msg) const
    {
        for (const auto& n : ui->notices)
            if (n.msg == msg)
                return true;
        return false;
    }
};

} // namespace dbtool_fixture
