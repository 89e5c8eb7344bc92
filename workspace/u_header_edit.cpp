/*
 * The header editor window binds its labels and editors to the data module's header dataset, locks
 * the ids that are filled elsewhere and sends its buttons on to the main window's commands. While
 * it is open it watches the header dataset's state and keeps the key of any row that went from
 * Insert to Browse. Closing runs FormClose under guard. Only when FormClose returns does the
 * window close, and the remembered row is then focused and ticked in the main list. The
 * developer-key unlock is decided once, at the first show.
 */
#include "workspace/u_header_edit.h"

#include "foundation/data_grid.h"
#include "foundation/dataset.h"
#include "foundation/db_editors.h"
#include "foundation/db_navigator.h"
#include "foundation/guard.h"
#include "foundation/u_dm.h"
#include "foundation/upatern.h"
#include "foundation/window_fit.h"
#include "ui_u_header_edit.h"
#include "workspace/u_fm_tavrixl.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

// A QPointer, so it becomes null once the window is deleted on close.
QPointer<Tfm_header_edit> fm_header_edit;

Tfm_header_edit::Tfm_header_edit(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::Tfm_header_edit>())
{
    ui->setupUi(this);
    window_fit::install(this);
    setWindowFlag(Qt::Window);
    // An accepted close deletes the window, which is why each use needs a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    bindForm();
    connectCommands();
    watchInserts();
}

Tfm_header_edit::~Tfm_header_edit() = default;

DbNavigator* Tfm_header_edit::navigator() const
{
    return ui->navigator;
}

void Tfm_header_edit::bindForm()
{
    Dataset* header = dm->tbl_page_header;
    // Each label carries its field's display label.
    for (QLabel* l : findChildren<QLabel*>()) {
        // A label with no labelField property, or one naming a field the header lacks, keeps its
        // designer text.
        const QString field = l->property("labelField").toString();
        if (!field.isEmpty() && header->hasField(field))
            l->setText(header->field(field).displayName());
    }
    // Shown beside their lookups or filled by the database: never typed here.
    for (DbEditor* e : std::initializer_list<DbEditor*>{ui->ins_id, ui->inp_id, ui->inty_id, ui->tob_id, ui->tins_lo,
                                                        ui->id, ui->status_id, ui->zaman_log, ui->tar_log, ui->ft_id,
                                                        ui->pey_pmt_id})
        e->setControlReadOnly(true);
    bindEditors(this, header);

    using B = DbNavigator::Button;
    ui->navigator->setButtons({B::Refresh, B::Cancel, B::Post, B::Edit, B::Insert});
    ui->navigator->setDataset(header);
}

void Tfm_header_edit::connectCommands()
{
    const std::pair<QPushButton*, void (Tfm_header_edit::*)()> buttons[] = {
        {ui->b_cheker, &Tfm_header_edit::b_chekerClick},
        {ui->b_rizer, &Tfm_header_edit::b_rizerClick},
        {ui->cxButton1, &Tfm_header_edit::cxButton1Click},
        {ui->cxButton2, &Tfm_header_edit::cxButton2Click},
    };
    for (const auto& [button, handler] : buttons)
        onSignal(button, &QPushButton::clicked, this, handler);
    onSignal(ui->cxDBButtonEdit1, &DbButtonEdit::buttonClicked, this,
             &Tfm_header_edit::cxDBButtonEdit1PropertiesButtonClick);
    onSignal(ui->cxDBButtonEdit2, &DbButtonEdit::buttonClicked, this,
             &Tfm_header_edit::cxDBButtonEdit2PropertiesButtonClick);
}

void Tfm_header_edit::watchInserts()
{
    Dataset* header = dm->tbl_page_header;
    connect(header, &Dataset::stateChanged, this, [this, header] {
        // inserting_ is only updated after the check below, so that check compares the previous
        // state with the current one.
        const bool inserting = header->state() == Dataset::State::Insert;
        // Out of an insert into browsing with the row still there: the row was saved.
        if (inserting_ && header->state() == Dataset::State::Browse && header->recNo() >= 0)
            savedInsert_ = header->keyAt(header->recNo());
        inserting_ = inserting;
    });
    // A dropped insert takes its row away before the state changes.
    connect(header, &Dataset::rowRemoved, this, [this] { inserting_ = false; });
}

void Tfm_header_edit::selectSavedInsert()
{
    // If the main window is gone, there is no list and nothing is selected.
    GridTableView* list = open_windows::fm_main ? open_windows::fm_main->table() : nullptr;
    // If the key is no longer in the list, focusKey fails and the list's selection is left as it
    // was.
    if (!list || savedInsert_.isNull() || !list->focusKey(savedInsert_))
        return;
    list->clearSelection();
    list->selectFocusedRow();
}

void Tfm_header_edit::FormShow()
{
    // Decided once: a developer key typed later does not unlock an open window.
    ui->rg_sys->setEnabled(false);
    ui->rg_status->setEnabled(false);
    if (dm->dev_key()) {
        ui->rg_sys->setEnabled(true);
        ui->rg_status->setEnabled(true);
    }
}

void Tfm_header_edit::FormClose()
{
    patern->formcl(*dm->tbl_page_header);
    dm->tbl_page_header->setReadOnly(false);
}

void Tfm_header_edit::b_chekerClick()
{
    open_windows::fm_main->b_debuggerClick();
}

void Tfm_header_edit::b_rizerClick()
{
    open_windows::fm_main->b_rizClick();
}

void Tfm_header_edit::cxButton1Click()
{
    b_chekerClick();
}

void Tfm_header_edit::cxButton2Click()
{
    b_rizerClick();
}

void Tfm_header_edit::saveAndRequireBuyer()
{
    // The post comes first, so tinb is checked as saved before the main window's command runs.
    patern->datasetpost(*dm->tbl_page_header);
    patern->checkfield_val(dm->tbl_page_header->field(u"tinb"_s));
}

void Tfm_header_edit::cxDBButtonEdit1PropertiesButtonClick()
{
    saveAndRequireBuyer();
    open_windows::fm_main->b_est_shenase_soratClick();
}

void Tfm_header_edit::cxDBButtonEdit2PropertiesButtonClick()
{
    saveAndRequireBuyer();
    open_windows::fm_main->b_set_taraf_nameClick();
}

void Tfm_header_edit::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // showEvent runs on every show, for example a restore after minimizing, but FormShow runs only
    // on the first.
    if (shownOnce_)
        return;
    shownOnce_ = true;
    guard([this] { FormShow(); });
}

void Tfm_header_edit::closeEvent(QCloseEvent* event)
{
    // The question saves or drops a pending edit and keeps the window open either way; a save
    // that fails keeps it open with the edit.
    bool closes = false;
    // closes is set only when FormClose returns; if it throws, the assignment is skipped and the
    // close is ignored.
    guard([&] {
        FormClose();
        closes = true;
    });
    if (closes) {
        // The selection is made before the close is accepted, while this window and its watched
        // key still exist.
        selectSavedInsert();
        event->accept();
    } else
        event->ignore();
}
