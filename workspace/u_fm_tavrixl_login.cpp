// Tfm_main: start-up on the first show and the login sequence of the connection page.
#include "workspace/u_fm_tavrixl.h"

#include "foundation/core/errors.h"
#include "foundation/data_grid.h"
#include "foundation/patern_texts.h"
#include "foundation/registry.h"
#include "foundation/u_dm.h"
#include "foundation/upatern.h"
#include "ui_u_fm_tavrixl.h"

#include <QFileInfo>
#include <QSignalBlocker>
#include <QPixmap>

using namespace Qt::StringLiterals;
using namespace patern_texts;

namespace {
const QString kConnected = QStringLiteral("متصل شد");
// Used when the port box is empty; 5432 is PostgreSQL's default port.
const QString kDefaultPort = QStringLiteral("5432");
} // namespace

// Opens on the connection page with the connection closed and the menu hidden, fills the login
// fields from the saved settings, then logs in at once.
void Tfm_main::FormShow()
{
    ui->page_main->setCurrentWidget(ui->p_con);
    patern->con.close();
    ui->menu_main->hide();
    ui->table->setDataset(dm->tbl_page_header);

    patern->reg_addr = registry::kProgramKey;
    const QString& key = patern->reg_addr;
    const QString con = patern->regread(key, u"con"_s);
    const QString port = patern->regread(key, u"port"_s);
    const QString sql_db = patern->regread(key, u"sql_db"_s);
    const QString sql_u = patern->regread(key, u"sql_u"_s);
    // The password is read through the protected store, not through regread like the other values.
    const QString sql_p = registry::readProtected(key, u"sql_p"_s);
    const QString timer_sec = patern->regread(key, u"timer_sec"_s);

    if (!timer_sec.isEmpty()) {
        bool ok = false;
        // A saved value that is not a whole number is ignored and the spin box keeps its own
        // value.
        const int minutes = timer_sec.trimmed().toInt(&ok);
        if (ok) {
            // Shown, not stored again.
            const QSignalBlocker quiet(ui->e_min);
            ui->e_min->setValue(minutes);
        }
    }
    // The installation's default login is the window's default.
    if (ui->e_user->text().isEmpty())
        ui->e_user->setText(patern->settings.defaultUser);
    if (ui->e_pass->text().isEmpty())
        ui->e_pass->setText(patern->settings.defaultPassword);
    // Saved values are applied after the installation defaults and override them; a saved sql_u
    // replaces the default user.
    if (!sql_db.isEmpty())
        ui->e_db->setText(sql_db);
    if (!sql_u.isEmpty())
        ui->e_user->setText(sql_u);
    if (!sql_p.isEmpty())
        ui->e_pass->setText(sql_p);
    if (!con.isEmpty())
        ui->econ->setText(con);
    if (!port.isEmpty())
        ui->e_port->setText(port);

    // The invoice tab stays hidden until a login gets past the connection.
    ui->page_main->setTabVisible(ui->page_main->indexOf(ui->p_sorat), false);
    ui->page_main->setCurrentWidget(ui->p_con);
    ui->menu_main->hide();
    ui->toll_saf->hide();

    const QString intro = patern->appdir() + u"data/intro.jpg"_s;
    if (QFileInfo::exists(intro)) {
        QPixmap picture;
        if (picture.load(intro))
            ui->backgrounder->setPixmap(picture);
    }

    bloginClick();
}

void Tfm_main::bloginClick()
{
    patern->sql_user = ui->e_user->text();
    patern->sql_pass = ui->e_pass->text();
    patern->main_database = ui->e_db->text();

    // An empty box gives 5432. Text such as "54x" throws before any connection attempt or registry
    // write.
    const QString portText = Tpatern::isnull(ui->e_port->text(), kDefaultPort);
    bool ok = false;
    const int port = portText.toInt(&ok);
    if (!ok)
        throw RuntimeError(u"'%1' is not a valid integer value"_s.arg(portText));

    patern->databesecon(patern->con, ui->econ->text(), ui->e_db->text(), ui->e_user->text(), ui->e_pass->text(),
                        u"auserver"_s, port);
    patern->traybaloon(kConnected, kAttention);

    const QString& key = patern->reg_addr;
    // The settings are written only once databesecon has returned, so values that were not used to
    // connect are not saved.
    patern->regwrite(key, u"port"_s, ui->e_port->text());
    patern->regwrite(key, u"con"_s, ui->econ->text());
    patern->regwrite(key, u"sql_db"_s, ui->e_db->text());
    patern->regwrite(key, u"sql_u"_s, ui->e_user->text());
    // A failed password write only warns; the login goes on.
    if (!registry::writeProtected(key, u"sql_p"_s, ui->e_pass->text()))
        patern->traybaloon(kRegistryWriteFailed, kAttention);

    patern->activedataset(dm->tbl_sherkat, QString());
    patern->langer();

    ui->page_main->setCurrentWidget(ui->p_sorat);
    ui->menu_main->show();
    ui->toll_saf->show();
    ui->page_main->setTabVisible(ui->page_main->indexOf(ui->p_sorat), true);
    patern->USER_ID = u"0"_s;

    // Loads the grid layout and filter that FormClose saves.
    patern->iniact(u"fm_main"_s, u"fm_main"_s, ui->table, u"load"_s, u"grid"_s);
    patern->iniact(u"fm_main"_s, u"fm_main"_s, ui->table, u"load"_s, u"filter"_s);

    // The start-up commands, each to its end before the next; a failure ends the sequence there.
    b_srv_noticeClick();
    b_refreshClick();
    // Runs after the list refresh; when hand-over rows are waiting, it replaces the list with the
    // picked-up invoices.
    b_other_dbClick();
    b_www_verClick();
    b_db_upClick();
}
