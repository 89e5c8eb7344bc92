// Tfm_main: the invoice list (its query over the list's company and date range, the invoice
// kept current after a refresh) and the saving of its layout when the window closes.
#include "workspace/u_fm_tavrixl.h"

#include "foundation/data_grid.h"
#include "foundation/u_dm.h"
#include "foundation/upatern.h"
#include "workspace/invoice_list_sql.h"
#include "ui_u_fm_tavrixl.h"

using namespace Qt::StringLiterals;

namespace {

// An id held as text, bound as a number when it is one (the server refuses any other text).
QVariant idValue(const QString& id)
{
    bool ok = false;
    const qlonglong n = id.trimmed().toLongLong(&ok);
    return ok ? QVariant(n) : QVariant(id);
}

} // namespace

void Tfm_main::declareListColumns()
{
    // The list as designed: these columns shown in this order, every other header field
    // hidden (the user may show it); only the three marked edit in place.
    const auto col = [](const char16_t* field) { return GridColumn(QString::fromUtf16(field)); };
    ui->table->declareColumns({
        col(u"inp_lo").lookup().edit(),
        col(u"ins_lo").lookup(),
        col(u"inf_shomare").edit(),
        col(u"inno"),
        col(u"inf_coname").edit().ellipsis([this] { tableinf_conamePropertiesButtonClick(); }),
        col(u"tarikh").masked(u"9999/99/99"_s),
        col(u"sand_box").check(),
        col(u"u_id"),
        col(u"tax_id"),
        col(u"ir_taxid").withHint(u"شاخص برگه مرجع که برای اصلاح و یا ابطال یا برگشتی مورد استفاده است"_s),
        col(u"setm_lo").lookup(),
        col(u"tbill").displayFormat(u",0"_s),
        col(u"status_lo").lookup(),
        col(u"cap")
            .withHint(u"مقدار ارزش افزوده باید در این فیلد از مبلغ فاکتور کسر شده باشد"_s)
            .displayFormat(u",0.####"_s),
    });
    // cap is declared for its hint only; it is not among the columns shown by default.
    ui->table->setColumnVisible(u"cap"_s, false);
    // The other amounts, hidden until the user shows them, with thousands separators too
    // (and their decimals, where they have any).
    for (const char16_t* amount : {u"tprdis", u"tdis", u"tadis", u"tvam", u"todam", u"insp", u"tocv", u"torv",
                                   u"tvop", u"Tax17", u"pey_pv"})
        ui->table->declareColumn(col(amount).displayFormat(u",0.####"_s));
}

void Tfm_main::tableinf_conamePropertiesButtonClick()
{
    ui->b_est_shenase_sorat->trigger();
}

void Tfm_main::b_refreshClick()
{
    Dataset* header = dm->tbl_page_header;
    if (dm->sherkat_id.isEmpty()) {
        const QString company = dm->tbl_sherkat->active() ? dm->tbl_sherkat->field(u"id"_s).asString() : QString();
        dm->sherkat_id = Tpatern::isnull(company, u"0"_s);
    }
    const QString id = header->active() ? Tpatern::isnull(header->field(u"id"_s).asString(), u"0"_s) : u"0"_s;

    // Undated invoices and those dated within the range; an inverted range leaves the undated.
    // The rows come in the list's own order (undated first, then by date and id), so the dataset
    // walks them as the list shows them, whatever order the server keeps them in.
    patern->activedataset(header,
                          invoice_list::sql(patern->say_rangedate_controls(u"tarikh"_s, ui->eaz, ui->eta, u" or"_s)),
                          false, {idValue(dm->sherkat_id)});
    ui->e_sherkat->setText(
        patern->datasetretunstr(u"SELECT co_name AS str FROM tbl_sherkat WHERE id= ?"_s, {idValue(dm->sherkat_id)}));

    // The commands over the selected rows act at least on the current invoice; when it is gone,
    // on the first invoice the list shows.
    bool listed = header->locate(u"id"_s, id);
    if (!listed && ui->table->shownRowCount() > 0)
        listed = ui->table->focusKey(header->keyAt(ui->table->sourceRowOf(0)));
    if (listed || !header->isEmpty())
        ui->table->selectFocusedRow();
    if (ui->e_payam->toPlainText().isEmpty())
        b_load_payamClick();
}

void Tfm_main::cxButton5Click()
{
    b_refreshClick();
}

void Tfm_main::tableDblClick()
{
    // The header editor; it does nothing while its window is not there.
    ui->b_sorat->trigger();
}

void Tfm_main::FormClose()
{
    patern->iniact(u"fm_main"_s, u"fm_main"_s, ui->table, u"save"_s, u"grid"_s);
    patern->iniact(u"fm_main"_s, u"fm_main"_s, ui->table, u"save"_s, u"filter"_s);
}
