/*
 * Sets up the findings window over the data module's tbl_debugger. The grid shows its param and
 * val columns, and the memo below follows the focused row, refreshed whenever the dataset's
 * current record changes or the dataset is reset.
 */
#include "workspace/u_debugger.h"

#include "foundation/data_grid.h"
#include "foundation/dataset.h"
#include "foundation/u_dm.h"
#include "foundation/window_fit.h"
#include "ui_u_debugger.h"

#include <QCloseEvent>

using namespace Qt::StringLiterals;

Tfm_debugger::Tfm_debugger(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::Tfm_debugger>())
{
    ui->setupUi(this);
    window_fit::install(this);
    setWindowFlag(Qt::Window);
    setAttribute(Qt::WA_DeleteOnClose);

    Dataset* ds = dm->tbl_debugger;
    ui->grid->setDesignedColumns({u"param"_s, u"val"_s});
    ui->grid->setDataset(ds);
    ui->grid->setFindPanelVisible(true);
    ui->grid->setFilterRowVisible(true);
    connect(ds, &Dataset::currentChanged, this, &Tfm_debugger::showFocusedText);
    connect(ds, &Dataset::reset, this, &Tfm_debugger::showFocusedText);
    showFocusedText();
}

Tfm_debugger::~Tfm_debugger() = default;

GridTableView* Tfm_debugger::grid() const
{
    return ui->grid;
}

void Tfm_debugger::showFocusedText()
{
    Dataset* ds = dm ? dm->tbl_debugger : nullptr;
    // The memo is cleared unless the dataset is open, non-empty and on a valid record; a missing
    // data module counts as no dataset.
    const bool has = ds && ds->active() && !ds->isEmpty() && ds->recNo() >= 0;
    ui->val_memo->setPlainText(has ? ds->field(u"val"_s).asString() : QString());
}

void Tfm_debugger::closeEvent(QCloseEvent* event)
{
    FormClose();
    event->accept();
}
