/*
 * Builds the database tool window. The constructor wires the list of databases onto the master
 * connection, sets up the result table, the folder tree and the connections' error callbacks, then
 * connectCommands ties the buttons to their handlers. Connection names come from a counter shared
 * by all windows, so windows never share a connection. The destructor frees the two datasets
 * before the members they read through are destroyed, and closing accepts the event so the window
 * deletes itself.
 */
#include "db_maintenance/u_databasetoll.h"

#include "foundation/data_grid.h"
#include "foundation/dataset.h"
#include "foundation/dataset_model.h"
#include "foundation/db_navigator.h"
#include "foundation/guard.h"
#include "foundation/window_fit.h"
#include "ui_u_databasetoll.h"

#include <QCloseEvent>
#include <QFileSystemModel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>

using namespace Qt::StringLiterals;

QPointer<Tfm_database_tool> open_windows::fm_database_tool;

namespace {

// Several tool windows may be open at once: each has connections of its own.
QString connectionName(const QString& role)
{
    // Static and shared by every window. Members start in declaration order, so the first window
    // gets dbtool_1_master, dbtool_2_conref and dbtool_3_info, and the second starts at
    // dbtool_4_master.
    static int windows = 0;
    return u"dbtool_"_s + QString::number(++windows) + u'_' + role;
}

} // namespace

Tfm_database_tool::Tfm_database_tool(QWidget* parent)
    : QWidget(parent),
      master(connectionName(u"master"_s)),
      conref(connectionName(u"conref"_s)),
      ui(std::make_unique<Ui::Tfm_database_tool>()),
      info_(connectionName(u"info"_s))
{
    ui->setupUi(this);
    window_fit::install(this);
    // Makes the widget a top-level window even when it is given a parent.
    setWindowFlag(Qt::Window);
    // Closing deletes the window, so any QPointer to it turns null.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1111, 628);

    // Parented to the window, yet deleted explicitly in the destructor, ahead of the connections
    // it reads through.
    dataset = new Dataset(u"dataset"_s, this);
    dataset->setConnection(&master);
    dataset->setKeyField(u"name"_s);
    // The cast to varchar(128) matches the field's declared width of 128.
    dataset->setSql(u"select datname::varchar(128) as name\n\tfrom pg_database order by datname"_s);
    dataset->addField(FieldDef::data(u"name"_s, FieldType::WideText, u"دیتا بیس ها"_s, 128));
    ui->table->setDataset(dataset);
    ui->table->declareColumns({GridColumn(u"name"_s).withCaption(u"database"_s)});
    // The footer counts the listed rows, which shows how many databases are listed.
    ui->table->column(u"name"_s)->footer.kind = GridTableView::SummaryKind::Count;
    ui->table->refreshFooter();
    ui->table->setFilterRowVisible(true);
    ui->table->setFindPanelVisible(false);
    ui->table->setColumnOptions(false);
    dataset->setReadOnly(true);
    auto* nav = new DbNavigator(ui->g_databases);
    nav->setObjectName(u"table_navigator"_s);
    nav->setButtons({DbNavigator::Button::First, DbNavigator::Button::Prior, DbNavigator::Button::Next,
                     DbNavigator::Button::Last});
    nav->setInfoPattern(u"[RecordIndex]<=>[RecordCount]"_s);
    nav->setGrid(ui->table);
    // Places the navigator just before the ps widget in the group's layout.
    ui->g_databases_layout->insertWidget(ui->g_databases_layout->indexOf(ui->ps), nav);

    t_res = new Dataset(u"t_res"_s, this);
    t_res->setConnection(&master);
    t_res->setReadOnly(true);
    resModel_ = new DatasetModel(t_res, this);
    ui->gres->setModel(resModel_);

    folders_ = new QFileSystemModel(this);
    // Only folders are listed, hidden ones and drive roots included, without . and ..; the tree is
    // the script page's folder browser.
    folders_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::Drives);
    folders_->setRootPath(QDir::rootPath());
    ui->brow->setModel(folders_);
    // Column 0 is the name, so the size, type and date columns are hidden.
    for (int c = 1; c < folders_->columnCount(); ++c)
        ui->brow->hideColumn(c);
    ui->brow->setCurrentIndex(folders_->index(QDir::homePath()));

    ui->cl->setSelectionMode(QAbstractItemView::SingleSelection);

    // Errors on master and info_ show as a tray balloon, while conref's go into the log, so a
    // command on one database records its failure beside its progress.
    master.onError = [this](const QString& e) { masterError(e); };
    info_.onError = [this](const QString& e) { masterError(e); };
    conref.onError = [this](const QString& e) { conrefError(e); };

    ui->page->setCurrentIndex(0);
    ui->pageres->setCurrentWidget(ui->page_run_info);
    connectCommands();
}

Tfm_database_tool::~Tfm_database_tool()
{
    // The datasets go before the connections they read through, and tell this window nothing
    // on their way out.
    dataset->disconnect(this);
    delete t_res;
    delete dataset;
}

GridTableView* Tfm_database_tool::table() const
{
    return ui->table;
}

void Tfm_database_tool::connectCommands()
{
    Ui::Tfm_database_tool& f = *ui;
    // Pairs of a button and the member it runs; a click on the button calls that member on this
    // window.
    const std::pair<QAbstractButton*, void (Tfm_database_tool::*)()> buttons[] = {
        {f.b_con, &Tfm_database_tool::b_conClick},
        {f.b_cur, &Tfm_database_tool::b_curClick},
        {f.cxButton1, &Tfm_database_tool::cxButton1Click},
        {f.eldf_button, &Tfm_database_tool::eldfPropertiesButtonClick},
        {f.emdf_button, &Tfm_database_tool::emdfPropertiesButtonClick},
        {f.e_fsmasir_button, &Tfm_database_tool::e_fsmasirPropertiesButtonClick},
        {f.e_backer_button, &Tfm_database_tool::e_backerPropertiesButtonClick},
        {f.e_restore_button, &Tfm_database_tool::e_restorePropertiesButtonClick},
        {f.f_path_button, &Tfm_database_tool::f_pathPropertiesButtonClick},
        {f.bset, &Tfm_database_tool::bsetClick},
        {f.b_app_path, &Tfm_database_tool::b_app_pathClick},
        {f.b_se_all, &Tfm_database_tool::b_se_allClick},
        {f.cxButton11, &Tfm_database_tool::cxButton11Click},
        {f.cxButton17, &Tfm_database_tool::cxButton17Click},
        {f.cxButton12, &Tfm_database_tool::cxButton12Click},
        {f.b_loder, &Tfm_database_tool::b_loderClick},
        {f.b_exec, &Tfm_database_tool::b_execClick},
        {f.b_osql, &Tfm_database_tool::b_osqlClick},
        {f.b_runner, &Tfm_database_tool::b_runnerClick},
        {f.b_run_select, &Tfm_database_tool::b_run_selectClick},
        {f.b_opt, &Tfm_database_tool::b_optClick},
        {f.b_up_ver, &Tfm_database_tool::b_up_verClick},
    };
    for (const auto& [button, handler] : buttons)
        onSignal(button, &QAbstractButton::clicked, this, handler);
    connectFileCommands();
    f.bset->setEnabled(true);
    connectMaintenance();
    // The grid asks whether a row may be selected whenever the cursor moves onto one: it
    // always may, and the row's figures are shown.
    onSignal(dataset, &Dataset::currentChanged, this, &Tfm_database_tool::db_info);
    // The cl list was limited to one selected item in the constructor, so a double-click acts on a
    // single entry.
    onSignal(f.brow, &QTreeView::doubleClicked, this, &Tfm_database_tool::browDblClick);
    onSignal(f.cl, &QListWidget::itemDoubleClicked, this, &Tfm_database_tool::clDblClick);
}

void Tfm_database_tool::closeEvent(QCloseEvent* event)
{
    // FormClose has an empty body; accepting the event lets the window close, and WA_DeleteOnClose
    // then deletes it.
    FormClose();
    event->accept();
}
