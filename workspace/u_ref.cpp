/*
 * Builds the reference-lists window: eleven editable grids, ten on the data module's code tables
 * and one on the window's own tbl_sstt, under a toolbar of two drop-down menus and single
 * commands. The constructor must run in its order, because the fields of tbl_sstt have to exist
 * before the grids declare their columns, and the toolbar actions have to exist before they are
 * connected. A search binds the typed text and compares it after folding Arabic letters and digits
 * into Persian and Latin ones. cxButton1 copies the current identifier into the data module's
 * current invoice line.
 */
#include "workspace/u_ref.h"

#include "foundation/data_grid.h"
#include "foundation/dataset.h"
#include "foundation/guard.h"
#include "foundation/patern_texts.h"
#include "foundation/u_dm.h"
#include "foundation/upatern.h"
#include "foundation/window_fit.h"
#include "ui_u_ref.h"
#include "workspace/toolbar_menu.h"
#include "workspace/u_ref_open.h"
#include "workspace/u_ref_texts.h"

#include <QCloseEvent>
#include <QMenu>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace ref_texts;

// A guarded pointer: it reads as null once the window it holds is destroyed, as happens on close
// through WA_DeleteOnClose.
QPointer<Tfm_ref> fm_ref;

namespace {

// Arabic yeh, alef maksura and kaf compared as the Persian letters they stand for, and
// Persian and Arabic-Indic digits as Latin ones (as the database reads typed identifiers), so
// a search typed with either keyboard finds what was stored with the other.
const QString kArabicLetters = u"يىك۰۱۲۳۴۵۶۷۸۹٠١٢٣٤٥٦٧٨٩"_s;
// translate pairs the two strings character by character, so both must keep the same length;
// PostgreSQL's translate drops any character of the first string that has no partner in the
// second.
const QString kPersianLetters = u"ییک01234567890123456789"_s;

QString sameLetters(const QString& expr)
{
    // Both strings are spliced between single quotes into the SQL text, so neither may hold a
    // quote; expr goes in as is and must itself be an SQL expression, such as a column name or a
    // bound pattern.
    return u"translate("_s + expr + u", '"_s + kArabicLetters + u"', '"_s + kPersianLetters + u"')"_s;
}

} // namespace

Tfm_ref::Tfm_ref(QWidget* parent) : QMainWindow(parent), ui(std::make_unique<Ui::Tfm_ref>())
{
    ui->setupUi(this);
    window_fit::install(this);
    // Qt::Window keeps this a separate top-level window even when it has a parent; closing it
    // destroys it, and tbl_sstt with it as its child.
    setWindowFlag(Qt::Window);
    setAttribute(Qt::WA_DeleteOnClose);
    fm_ref = this;

    tbl_sstt = new Dataset(u"tbl_sstt"_s, this);
    tbl_sstt->setConnection(&patern->con);
    tbl_sstt->setSql(u"select * from tbl_sstt order by id limit 100"_s);
    // The fields must exist before setUpGrids, which declares the columns of tssstt by these field
    // names.
    defineIdentifierFields();
    setUpGrids();
    buildToolbar();
    connectCommands();
}

Tfm_ref::~Tfm_ref() = default;

GridTableView* Tfm_ref::tssstt() const
{
    return ui->tssstt;
}

void Tfm_ref::defineIdentifierFields()
{
    FieldDef id = FieldDef::data(u"id"_s, FieldType::Integer, u"شاخص"_s);
    id.required = id.readOnly = id.autoInc = true;
    tbl_sstt->addFields({
        id,
        FieldDef::data(u"sstid"_s, FieldType::WideText, u"شناسه مالیاتی مالیاتی"_s, 500),
        FieldDef::data(u"mal"_s, FieldType::Boolean, u"مشمول"_s),
        FieldDef::data(u"sstt"_s, FieldType::WideText, u"نام مالیاتی"_s, 500),
        FieldDef::data(u"noe"_s, FieldType::WideText, u"نوع"_s, 500),
        FieldDef::data(u"vra"_s, FieldType::Currency, u"درصد مالیات"_s),
    });
}

void Tfm_ref::setUpGrids()
{
    Ui::Tfm_ref& f = *ui;
    struct Page {
        GridTableView* grid;
        Dataset* ds;
        QStringList fields;
    };
    const Page pages[] = {
        {f.grid_ins, dm->tbl_ins, {u"id"_s, u"noe_work"_s}},
        {f.grid_arz, dm->tbl_arz_codes, {u"id"_s, u"cod"_s, u"yeka"_s, u"namer"_s, u"keshvar"_s}},
        {f.grid_inp, dm->tbl_inp, {u"id"_s, u"olgo"_s}},
        {f.grid_inty, dm->tbl_inty, {u"id"_s, u"noe_inty"_s}},
        {f.grid_tob, dm->tbl_tob, {u"id"_s, u"tob"_s}},
        {f.grid_vahed, dm->tbl_vahed, {u"id"_s, u"vahed"_s}},
        {f.grid_status, dm->tbl_status, {u"id"_s, u"status"_s}},
        {f.grid_setm, dm->tbl_setm, {u"id"_s, u"ravesh"_s}},
        {f.tssstt, tbl_sstt, {u"sstid"_s, u"noe"_s, u"mal"_s, u"sstt"_s, u"vra"_s}},
        {f.grid_ft, dm->tbl_ft, {u"id"_s, u"ft"_s}},
        {f.grid_pmt, dm->tbl_pmt_pay, {u"id"_s, u"pmt"_s}},
    };
    // Each grid gets one editable column per listed field; rows can be added at the end but not
    // inserted between rows.
    for (const Page& p : pages) {
        p.grid->setDataset(p.ds);
        QList<GridColumn> cols;
        for (const QString& name : p.fields) {
            cols.append(GridColumn(name).edit());
            // mal is the Boolean field, so its column is shown as a check box.
            if (name == u"mal"_s)
                cols.last().check();
        }
        p.grid->declareColumns(cols);
        p.grid->setRowsAppendable(true);
        p.grid->setRowsInsertable(false);
    }
}

void Tfm_ref::buildToolbar()
{
    Ui::Tfm_ref& f = *ui;
    QMenu* docs = submenu(this, u"m_asnad"_s, kMenuDocuments,
                          {f.dxBarButton3, f.dxBarButton2, nullptr, f.dxBarButton6, f.dxBarButton8});
    QMenu* ops = submenu(this, u"m_amaliat"_s, kMenuOperations,
                         {f.b_amomi, f.dxBarButton4, f.dxBarButton5, f.dxBarButton10});
    for (QAction* a : {docs->menuAction(), ops->menuAction(), f.dxBarButton1, f.b_refresh})
        f.menu_ref->addAction(a);
    // InstantPopup opens each menu on a plain click of its toolbar button; the mode is left alone
    // when the action has no tool button.
    for (QMenu* m : {docs, ops})
        if (auto* b = qobject_cast<QToolButton*>(f.menu_ref->widgetForAction(m->menuAction())))
            b->setPopupMode(QToolButton::InstantPopup);
}

void Tfm_ref::connectCommands()
{
    Ui::Tfm_ref& f = *ui;
    const std::pair<QAction*, void (Tfm_ref::*)()> actions[] = {
        {f.b_refresh, &Tfm_ref::b_refreshClick},
        {f.dxBarButton10, &Tfm_ref::dxBarButton10Click},
        {f.dxBarButton4, &Tfm_ref::dxBarButton4Click},
        {f.b_amomi, &Tfm_ref::b_amomiClick},
        {f.dxBarButton5, &Tfm_ref::dxBarButton5Click},
        {f.dxBarButton1, &Tfm_ref::dxBarButton1Click},
        {f.dxBarButton3, &Tfm_ref::dxBarButton3Click},
        {f.dxBarButton2, &Tfm_ref::dxBarButton2Click},
        {f.dxBarButton6, &Tfm_ref::dxBarButton6Click},
        {f.dxBarButton8, &Tfm_ref::dxBarButton8Click},
    };
    for (const auto& [action, handler] : actions)
        onSignal(action, &QAction::triggered, this, handler);
    const std::pair<QPushButton*, void (Tfm_ref::*)()> buttons[] = {
        {f.b_search, &Tfm_ref::b_searchClick},
        {f.cxButton1, &Tfm_ref::cxButton1Click},
        {f.cxButton2, &Tfm_ref::cxButton2Click},
    };
    for (const auto& [button, handler] : buttons)
        onSignal(button, &QPushButton::clicked, this, handler);
    // Enter in the search field runs the same search as the search button.
    onSignal(f.e_ser, &QLineEdit::returnPressed, this, &Tfm_ref::b_searchClick);
}

void Tfm_ref::applyGridMode()
{
    patern->cxgridmod(this, !ui->ch_full->isChecked());
}

void Tfm_ref::b_refreshClick()
{
    for (Dataset* ds : {dm->tbl_status, dm->tbl_ins, dm->tbl_inp, dm->tbl_setm, dm->tbl_inty, dm->tbl_tob,
                        dm->tbl_arz_codes, dm->tbl_vahed, dm->tbl_ft, dm->tbl_pmt_pay, tbl_sstt})
        patern->activedataset(ds, QString());
    applyGridMode();
}

void Tfm_ref::b_searchClick()
{
    // The text typed is one bound pattern: its own % and _ still act as wildcards.
    const QString pattern = sameLetters(u"'%' || ?::text || '%'"_s);
    // Both sides are folded the same way: for a text typed with an Arabic yeh, the pattern '%' ||
    // text || '%' is translated and compared with the translated sstt and then sstid, so a row
    // stored with the Persian yeh still matches. The two ? marks take the same text.
    QString sql = u"select * from tbl_sstt where ("_s + sameLetters(u"sstt"_s) + u" like "_s + pattern + u" or "_s +
                  sameLetters(u"sstid"_s) + u" like "_s + pattern + u")"_s;
    // The fragment is part of the SQL text rather than a bound value, and it keeps only rows whose
    // noe contains it.
    if (ui->ch_amomomi->isChecked())
        sql += u" and noe like '%عموم%'"_s;
    sql += u" order by noe"_s;
    const QString text = ui->e_ser->text();
    patern->activedataset(tbl_sstt, sql, false, {text, text});
    applyGridMode();
}

void Tfm_ref::cxButton1Click()
{
    Dataset* line = dm->tbl_page_body;
    patern->checkfield_val(line->field(u"inf_item"_s));
    patern->checkfield_val(tbl_sstt->field(u"sstt"_s));
    // The question shows the line's item name after kCopyAsk. Only a confirmed answer copies sstid
    // and sstt from the current identifier into the line and posts it.
    if (patern->chmsg(kCopyAsk + patern_texts::kCR + line->field(u"inf_item"_s).asString())) {
        line->edit();
        line->field(u"sstid"_s).setValue(tbl_sstt->field(u"sstid"_s).value());
        line->field(u"sstt"_s).setValue(tbl_sstt->field(u"sstt"_s).value());
        patern->datasetpost(*line);
    }
    // The window closes whether or not the copy was confirmed.
    close();
}

void Tfm_ref::cxButton2Click()
{
    // The rate is shown in the question as QString::number gives it, so 9.0 shows as 9, and it is
    // bound to the procedure.
    const double rate = ui->e_change->value();
    // Both the row's id and the rate reach the procedure as bound numbers.
    patern->halghe_grid(ui->tssstt, u"id"_s, u"select sp_change_sheanse_vra(("_s, u")::integer, ?::numeric)"_s,
                        kRateAsk + patern_texts::kCR + QString::number(rate), true, true, {rate});
}

void Tfm_ref::dxBarButton5Click()
{
    // The confirmation is asked before anything is deleted; tbl_sstt is then reopened and
    // free_log_sql runs on the main database.
    patern->checkermsg(kDeleteAllAsk);
    patern->execsql(u"delete from tbl_sstt"_s);
    patern->activedataset(tbl_sstt, QString());
    patern->free_log_sql(false, 0, patern->main_database);
}

void Tfm_ref::dxBarButton1Click()
{
    patern->checkermsg(kSetDefAsk);
    patern->execsql(u"select sp_set_def()"_s);
    patern->traybaloon(kUpdated, patern_texts::kAttention);
}

// The four link buttons open addresses held in patern's settings; the law page button also shows a
// notice.
void Tfm_ref::dxBarButton3Click()
{
    patern->open_url(patern->settings.goodsServices);
}

void Tfm_ref::dxBarButton2Click()
{
    patern->open_url(patern->settings.makerIdentifiers);
}

void Tfm_ref::dxBarButton6Click()
{
    patern->open_url(patern->settings.lawPage);
    patern->traybaloon(kDocumentsNotice, patern_texts::kAttention);
}

void Tfm_ref::dxBarButton8Click()
{
    patern->open_url(patern->settings.makerDocuments);
}

void Tfm_ref::closeEvent(QCloseEvent* event)
{
    // FormClose is empty here, so the close is always accepted.
    FormClose();
    event->accept();
}

void Tfm_ref::showGoodsSearch(const QString& text)
{
    // ch_amomomi is cleared before b_searchClick reads it, so the search covers identifiers of
    // every kind.
    ui->page_ref->setCurrentWidget(ui->page_item);
    ui->e_ser->setText(text);
    show();
    ui->ch_amomomi->setChecked(false);
    b_searchClick();
}

// Each call builds a new window, which becomes fm_ref and frees itself on close; earlier windows
// stay open.
void open_ref_goods_search(const QString& aparam)
{
    (new Tfm_ref)->showGoodsSearch(aparam);
}
