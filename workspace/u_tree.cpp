/*
 * Shows the header dataset as a tree whose nodes are linked through its id and p_id fields, behind
 * a proxy filter that searches every column regardless of case. The tree's current node and the
 * dataset's current record follow each other both ways, and the syncing_ flag stops each side from
 * echoing the other's change back. Text typed in the find field restarts a 500 ms single-shot
 * timer, so the filter runs only once typing pauses. The first show loads the tree's saved layout
 * and closing saves it.
 */
#include "workspace/u_tree.h"

#include "foundation/dataset.h"
#include "foundation/dataset_tree_model.h"
#include "foundation/grid_header.h"
#include "foundation/guard.h"
#include "foundation/u_dm.h"
#include "foundation/upatern.h"
#include "foundation/window_fit.h"
#include "ui_u_tree.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <QTimer>

using namespace Qt::StringLiterals;

Tfm_tree::Tfm_tree(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::Tfm_tree>())
{
    ui->setupUi(this);
    window_fit::install(this);
    setWindowFlag(Qt::Window);
    setAttribute(Qt::WA_DeleteOnClose);

    Dataset* header = dm->tbl_page_header;
    model_ = new DatasetTreeModel(header, u"id"_s, u"p_id"_s, -1,
                                  {{u"tax_id"_s, {}},
                                   {u"ir_taxid"_s, {}},
                                   {u"status_lo"_s, u" وضعیت"_s},
                                   {u"ins_lo"_s, {}},
                                   {u"tarikh"_s, u"tarikh تاریخ "_s},
                                   {u"inf_shomare"_s, u" شماره داخلی"_s},
                                   {u"inno"_s, u"شماره"_s},
                                   {u"inf_coname"_s, u"  نام شرکت"_s},
                                   {u"tbill"_s, u" مبلغ نهایی"_s, true},
                                   {u"id"_s, {}}},
                                  this);
    // The find keeps the nodes that match and the way down to them.
    proxy_ = new QSortFilterProxyModel(this);
    proxy_->setSourceModel(model_);
    proxy_->setRecursiveFilteringEnabled(true);
    proxy_->setFilterKeyColumn(-1);
    proxy_->setFilterCaseSensitivity(Qt::CaseInsensitive);
    ui->tr->setModel(proxy_);
    ui->tr->setColumnHidden(model_->columnOfField(u"id"_s), true);
    fitSectionsToCaptions(ui->tr->header());

    findDelay_ = new QTimer(this);
    findDelay_->setSingleShot(true);
    findDelay_->setInterval(500);
    connect(findDelay_, &QTimer::timeout, this, &Tfm_tree::applyFind);
    // Typing and the clear button alike restart the delay.
    connect(ui->find_edit, &QLineEdit::textChanged, findDelay_, qOverload<>(&QTimer::start));

    // The node change goes through guard, since nodeChosen passes on whatever moveTo throws.
    connect(ui->tr->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { guard([this] { nodeChosen(); }); });
    connect(header, &Dataset::currentChanged, this, &Tfm_tree::followDataset);
    // A reset drops the tree's expansion and current index, so the tree is reopened, the value
    // columns are refitted and the current record's node is selected again.
    connect(proxy_, &QAbstractItemModel::modelReset, this, [this] {
        ui->tr->expandAll();
        fitValueColumns();
        followDataset(dm->tbl_page_header->recNo());
    });
    // Selects the node of the record that is already current when the window is built.
    followDataset(header->recNo());
}

Tfm_tree::~Tfm_tree() = default;

QTreeView* Tfm_tree::tr() const
{
    return ui->tr;
}

void Tfm_tree::applyFind()
{
    proxy_->setFilterFixedString(ui->find_edit->text());
    // The search opens the nodes it reaches.
    ui->tr->expandAll();
    fitValueColumns();
}

void Tfm_tree::fitValueColumns()
{
    // A tax id, its reference and an amount are read whole or not at all; deeper nodes indent
    // the first column further.
    const QAbstractItemView* view = ui->tr;
    for (const QString& field : {u"tax_id"_s, u"ir_taxid"_s, u"tbill"_s}) {
        const int c = model_->columnOfField(field);
        // A negative column means the model lacks that field. Because of qMax, a column is only
        // ever widened and never narrowed.
        if (c >= 0 && !ui->tr->isColumnHidden(c))
            ui->tr->setColumnWidth(c, qMax(ui->tr->columnWidth(c), view->sizeHintForColumn(c)));
    }
}

void Tfm_tree::followDataset(int row)
{
    // While syncing_ is set, the change comes from nodeChosen moving the dataset, so the tree must
    // not reselect.
    if (syncing_)
        return;
    const QModelIndex idx = proxy_->mapFromSource(model_->indexOfRow(row));
    // The index is invalid when the row has no node or is filtered out; the selection is then left
    // unchanged.
    if (!idx.isValid() || idx == ui->tr->currentIndex())
        return;
    syncing_ = true;
    ui->tr->setCurrentIndex(idx);
    syncing_ = false;
}

void Tfm_tree::nodeChosen()
{
    if (syncing_)
        return;
    // A negative row means the chosen node maps to no dataset record.
    const int row = model_->rowOf(proxy_->mapToSource(ui->tr->currentIndex()));
    Dataset* header = model_->dataset();
    if (row < 0 || !header || row == header->recNo())
        return;
    syncing_ = true;
    try {
        header->moveTo(row);
    } catch (...) {
        syncing_ = false;
        throw;
    }
    syncing_ = false;
}

void Tfm_tree::FormShow()
{
    patern->iniact(u"fm_tree"_s, u"fm_tree"_s, ui->tr, u"load"_s, u"tree"_s);
}

void Tfm_tree::FormClose()
{
    patern->iniact(u"fm_tree"_s, u"fm_tree"_s, ui->tr, u"save"_s, u"tree"_s);
}

void Tfm_tree::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The layout is loaded only on the first show, not each time the window is shown again.
    if (shownOnce_)
        return;
    shownOnce_ = true;
    guard([this] { FormShow(); });
    // After the opener has expanded the tree it shows.
    QTimer::singleShot(0, this, [this] { fitValueColumns(); });
}

void Tfm_tree::closeEvent(QCloseEvent* event)
{
    // A layout that cannot be saved is reported; the window closes all the same.
    guard([this] { FormClose(); });
    // The close is accepted whether or not the save succeeded.
    event->accept();
}
