/*
 * Builds the line-items window on the data module's line dataset: a grid of shown and hidden
 * columns above pages of bound editors, and the invoice totals bound read-only to the header
 * dataset. The first show loads the saved grid layout. Closing runs formcl on the lines and then
 * saves the layout. The window stays open when that step does not finish. Each change or reset of
 * the current line recounts its findings in tbl_debugger. The identifier buttons pass a field's
 * value to open_ref_goods_search.
 */
#include "workspace/u_riz.h"

#include "foundation/core/text_rules.h"
#include "foundation/data_grid.h"
#include "foundation/db_editors.h"
#include "foundation/grid_cell_view.h"
#include "foundation/guard.h"
#include "foundation/u_dm.h"
#include "foundation/upatern.h"
#include "foundation/window_fit.h"
#include "ui_u_riz.h"
#include "workspace/u_ref_open.h"

#include <QAction>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTableView>

using namespace Qt::StringLiterals;

Tfm_riz* fm_riz = nullptr;

namespace {

// Used as both the section and the key under which iniact loads and saves the grid layout.
const QString kForm = u"fm_riz"_s;
constexpr int kHeaderHeight = 40;
constexpr int kShownLines = 8;

// The designed columns after the shown ones, in the order the user finds them.
const QStringList kHiddenColumns{u"id"_s, u"header_id"_s, u"cfee"_s, u"cut_lo"_s, u"exr"_s, u"odt"_s,
                                 u"odr"_s, u"odam"_s, u"olt"_s, u"olr"_s, u"olam"_s, u"consfee"_s,
                                 u"spro"_s, u"bros"_s, u"tcpbs"_s, u"cop"_s, u"vop"_s, u"bsrn"_s,
                                 u"nw"_s, u"ssrv"_s, u"sscv"_s};

// Amounts in rials, shown with thousands separators.
const QStringList kAmountColumns{u"fee"_s, u"prdis"_s, u"dis"_s, u"adis"_s, u"vam"_s, u"tsstam"_s,
                                 u"odam"_s, u"olam"_s, u"consfee"_s, u"spro"_s, u"bros"_s, u"tcpbs"_s,
                                 u"cop"_s, u"vop"_s, u"ssrv"_s};

// Labels each editor of a form layout with its field's display label.
void labelEditors(QWidget* root, Dataset* ds)
{
    // The dataField property of a row's editor names its field. When that field exists and the
    // label is a QLabel, the label takes the field's display name and becomes the editor's buddy.
    // Rows without a label or a known field keep their designed text.
    for (QFormLayout* form : root->findChildren<QFormLayout*>()) {
        for (int r = 0; r < form->rowCount(); ++r) {
            QLayoutItem* field = form->itemAt(r, QFormLayout::FieldRole);
            QLayoutItem* label = form->itemAt(r, QFormLayout::LabelRole);
            auto* l = label ? qobject_cast<QLabel*>(label->widget()) : nullptr;
            const int f = field && field->widget() ? ds->fieldIndex(field->widget()->property("dataField").toString())
                                                   : -1;
            if (l && f >= 0) {
                l->setText(ds->fieldDef(f).displayName());
                l->setBuddy(field->widget());
            }
        }
    }
}

} // namespace

Tfm_riz::Tfm_riz(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::Tfm_riz>())
{
    ui->setupUi(this);
    window_fit::install(this);
    setWindowFlag(Qt::Window);
    setAttribute(Qt::WA_DeleteOnClose);
    fm_riz = this;
    buildGrid();
    bindPages();
    connectCommands();
    addAppendButton();
}

void Tfm_riz::addAppendButton()
{
    ui->toolbar->addSeparator();
    auto* append = new QAction(u"سطر جدید"_s, this);
    append->setObjectName(u"b_append"_s);
    append->setToolTip(u"افزودن سطر تازه؛ کلید پایین در آخرین سطر جدول هم سطر تازه می افزاید"_s);
    ui->toolbar->addAction(append);
    onSignal(append, &QAction::triggered, this, &Tfm_riz::appendLine);
}

// The focus moves to the cells so typing goes straight into the new line.
void Tfm_riz::appendLine()
{
    dm->tbl_page_body->append();
    ui->table->cells()->setFocus();
}

// The pointer is cleared only when it still points here, so closing an older window leaves the
// newer one reachable.
Tfm_riz::~Tfm_riz()
{
    if (fm_riz == this)
        fm_riz = nullptr;
}

GridTableView* Tfm_riz::table() const
{
    return ui->table;
}

void Tfm_riz::buildGrid()
{
    GridTableView* g = ui->table;
    g->setDataset(dm->tbl_page_body);
    // Every column is editable. Amount columns get the ",0" format, so 1234567 shows as 1,234,567.
    const auto col = [](const QString& field) {
        GridColumn c(field);
        c.edit();
        if (kAmountColumns.contains(field))
            c.displayFormat(u",0"_s);
        return c;
    };
    // The three ellipsis buttons run the same lookups as the bt_ editors on the pages.
    QList<GridColumn> columns{
        col(u"inf_item"_s).ellipsis([this] { tableinf_itemPropertiesButtonClick(); }),
        col(u"sstid"_s).ellipsis([this] { tablesstidPropertiesButtonClick(); }),
        col(u"sstt"_s).ellipsis([this] { tablessttPropertiesButtonClick(); }),
        col(u"am"_s),
        col(u"mu_lo"_s).lookup(),
        col(u"fee"_s),
        col(u"prdis"_s),
        col(u"dis"_s),
        col(u"adis"_s),
        col(u"vra"_s),
        col(u"vam"_s),
        col(u"tsstam"_s),
    };
    // odam and olam are in both lists, so they keep the amount format while hidden. Hidden columns
    // are declared and then hidden, so they remain part of the grid.
    for (const QString& f : kHiddenColumns) {
        GridColumn c = col(f);
        if (f == u"cut_lo"_s)
            c.lookup();
        // The keys are the database's.
        if (f == u"id"_s || f == u"header_id"_s)
            c.edit(false);
        columns << c;
    }
    g->declareColumns(columns);
    for (const QString& f : kHiddenColumns)
        g->setColumnVisible(f, false);
    g->setHeaderHeight(kHeaderHeight);
    // Room for eight lines under the captions, whatever the pages below would take.
    QTableView* cells = g->cells();
    // For example, with 30-pixel lines, a 1-pixel frame and a 17-pixel scroll bar, the minimum
    // height is 40 + 240 + 2 + 17 = 299 pixels.
    cells->setMinimumHeight(kHeaderHeight + kShownLines * cells->verticalHeader()->defaultSectionSize() +
                            2 * cells->frameWidth() + cells->horizontalScrollBar()->sizeHint().height());
    // The grid pane takes any extra height and the pages keep theirs; neither pane can be dragged
    // shut.
    ui->splitter->setChildrenCollapsible(false);
    ui->splitter->setStretchFactor(0, 1);
    ui->splitter->setStretchFactor(1, 0);
    g->setRowsAppendable(true);
    g->setRowsInsertable(false);
    g->setFindPanelVisible(true);
    g->setFilterRowVisible(true);
    // Both signals rerun the findings count, so it follows the current line after moves and
    // reloads.
    connect(dm->tbl_page_body, &Dataset::currentChanged, this, [this] { guard([this] { tableCanSelectRecord(); }); });
    connect(dm->tbl_page_body, &Dataset::reset, this, [this] { guard([this] { tableCanSelectRecord(); }); });
}

void Tfm_riz::bindPages()
{
    bindEditors(ui->pages, dm->tbl_page_body);
    labelEditors(ui->pages, dm->tbl_page_body);
    // The totals are the current invoice's, shown only.
    bindEditors(ui->g_mabalegh, dm->tbl_page_header);
    labelEditors(ui->g_mabalegh, dm->tbl_page_header);
    for (DbEdit* e : ui->g_mabalegh->findChildren<DbEdit*>())
        e->setControlReadOnly(true);
    for (DbEdit* keyShown : {ui->e_mu_id, ui->e_cut_id, ui->e_cut_id_saderat})
        keyShown->setControlReadOnly(true);
}

void Tfm_riz::connectCommands()
{
    const std::pair<QAction*, void (Tfm_riz::*)()> actions[] = {
        {ui->b_show_sstt, &Tfm_riz::b_show_ssttClick},
        {ui->dxBarButton1, &Tfm_riz::dxBarButton1Click},
        {ui->dxBarButton2, &Tfm_riz::dxBarButton2Click},
        {ui->b_cheker, &Tfm_riz::b_chekerClick},
        {ui->b_refresh, &Tfm_riz::b_refreshClick},
    };
    for (const auto& [action, handler] : actions)
        onSignal(action, &QAction::triggered, this, handler);
    onSignal(ui->cxButton1, &QPushButton::clicked, this, &Tfm_riz::cxButton1Click);
    onSignal(ui->cxButton2, &QPushButton::clicked, this, &Tfm_riz::cxButton2Click);
    onSignal(ui->bt_inf_name, &DbButtonEdit::buttonClicked, this, &Tfm_riz::bt_inf_namePropertiesButtonClick);
    onSignal(ui->bt_ssttid, &DbButtonEdit::buttonClicked, this, &Tfm_riz::bt_ssttidPropertiesButtonClick);
    onSignal(ui->bt_sstt, &DbButtonEdit::buttonClicked, this, &Tfm_riz::bt_ssttPropertiesButtonClick);
}

void Tfm_riz::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // shown_ limits the layout load to the first show, so showing the window again does not
    // overwrite the user's column changes.
    if (shown_)
        return;
    shown_ = true;
    guard([this] { FormShow(); });
}

void Tfm_riz::closeEvent(QCloseEvent* event)
{
    // The question about a pending edit keeps the window open, with the line saved or reverted.
    bool closing = false;
    guard([&] {
        FormClose();
        closing = true;
    });
    if (closing)
        event->accept();
    else
        event->ignore();
}

void Tfm_riz::FormShow()
{
    patern->iniact(kForm, kForm, ui->table, u"load"_s, u"grid"_s);
}

void Tfm_riz::FormClose()
{
    patern->formcl(*dm->tbl_page_body);
    patern->iniact(kForm, kForm, ui->table, u"save"_s, u"grid"_s);
}

void Tfm_riz::tableCanSelectRecord()
{
    // A line without an id counts as body_id 0.
    const QString id = Tpatern::isnull(dm->tbl_page_body->field(u"id"_s).asString(), u"0"_s);
    ui->c_payams_pro->setText(
        patern->datasetretunstr(u"select count(id) as str from tbl_debugger where  body_id= ?"_s, {id.toLongLong()}));
}

void Tfm_riz::b_refreshClick()
{
    dm->det_refresh();
}

void Tfm_riz::set_sstt(const QString& aparam)
{
    open_ref_goods_search(aparam);
}

void Tfm_riz::bt_inf_namePropertiesButtonClick()
{
    set_sstt(dm->tbl_page_body->field(u"inf_item"_s).asString());
}

void Tfm_riz::bt_ssttidPropertiesButtonClick()
{
    set_sstt(dm->tbl_page_body->field(u"sstid"_s).asString());
}

void Tfm_riz::bt_ssttPropertiesButtonClick()
{
    set_sstt(dm->tbl_page_body->field(u"sstt"_s).asString());
}

void Tfm_riz::b_show_ssttClick()
{
    Dataset& line = *dm->tbl_page_body;
    // The search falls back in turn to the identifier's digits from f_fix_adad, the identifier's
    // name and the item name, using the first value that is not empty. For example, when sstid is
    // blank the search uses sstt.
    QString s = text::trim(line.field(u"sstid"_s).asString());
    // The identifier as the list holds it, its digits only.
    if (!s.isEmpty())
        s = patern->datasetretunstr(u"select dbo.f_fix_adad(?) as str"_s, {s});
    if (s.isEmpty())
        s = text::trim(line.field(u"sstt"_s).asString());
    if (s.isEmpty())
        s = text::trim(line.field(u"inf_item"_s).asString());
    set_sstt(s);
}
