// Tfm_database_tool: the script page: a folder's scripts ticked and ordered, one loaded into
// the editor, run in the ticked databases by the script runner or with a report of its own
// (RUN OSQL, batch by batch as the runner runs it), an ad-hoc query,
// and the run of every ticked script.
#include "db_maintenance/dbtool_texts.h"
#include "db_maintenance/script_runner.h"
#include "db_maintenance/sql_names.h"
#include "db_maintenance/u_databasetoll.h"
#include "foundation/core/errors.h"
#include "foundation/core/text_decode.h"
#include "foundation/core/text_rules.h"
#include "foundation/data_grid.h"
#include "foundation/dataset.h"
#include "foundation/dataset_model.h"
#include "foundation/service_texts.h"
#include "foundation/upatern.h"
#include "ui_u_databasetoll.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QTableView>
#include <QTreeView>

using namespace Qt::StringLiterals;
using namespace dbtool_texts;

// QSaveFile replaces the target only on commit; a failed open, write or commit throws RuntimeError
// with the file name and Qt's error text, so callers such as b_execClick stop before anything
// runs.
void Tfm_database_tool::saveText(const QString& file, const QString& text)
{
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0 || !f.commit())
        throw RuntimeError(service_texts::kFileNotWritten + file + u"\r"_s + f.errorString());
}

namespace {

QString withSlash(const QString& dir)
{
    // Adds a slash only when it is missing: "/a/b" becomes "/a/b/", and "/a/b/" stays as it is.
    return dir.endsWith(u'/') ? dir : dir + u'/';
}

} // namespace

QString Tfm_database_tool::scriptsDir()
{
    // The update files belong to the program's release, not to the user's data: they are
    // shipped beside the executable and replaced with it.
    return QCoreApplication::applicationDirPath() + u"/scripts/"_s;
}

void Tfm_database_tool::openFolder(const QString& path)
{
    // The group box title holds the open folder; b_loderClick and b_run_selectClick build each
    // script's path by appending an item's text to this title.
    ui->cp->setTitle(withSlash(path));
    ui->cl->clear();
    // The old list is cleared, and each file becomes an unchecked, checkable item.
    for (const QString& name : Tpatern::ListFileDir(path)) {
        auto* item = new QListWidgetItem(name, ui->cl);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

void Tfm_database_tool::browDblClick()
{
    openFolder(folders_->filePath(ui->brow->currentIndex()));
}

void Tfm_database_tool::b_app_pathClick()
{
    const QString dir = scriptsDir();
    // Points the folder view at the scripts folder, lists its files and ticks them all.
    ui->brow->setCurrentIndex(folders_->index(dir));
    openFolder(dir);
    b_se_allClick();
}

void Tfm_database_tool::b_se_allClick()
{
    for (int i = 0; i < ui->cl->count(); ++i)
        ui->cl->item(i)->setCheckState(Qt::Checked);
}

void Tfm_database_tool::cxButton11Click()
{
    for (int i = 0; i < ui->cl->count(); ++i)
        ui->cl->item(i)->setCheckState(Qt::Unchecked);
}

void Tfm_database_tool::cxButton17Click()
{
    // The list order is the run order of b_run_selectClick; row 0 or no selection (-1) leaves the
    // list unchanged.
    const int row = ui->cl->currentRow();
    if (row <= 0)
        return;
    QListWidgetItem* item = ui->cl->takeItem(row);
    ui->cl->insertItem(row - 1, item);
    ui->cl->setCurrentRow(row - 1);
}

void Tfm_database_tool::cxButton12Click()
{
    const int row = ui->cl->currentRow();
    // The last row or no selection does nothing: with 5 items, row 4 stays where it is.
    if (row < 0 || row >= ui->cl->count() - 1)
        return;
    QListWidgetItem* item = ui->cl->takeItem(row);
    ui->cl->insertItem(row + 1, item);
    ui->cl->setCurrentRow(row + 1);
}

void Tfm_database_tool::b_loderClick()
{
    QListWidgetItem* item = ui->cl->currentItem();
    if (!item)
        patern->raiser(kNoScript);
    // The file is the folder in the title plus the item's name.
    const QString file = ui->cp->title() + item->text();
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw RuntimeError(service_texts::kFileNotRead + file + u"\r"_s + f.errorString());
    // The bytes are decoded by text_decode, not read as one fixed encoding.
    ui->mem->setPlainText(text_decode::decode(f.readAll()));
}

void Tfm_database_tool::clDblClick()
{
    b_loderClick();
}

void Tfm_database_tool::b_execClick()
{
    // A blank editor returns before any connection check or selection.
    if (text::isBlank(ui->mem->toPlainText()))
        return;
    chekcon();
    selecter(false);
    // The editor's text goes to one fixed temp file, overwritten on each run, and that same file
    // runs in every walked database.
    const QString file = Tpatern::tempdir() + u"exec_runerall.sql"_s;
    saveText(file, ui->mem->toPlainText());
    ui->pageres->setCurrentWidget(ui->page_run_info);
    dataset->first();
    walkSelected([&](const QString& d) {
        connectTo(conref, d);
        patern->runsql(conref, file);
    });
}

void Tfm_database_tool::b_osqlClick()
{
    chekcon();
    selecter(true);
    if (text::isBlank(ui->mem->toPlainText()))
        return;
    // The first selected key is kept across dataset->first() and focused again, so currentName
    // below is read with the table on that key.
    const QVariant key = ui->table->selectedKeys().first();
    dataset->first();
    ui->table->focusKey(key);
    const QString d = currentName();
    // A refused database name raises before any file is written.
    if (!sql_names::refusal(d).isEmpty())
        patern->raiser(sql_names::refusedText(d));
    QListWidgetItem* item = ui->cl->currentItem();
    if (!item)
        patern->raiser(kNoScript);
    const QString script = Tpatern::tempdir() + u"osql_sc_"_s + item->text();
    // The report name joins the database and script names: database "x" and script "a.osql" give
    // tempdir + "rep_x_osql_sc_a.osql".
    const QString report = Tpatern::tempdir() + u"rep_"_s + d + u"_osql_sc_"_s + item->text();
    saveText(script, ui->mem->toPlainText());
    patern->runsql_ref(ui->e_server->text(), port(), d, ui->e_name->text(), ui->e_pass->text(), script, report);
    QFile f(report);
    // An unreadable report leaves the result pane empty; whatever is shown is also added to the
    // log.
    ui->osql_res->setPlainText(f.open(QIODevice::ReadOnly) ? text_decode::decode(f.readAll()) : QString());
    add_inf(ui->osql_res->toPlainText(), false);
    patern->prog_pos(0, 1, false, QString());
}

void Tfm_database_tool::b_runnerClick()
{
    chekcon();
    selecter(true);
    if (text::isBlank(ui->mem->toPlainText()))
        return;
    const QString d = currentName();
    ui->ls->clear();
    t_res->close();
    // The statement runs in database D: the list's connection moves there and stays until the
    // next connect.
    connectTo(master, d);
    patern->activedataset(t_res, u" "_s + ui->mem->toPlainText());
    // Both the default section size and each existing column are set to 150.
    ui->gres->horizontalHeader()->setDefaultSectionSize(150);
    for (int c = 0; c < resModel_->columnCount(); ++c)
        ui->gres->setColumnWidth(c, 150);
    doner();
    ui->pageres->setCurrentWidget(ui->page_query);
}

void Tfm_database_tool::b_run_selectClick()
{
    patern->checkermsg(kRunSelectedAsk);
    for (int i = 0; i < ui->cl->count(); ++i) {
        // The row is made current before the tick is checked, because b_loderClick and b_osqlClick
        // read currentItem; unticked rows are made current and then passed over.
        ui->cl->setCurrentRow(i);
        QListWidgetItem* item = ui->cl->item(i);
        if (item->checkState() != Qt::Checked)
            continue;
        const QString path = ui->cp->title() + item->text();
        b_loderClick();
        // The extension picks the road: ".osql" files run through b_osqlClick with a report, and
        // all others through b_execClick in the ticked databases.
        if (path.endsWith(u".osql"_s))
            b_osqlClick();
        else
            b_execClick();
        add_inf(u"db: "_s + currentName() + u"===RUN===> "_s + path, false);
        patern->sys_sleep(1, true);
    }
    // The optimisation runs once, after all the ticked scripts.
    b_optClick();
    doner();
}

void Tfm_database_tool::b_optClick()
{
    patern->free_temp(false, false, false, 0);
    // The log is freed only for the database named by currentName.
    patern->free_log_sql(false, 0, currentName());
}
