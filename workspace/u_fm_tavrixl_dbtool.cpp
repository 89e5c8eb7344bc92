// Tfm_main: the database tool, opened by the system menu's command and the button beside it.
#include "workspace/u_fm_tavrixl.h"

#include "foundation/guard.h"
#include "foundation/upatern.h"
#include "ui_u_fm_tavrixl.h"

#include <QAction>
#include <QPushButton>

void Tfm_main::connectDatabaseTool()
{
    ui->b_sql_ui->setEnabled(true);
    ui->b_sql->setEnabled(true);
    onSignal(ui->b_sql_ui, &QAction::triggered, this, &Tfm_main::b_sql_uiClick);
    onSignal(ui->b_sql, &QPushButton::clicked, this, &Tfm_main::b_sqlClick);
}

MainWindowLink::LoginFields Tfm_main::loginFields() const
{
    return {ui->econ->text(), ui->e_port->text(), ui->e_pass->text()};
}

void Tfm_main::b_sql_uiClick()
{
    // The tool is for the administrator: developer mode stays on for the rest of the run.
    patern->pass = patern->settings.devModeCode;
    patern->sql_ui(false);
}

void Tfm_main::b_sqlClick()
{
    ui->b_sql_ui->trigger();
}
