/*
 * A window over the company dataset. buildGrid binds the grid to it, with a key delegate on both
 * key columns and an ellipsis on the name column; buildTokenPanel shows the token cache through
 * TokenMaskModel in a fixed column order; and each current-record change of the company makes the
 * cache follow that company. The global fm_token points at the window while it lives. Closing
 * saves a half-edited row first and stays open if that fails, while dxBarButton6Click saves the
 * row and the grid layout, records the company id and closes.
 */
#include "tax_exchange/u_fm_token.h"

#include "foundation/data_grid.h"
#include "foundation/dataset.h"
#include "foundation/dataset_model.h"
#include "foundation/grid_cell_view.h"
#include "foundation/guard.h"
#include "foundation/u_dm.h"
#include "foundation/upatern.h"
#include "foundation/window_fit.h"
#include "tax_exchange/fm_token_links.h"
#include "tax_exchange/key_cell_delegate.h"
#include "tax_exchange/token_mask_model.h"
#include "ui_u_fm_token.h"

#include <QAction>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>

using namespace Qt::StringLiterals;

// Set by the constructor and cleared by the destructor only while it still points at that window,
// so a newer window's pointer outlives an older window's deletion.
Tfm_token* fm_token = nullptr;

namespace {

const QString kForm = u"fm_token"_s;
// Both columns get the key delegate, and the event filter refuses a copy from either.
const QString kKeyFields[] = {u"co_privatekey"_s, u"sandbox_privatekey"_s};

// Grid and token panel columns, in the order they are shown.
const QStringList kCompanyColumns{
    u"id"_s, u"co_name"_s, u"co_sehnase_meli"_s, u"co_shenase_yekta"_s, u"set_inno"_s, u"token_ver"_s,
    u"co_privatekey"_s, u"sandbox_shenase_yekta"_s, u"sandbox_privatekey"_s, u"read_timer"_s,
    u"set_opt_jason"_s, u"set_opt_vals"_s};
const QStringList kTokenColumns{u"shenase_yekta"_s, u"pub_key"_s, u"token"_s,
                                u"encryptionKeyId"_s, u"server_timestamp"_s, u"timestamp"_s};

} // namespace

Tfm_token::Tfm_token(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::Tfm_token>())
{
    ui->setupUi(this);
    window_fit::install(this);
    // Each opening is a new window that frees itself when closed.
    setAttribute(Qt::WA_DeleteOnClose);
    fm_token = this;
    buildGrid();
    buildTokenPanel();
    connectCommands();
    updateCommands();
}

Tfm_token::~Tfm_token()
{
    if (fm_token == this)
        fm_token = nullptr;
}

GridTableView* Tfm_token::table() const
{
    return ui->table;
}

void Tfm_token::buildGrid()
{
    // The company dataset is opened only when it is not active yet, so records already loaded are
    // not read again.
    if (!dm->tbl_sherkat->active())
        patern->activedataset(dm->tbl_sherkat, QString());
    GridTableView* g = ui->table;
    g->setDataset(dm->tbl_sherkat);
    g->setDesignedColumns(kCompanyColumns);
    g->setFindPanelVisible(true);
    g->setFilterRowVisible(true);

    // The delegate's callback passes the edited cell through focusKeyCell before setCompanyKey
    // gets the key text.
    auto* keys = new KeyCellDelegate(
        [this](const QPersistentModelIndex& cell, const QString& pem) { setCompanyKey(focusKeyCell(cell), pem); },
        this);
    for (const QString& f : kKeyFields)
        g->cells()->setItemDelegateForColumn(g->sourceColumn(f), keys);
    g->declareColumn(GridColumn(u"co_name"_s).edit().ellipsis([this] { tableco_namePropertiesButtonClick(); }));
    // The event filter sees each key press of the grid's cells before the grid itself handles it.
    g->cells()->installEventFilter(this);

    connect(dm->tbl_sherkat, &Dataset::currentChanged, this, [this] { guard([this] { tableCanFocusRecord(); }); });
}

void Tfm_token::buildTokenPanel()
{
    auto* cache = new DatasetModel(dm->token, this);
    auto* masked = new TokenMaskModel(cache->columnOfField(u"token"_s), this);
    masked->setSourceModel(cache);
    ui->grid_act_token->setModel(masked);
    QHeaderView* h = ui->grid_act_token->horizontalHeader();
    // Each named field is moved to its place in kTokenColumns order; a field the cache lacks gives
    // a negative column and keeps the place the model gave it.
    for (int v = 0; v < kTokenColumns.size(); ++v) {
        const int logical = cache->columnOfField(kTokenColumns[v]);
        if (logical >= 0)
            h->moveSection(h->visualIndex(logical), v);
    }
    h->setStretchLastSection(true);
    // The panel's current row follows the cache's, set at column 0 of the masked model.
    connect(cache, &DatasetModel::currentRowChanged, this, [this, masked](int row) {
        ui->grid_act_token->setCurrentIndex(masked->index(row, 0));
    });
}

void Tfm_token::connectCommands()
{
    onSignal(ui->b_act_token, &QAction::toggled, this, &Tfm_token::b_act_tokenClick);
    onSignal(ui->dxBarButton1, &QAction::triggered, this, &Tfm_token::dxBarButton1Click);
    onSignal(ui->dxBarButton5, &QAction::triggered, this, &Tfm_token::dxBarButton5Click);
    onSignal(ui->dxBarButton4, &QAction::triggered, this, &Tfm_token::dxBarButton4Click);
    onSignal(ui->dxBarButton3, &QAction::triggered, this, &Tfm_token::dxBarButton3Click);
    onSignal(ui->dxBarButton2, &QAction::triggered, this, &Tfm_token::dxBarButton2Click);
    onSignal(ui->dxBarButton6, &QAction::triggered, this, &Tfm_token::dxBarButton6Click);
}

void Tfm_token::updateCommands()
{
    // The command is enabled only when est_shenase_meli of fm_token_links converts to true.
    ui->dxBarButton2->setEnabled(bool(fm_token_links.est_shenase_meli));
}

void Tfm_token::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // FormShow runs at the first show only; later shows, such as after a minimize, do nothing
    // more.
    if (shown_)
        return;
    shown_ = true;
    guard([this] { FormShow(); });
}

void Tfm_token::closeEvent(QCloseEvent* event)
{
    // A company row left half edited is saved before the window goes; a row that cannot be
    // saved keeps the window open with the reason shown, so nothing typed is lost.
    bool saved = false;
    // saved becomes true only when the lambda runs to its end, so a save that fails leaves it
    // false and the close is refused.
    guard([&] {
        if (dm->tbl_sherkat->active())
            dm->tbl_sherkat->checkBrowseMode();
        saved = true;
    });
    if (!saved) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

bool Tfm_token::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->table->cells() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QModelIndex current = ui->table->cells()->currentIndex();
        const int field = ui->table->model()->fieldOfColumn(current.column());
        const QString name = field < 0 ? QString() : dm->tbl_sherkat->fieldDef(field).name;
        // The key cells' value is the stored key: it is never copied out.
        if (key->matches(QKeySequence::Copy) && (name == kKeyFields[0] || name == kKeyFields[1]))
            return true;
        // Rows are appended past the last one, never inserted between others.
        if (key->key() == Qt::Key_Insert)
            return true;
        // A plain Down on the last shown row appends a row instead of moving, unless the dataset
        // is read-only; e.g. with 5 shown rows, Down on row 4 appends.
        if (key->key() == Qt::Key_Down && key->modifiers() == Qt::NoModifier && current.isValid() &&
            current.row() == ui->table->shownRowCount() - 1 && !dm->tbl_sherkat->readOnly()) {
            guard([] { dm->tbl_sherkat->append(); });
            return true;
        }
    }
    // Every other key and every event of other objects goes on to the normal handling.
    return QWidget::eventFilter(watched, event);
}

void Tfm_token::FormShow()
{
    patern->iniact(kForm, kForm, ui->table, u"load"_s, u"grid"_s);
}

void Tfm_token::b_act_tokenClick()
{
    ui->g_act_token->setVisible(ui->b_act_token->isChecked());
}

void Tfm_token::tableCanFocusRecord()
{
    Dataset& company = *dm->tbl_sherkat;
    // Nothing is followed without an active company on a record and an active token cache.
    if (!company.active() || company.recNo() < 0 || !dm->token->active())
        return;
    // The panel follows the company's production fiscal id, else its sandbox one.
    for (const QString& f : {u"co_shenase_yekta"_s, u"sandbox_shenase_yekta"_s}) {
        const QString fiscal = company.field(f).asString();
        // The first fiscal id that locate finds ends the search, so the production id wins
        // whenever both are found.
        if (!fiscal.isEmpty() && dm->token->locate(u"shenase_yekta"_s, fiscal))
            return;
    }
}

void Tfm_token::dxBarButton6Click()
{
    Dataset& company = *dm->tbl_sherkat;
    // The id is checked, the row saved and the layout stored before the id is recorded and the
    // window closed; a throw at any step stops the steps after it.
    patern->checkfield_val(company.field(u"id"_s));
    company.checkBrowseMode();
    patern->iniact(kForm, kForm, ui->table, u"save"_s, u"grid"_s);
    dm->sherkat_id = company.field(u"id"_s).asString();
    close();
    // refreshList is called only when it is set, and only after the close.
    if (fm_token_links.refreshList)
        fm_token_links.refreshList();
}
