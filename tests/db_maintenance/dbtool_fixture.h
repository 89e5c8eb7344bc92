#pragma once
// The database tool on a real window, logged in to the test server with the test login, and
// the maker's fixture databases: kolvar_sys with its company list and company databases
// kolvar_<n> made as the program makes its own. Include ui_u_databasetoll.h first.
#include "db_maintenance/sql_names.h"
#include "db_maintenance/u_databasetoll.h"
#include "foundation/data_grid.h"
#include "foundation/dataset.h"
#include "foundation/upatern.h"
#include "tests/database/pg_session.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/test_env.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest>

#include <memory>

namespace dbtool_fixture {

using namespace Qt::StringLiterals;

// A plain database of the test server, made anew.
inline void createEmpty(const QString& name)
{
    PgSession admin(u"postgres"_s);
    admin.run(u"drop database if exists "_s + sql_names::quoted(name) + u" with (force)"_s);
    admin.run(u"create database "_s + sql_names::quoted(name));
}

inline void drop(const QString& name)
{
    PgSession admin(u"postgres"_s);
    admin.run(u"drop database if exists "_s + sql_names::quoted(name) + u" with (force)"_s);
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
        w = fm_database_tool;
        const test_env::PgServer pg = test_env::pgServer();
        f().e_server->setText(pg.host);
        f().e_port->setText(QString::number(pg.port));
        f().e_name->setText(pg.user);
        f().e_pass->setText(pg.password);
    }
    ~Tool()
    {
        delete w.data();
        p->con.close();
    }
    Ui::Tfm_database_tool& f() const { return *w->form(); }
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
    QStringList listed() const
    {
        QStringList out;
        for (int r = 0; r < table()->shownRowCount(); ++r)
            out << table()->shownValue(r, u"name"_s).toString();
        return out;
    }
    QStringList logLines() const { return f().ls->toPlainText().split(u'\n'); }
    bool noticed(const QString& msg) const
    {
        for (const auto& n : ui->notices)
            if (n.msg == msg)
                return true;
        return false;
    }
};

} // namespace dbtool_fixture
