// Tfm_main: derivation of a new invoice from the current one, validation of invoices, and the
// deletion of send records and of invoices. The database's procedures do the work; these
// commands send the statements, show progress and refresh what the user sees.
#include "workspace/u_fm_tavrixl.h"

#include "foundation/core/sql_call.h"
#include "foundation/data_grid.h"
#include "foundation/patern_texts.h"
#include "foundation/u_dm.h"
#include "foundation/upatern.h"
#include "ui_u_fm_tavrixl.h"
#include "workspace/busy_scope.h"
#include "workspace/u_debugger.h"

using namespace Qt::StringLiterals;

namespace {

using patern_texts::kAttention;
const QString kDoIt = u"آیا عملیات انجام شود؟ "_s;
const QString kDropWarning = u"این پروسه قابل برگشت نیست لطفا قبل از اینکار از دیتا بیس بک آپ بگیرید و ترجیحا "
                             u"برگه های موفق در پنل واقعی را حذف نفرمایید"_s;

} // namespace

// Returns the id of the invoice row current in the header dataset. It gives 0 when the dataset is
// closed, when the id is null (isnull substitutes "0"), or when the text is not a number
// (toLongLong gives 0).
qint64 Tfm_main::currentInvoiceId() const
{
    Dataset* h = dm->tbl_page_header;
    return h->active() ? Tpatern::isnull(h->field(u"id"_s).asString(), u"0"_s).toLongLong() : 0;
}

// Focuses each selected key in turn and, only when focusing succeeds, runs step with the id read
// back from the now current header row. A key the list no longer shows is skipped but still
// counted in the progress.
void Tfm_main::walkSelected(const QString& label, const std::function<void(qint64 id)>& step)
{
    // The user can change the ticks while the walk processes events: walk a snapshot.
    const QVariantList keys = ui->table->selectedKeys();
    const qint64 n = keys.size();
    for (qint64 i = 0; i < n; ++i) {
        if (ui->table->focusKey(keys[i]))
            step(currentInvoiceId());
        // Progress is reported after every key, found or not; with 3 keys it reports 0, 1 and 2 of
        // 3.
        patern->prog_pos(i, n, true, label);
    }
}

// ---------------------------------------------------------------- derivation

void Tfm_main::gen_from(const QString& typ)
{
    // The id check and the confirmation both come before the procedure call, so nothing is sent
    // unless both pass.
    patern->checkfield_val(dm->tbl_page_header->field(u"id"_s));
    patern->checkermsg(u"آیا عملیات انجام شود ؟"_s);
    // sp_gen_from takes two parameters: the kind of derivation given by the caller and the current
    // invoice id.
    patern->execsql(sql_call::proc(u"sp_gen_from"_s, 2), {typ, currentInvoiceId()});
    // Reloads the list so the derived invoice appears; the refresh keeps the current invoice
    // current when it is still listed.
    b_refreshClick();
    patern->traybaloon(u"انجام شد "_s, kAttention);
}

void Tfm_main::dxBarButton10Click()
{
    gen_from(u"copy"_s);
}

void Tfm_main::dxBarButton16Click()
{
    gen_from(u"copy_tree"_s);
}

void Tfm_main::dxBarButton13Click()
{
    gen_from(u"eslah"_s);
}

void Tfm_main::dxBarButton12Click()
{
    gen_from(u"bargasht"_s);
}

void Tfm_main::dxBarButton11Click()
{
    gen_from(u"ebtal"_s);
}

// ---------------------------------------------------------------- validation

void Tfm_main::b_checkerClick()
{
    BusyScope scope(busy);
    if (!scope.entered())
        return;
    // The keys are taken after the tick check, so the walk uses the ticks as confirmed.
    patern->cxgrid_check_select(ui->table, kDoIt, false);
    const QVariantList keys = ui->table->selectedKeys();
    walkSelected(u" بررسی "_s, [](qint64 id) { patern->execsql(sql_call::proc(u"sp_check"_s, 1), {id}); });
    // The walk leaves the focus on the last ticked invoice; it is moved back to the first one.
    if (!keys.isEmpty())
        ui->table->focusKey(keys.first());
}

void Tfm_main::b_debuggerClick()
{
    const qint64 id = currentInvoiceId();
    // The check runs first so that the tbl_debugger rows read next, bound to this header_id, are
    // the ones it just wrote.
    patern->execsql(sql_call::proc(u"sp_check"_s, 1), {id});
    // Parented to this window, so it is freed with it.
    auto* w = new Tfm_debugger(this);
    patern->activedataset(dm->tbl_debugger, u"select * from tbl_debugger where header_id =?"_s, false, {id});
    w->show();
    // What the procedure changed on the invoice shows, and the counters follow it.
    if (dm->tbl_page_header->active() && !dm->tbl_page_header->isEmpty()) {
        dm->refresh_rec(*dm->tbl_page_header);
        dm->tbl_page_headerAfterScroll(*dm->tbl_page_header);
    }
}

// ---------------------------------------------------------------- deletion

void Tfm_main::dxBarButton5Click()
{
    BusyScope scope(busy);
    if (!scope.entered())
        return;
    patern->checkfield_val(dm->tbl_page_header->field(u"id"_s));
    // The keys are read after the selection check, for the same reason as in the validation
    // command.
    patern->cxgrid_check_select(ui->table, u"آیا ارسال ها حذف شوند؟"_s, false);
    const QVariantList keys = ui->table->selectedKeys();
    walkSelected(u" حذف ارسال ها  "_s, [](qint64 id) {
        // f_edit_del runs before each procedure call, once per ticked invoice that is still
        // listed.
        dm->f_edit_del();
        patern->execsql(sql_call::proc(u"sp_del_sendes"_s, 1), {id});
    });
    if (!keys.isEmpty())
        ui->table->focusKey(keys.first());
}

void Tfm_main::dxBarButton6Click()
{
    BusyScope scope(busy);
    if (!scope.entered())
        return;
    // The irreversible-deletion warning comes before the selection prompt, so a user sees both
    // before anything is removed.
    patern->checkermsg(kDropWarning);
    patern->cxgrid_check_select(ui->table, kDoIt, false);
    walkSelected(u" حذف "_s, [](qint64 id) {
        dm->f_edit_del();
        patern->execsql(sql_call::proc(u"sp_del_header"_s, 1), {id});
    });
    // No refocus on the first key here because the deleted rows are gone; the refresh instead
    // makes the first listed invoice current.
    b_refreshClick();
}
