// Tfm_main: the database tool, opened by the system menu's command and the button beside it,
// and the menu's quick backup.
#include "workspace/u_fm_tavrixl.h"

#include "db_maintenance/client_tool.h"
#include "db_maintenance/dbfiles_texts.h"
#include "foundation/guard.h"
#include "foundation/patern_texts.h"
#include "foundation/upatern.h"
#include "ui_u_fm_tavrixl.h"

#include <QAction>
#include <QPushButton>

using namespace Qt::StringLiterals;

void Tfm_main::connectDatabaseTool()
{
    ui->b_sql_ui->setEnabled(true);
    ui->b_sql->setEnabled(true);
    onSignal(ui->b_sql_ui, &QAction::triggered, this, &Tfm_main::b_sql_uiClick);
    onSignal(ui->b_sql, &QPushButton::clicked, this, &Tfm_main::b_sqlClick);
    ui->dxBarButton7->setEnabled(true);
    onSignal(ui->dxBarButton7, &QAction::triggered, this, &Tfm_main::dxBarButton7Click);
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

void Tfm_main::dxBarButton7Click()
{
    const QString path = patern->sd_file(u"*.*"_s);
    if (path.isEmpty())
        return;
    const qsizetype slash = path.lastIndexOf(u'/');
    // The backup is always of the database of that name, whatever database the program works on.
    const client_tool::Login login{patern->con.host(), patern->con.port(), patern->sql_user, patern->sql_pass};
    patern->sp_backup(login, u"tavrixiyat"_s, path.left(slash + 1), path.mid(slash + 1));
    patern->traybaloon(dbfiles_texts::kQuickBackupSaved + path, patern_texts::kAttention);
}
