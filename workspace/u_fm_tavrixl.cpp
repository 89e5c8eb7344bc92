// Tfm_main: the window itself, its toolbars and what the shared services reach of it.
#include "workspace/u_fm_tavrixl.h"

#include "db_maintenance/u_databasetoll.h"
#include "foundation/data_grid.h"
#include "foundation/grid_cell_view.h"
#include "foundation/guard.h"
#include "foundation/sh_date_edit.h"
#include "foundation/upatern.h"
#include "foundation/window_fit.h"
#include "ui_u_fm_tavrixl.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QPointer>
#include <QTimer>

#include <cstdlib>

using namespace Qt::StringLiterals;

Tfm_main* open_windows::fm_main = nullptr;

Tfm_main::Tfm_main(QWidget* parent) : QMainWindow(parent), ui(std::make_unique<Ui::Tfm_main>())
{
    ui->setupUi(this);
    window_fit::install(this);
    open_windows::fm_main = this;
    main_window_link = this;

    buildToolbars();
    // One version for the whole program: the one its database scripts carry.
    ui->ver->setText(Tfm_database_tool::programVersion());

    // The invoice list as designed; the user's saved layout replaces it at login.
    GridTableView* t = ui->table;
    declareListColumns();
    // Rows are appended in the grid, never inserted.
    t->setRowsAppendable(true);
    // The server hands rows over in no fixed order (an update moves a row); the list keeps one.
    t->setDefaultOrder({u"tarikh"_s, u"id"_s});
    t->setFindPanelVisible(true);
    t->setFilterRowVisible(true);
    t->setHeaderHeight(40);

    // 1402/01/01 to 1410/12/29; nothing but the user changes them.
    ui->eaz->setDate(QDate(2023, 3, 21));
    ui->eta->setDate(QDate(2032, 3, 19));

    // The engine's timer: off at every start; its period is set when the box changes.
    ato_timer = new QTimer(this);
    ato_timer->setObjectName(u"ato_timer"_s);
    pause = [](int tenths) { patern->sys_sleep(tenths, true); };

    exitProcess = [] {
        // At once: no window is closed, so nothing is saved and unposted edits are dropped.
        QCoreApplication::exit(0);
        std::quick_exit(0);
    };

    // The connect button is the page's default: Enter in any of its fields presses it.
    for (QLineEdit* e : {ui->econ, ui->e_port, ui->e_db, ui->e_user, ui->e_pass})
        connect(e, &QLineEdit::returnPressed, ui->blogin, &QPushButton::click);
    connectCommands();
    connectSystemInfo();
    connectDatabaseTool();
    connectMaintenance();
    linkTokenWindow();
    FormCreate();
}

Tfm_main::~Tfm_main()
{
    unlinkTokenWindow();
    if (main_window_link == this)
        main_window_link = nullptr;
    if (open_windows::fm_main == this)
        open_windows::fm_main = nullptr;
}

GridTableView* Tfm_main::table() const
{
    return ui->table;
}

QString Tfm_main::developerKeyText() const
{
    return ui->e_gpass->text();
}

void Tfm_main::setCounterCaption(const QString& item, const QString& caption)
{
    if (auto* a = findChild<QAction*>(item))
        a->setText(caption);
}

QProgressBar* Tfm_main::progressBar()
{
    return ui->e_level;
}

void Tfm_main::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    guard([this] { FormShow(); });
}

void Tfm_main::closeEvent(QCloseEvent* event)
{
    // The program ends with this window: the others close first, each through its own close,
    // so each asks about or saves its pending edits. One that stays open (its row could not be
    // saved) keeps the program running, so nothing typed is lost.
    QList<QPointer<QWidget>> others;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible())
            others << w;
    for (const QPointer<QWidget>& w : std::as_const(others)) {
        if (!w || !w->isVisible())
            continue;
        if (!w->close() && w && w->isVisible()) {
            event->ignore();
            return;
        }
    }
    // A layout that cannot be saved is reported, but never keeps the program from ending.
    guard([this] { FormClose(); });
    event->accept();
}
