#pragma once
// The program started on real windows and logged in to a program database of the test
// server, with a session of its own on that database to set up and read rows.
#include "foundation/core/app_paths.h"
#include "foundation/data_grid.h"
#include "foundation/dataset.h"
#include "foundation/registry.h"
#include "foundation/u_dm.h"
#include "foundation/upatern.h"
#include "tests/database/pg_session.h"
#include "tests/support/recording_launcher.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/test_env.h"
#include "workspace/u_fm_tavrixl.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QtTest>

#include <memory>

namespace main_fixture {

using namespace Qt::StringLiterals;

// Stores the login of `database` as the last successful one, so the next start connects.
inline void storeLogin(const QString& database)
{
    const test_env::PgServer pg = test_env::pgServer();
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, u"belqor"_s, u"tavrix"_s);
    s.remove(u"software"_s);
    s.setValue(u"software/belqor/con"_s, pg.host);
    s.setValue(u"software/belqor/port"_s, QString::number(pg.port));
    s.setValue(u"software/belqor/sql_db"_s, database);
    s.setValue(u"software/belqor/sql_u"_s, pg.user);
    s.sync();
    registry::writeProtected(u"software\\belqor"_s, u"sql_p"_s, pg.password);
}

inline QString layoutFile(const QString& database, const QString& form, const QString& part)
{
    return app_paths::dataDir() + database + u"/forms_ini/0/"_s + form + u'_' + part + u".ini"_s;
}

// One start of the program, made in the order of the program's entry.
struct Program {
    std::unique_ptr<Tfm_main> w;
    std::unique_ptr<Tpatern> p;
    std::unique_ptr<Tdm> d;
    ScriptedUi* ui = nullptr;
    bool exited = false;

    Program()
    {
        w = std::make_unique<Tfm_main>();
        w->exitProcess = [this] { exited = true; };
        p = std::make_unique<Tpatern>();
        ui = ScriptedUi::install(*p);
        p->loadSettings();
        d = std::make_unique<Tdm>();
    }
    ~Program()
    {
        w.reset(); // its windows go first, then what they show
        d.reset();
        p->con.close();
        p.reset();
    }
    // Shows the window, which logs in with the stored login.
    void start()
    {
        w->show();
        // The start shows the maker's server message; the clerk reads it and goes to the list.
        if (find<QTabWidget>(u"page_main"_s)->currentWidget() == find<QWidget>(u"page_payam"_s))
            find<QPushButton>(u"cxButton13"_s)->click();
    }

    template <typename T> T* find(const QString& name) const { return w->findChild<T*>(name); }
    QAction* action(const QString& name) const { return find<QAction>(name); }
    void trigger(const QString& name) const { action(name)->trigger(); }
    GridTableView* table() const { return w->table(); }
    Dataset* header() const { return d->tbl_page_header; }

    // The ids of the list, as shown.
    QList<int> listed() const
    {
        QList<int> ids;
        for (int r = 0; r < table()->shownRowCount(); ++r)
            ids << table()->shownValue(r, u"id"_s).toInt();
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    int currentId() const { return header()->field(u"id"_s).asInteger(); }
    // Ticks exactly these invoices of the list, in the list's order.
    void select(const QList<int>& ids) const
    {
        table()->clearSelection();
        for (int id : ids) {
            QVERIFY(table()->focusKey(id));
            table()->selectFocusedRow();
        }
    }
    bool noticed(const QString& msg) const
    {
        for (const auto& n : ui->notices)
            if (n.msg == msg)
                return true;
        return false;
    }
};

} // namespace main_fixture
