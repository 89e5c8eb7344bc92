// Tfm_main: the maintenance commands of the system page: the optimisation of the system and
// the working database, and the server's and the database's settings for the maintenance.
#include "workspace/u_fm_tavrixl.h"

#include "db_maintenance/maintenance_texts.h"
#include "foundation/core/sql_call.h"
#include "foundation/guard.h"
#include "foundation/patern_texts.h"
#include "foundation/upatern.h"
#include "ui_u_fm_tavrixl.h"

#include <QAction>
#include <QPushButton>

using namespace Qt::StringLiterals;

void Tfm_main::connectMaintenance()
{
    for (QPushButton* b : {ui->cxButton8, ui->cxButton2, ui->b_sql_adv})
        b->setEnabled(true);
    ui->b_set_temp_win->setEnabled(true);
    onSignal(ui->b_set_temp_win, &QAction::triggered, this, &Tfm_main::b_set_temp_winClick);
    onSignal(ui->cxButton8, &QPushButton::clicked, this, &Tfm_main::cxButton8Click);
    onSignal(ui->cxButton2, &QPushButton::clicked, this, &Tfm_main::cxButton2Click);
    onSignal(ui->b_sql_adv, &QPushButton::clicked, this, &Tfm_main::b_sql_advClick);
}

void Tfm_main::b_set_temp_winClick()
{
    patern->datetimestyleset(true);
    patern->traybaloon(maintenance_texts::kOptimisingData, patern_texts::kAttention);
    patern->execsql(sql_call::proc(u"sp_fix_data"_s, 0));
    patern->traybaloon(maintenance_texts::kDataOptimised, patern_texts::kAttention);
    // Each asks first; a No ends the optimisation there.
    patern->free_log_sql(true, 0, patern->main_database);
    patern->free_temp(true, true, true, 0);
}

void Tfm_main::cxButton8Click()
{
    ui->b_set_temp_win->trigger();
}

void Tfm_main::b_sql_advClick()
{
    patern->execsql(sql_call::proc(u"sp_sql_adv"_s, 0));
}

void Tfm_main::cxButton2Click()
{
    patern->sql_set_Adv(patern->con);
}
