// Tfm_database_tool: the maintenance of the ticked databases (repair, shrink, fresh
// statistics, data correction), the optimisation of the main window, and the server's
// settings for the maintenance.
#include "db_maintenance/client_tool.h"
#include "db_maintenance/maintenance_procs.h"
#include "db_maintenance/maintenance_texts.h"
#include "db_maintenance/u_databasetoll.h"
#include "foundation/core/sql_call.h"
#include "foundation/guard.h"
#include "foundation/main_window_link.h"
#include "foundation/upatern.h"
#include "ui_u_databasetoll.h"

#include <QPushButton>

using namespace Qt::StringLiterals;
using namespace maintenance_texts;

// Wires the maintenance buttons from one table: each pair is enabled and connected to its handler
// in the same loop, so a new command needs only one more pair here.
void Tfm_database_tool::connectMaintenance()
{
    Ui::Tfm_database_tool& f = *ui;
    const std::pair<QPushButton*, void (Tfm_database_tool::*)()> buttons[] = {
        {f.b_repair, &Tfm_database_tool::b_repairClick},
        {f.b_shirink, &Tfm_database_tool::b_shirinkClick},
        {f.b_recompile, &Tfm_database_tool::b_recompileClick},
        {f.b_fix_data, &Tfm_database_tool::b_fix_dataClick},
        {f.b_temp, &Tfm_database_tool::b_tempClick},
        {f.blogin, &Tfm_database_tool::bloginClick},
        {f.cxButton5, &Tfm_database_tool::cxButton5Click},
    };
    for (const auto& [button, handler] : buttons) {
        button->setEnabled(true);
        onSignal(button, &QAbstractButton::clicked, this, handler);
    }
}

void Tfm_database_tool::b_repairClick()
{
    chekcon();
    selecter(false);
    connectTo(conref, QString());
    patern->checkermsg(kRepairAsk);
    // The login is read from the form's fields once, at the click, and the same values are passed
    // for every database walked below.
    const client_tool::Login login{ui->e_server->text(), port(), ui->e_name->text(), ui->e_pass->text()};
    walkSelected([&](const QString& d) {
        // Each database is checked and rebuilt from a session of its own.
        connectTo(conref, d);
        // The report path carries the database name, so database "acc" writes tempdir +
        // "rep_repair_acc.txt" and the runs do not overwrite each other's reports.
        const QString findings = maintenance_procs::sp_sys_rapair(*patern, conref, login,
                                                                  Tpatern::tempdir() + u"rep_repair_"_s + d + u".txt"_s);
        // Only non-empty findings are logged, while the completion line for the database is logged
        // in every case.
        if (!findings.isEmpty())
            add_inf(findings, false);
        add_inf(kRepairLog + d, false);
    });
}

void Tfm_database_tool::b_shirinkClick()
{
    chekcon();
    selecter(false);
    connectTo(conref, QString());
    // Each ticked database is reconnected before its log optimisation, so the procedure works on
    // that database's session.
    walkSelected([this](const QString& d) {
        connectTo(conref, d);
        maintenance_procs::sp_sys_optimize_log(*patern, conref);
        add_inf(kShrinkLog + d, false);
    });
    // db_info runs once, after the walk, not once per database.
    db_info();
}

void Tfm_database_tool::b_recompileClick()
{
    chekcon();
    selecter(false);
    // Unlike repair and shrink, no connection with an empty database name is made before the walk.
    walkSelected([this](const QString& d) {
        connectTo(conref, d);
        maintenance_procs::sp_sys_recompile_all_obj(*patern, conref);
        add_inf(kRecompileLog + d, false);
    });
}

void Tfm_database_tool::b_fix_dataClick()
{
    chekcon();
    selecter(false);
    walkSelected([this](const QString& d) {
        connectTo(conref, d);
        // In each database sp_sys_fix_data is called with 0 and the after-script runs next, in
        // that order.
        patern->execsqlcon(conref, sql_call::proc(u"sp_sys_fix_data"_s, 0));
        maintenance_procs::sp_sys_after_script(*patern, conref);
        add_inf(kFixDataLog + d, false);
    });
    // After every database is done, b_tempClick runs once; it logs kOptimised and calls db_info.
    b_tempClick();
}

void Tfm_database_tool::b_tempClick()
{
    // The main window does it; a tool run without one (tests, tools) has nothing to click.
    if (main_window_link)
        main_window_link->b_set_temp_winClick();
    // Logged whether or not a main window is linked.
    add_inf(kOptimised, false);
    db_info();
}

void Tfm_database_tool::cxButton5Click()
{
    chekcon();
    // Works through the master connection, not conref; no ticked database is walked.
    patern->sql_set_Adv(master);
    doner();
}
