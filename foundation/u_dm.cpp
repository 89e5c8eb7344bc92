/*
 * Builds the data module: each table gets a Dataset on the shared connection, the in-memory token
 * dataset is opened after defineFields, and member handlers are bound to the dataset events.
 * Header edits, saves and moves drive the edit guard f_edit_del, the tree procedure and
 * det_refresh, which loads lines and counters or only marks them stale while a DetailsDeferred
 * lives. Company private keys pass through SecretBox: protected on save, revealed when say_val or
 * say_company reads them.
 */
#include "foundation/u_dm.h"

#include "foundation/core/errors.h"
#include "foundation/core/secret_box.h"
#include "foundation/core/sql_call.h"
#include "foundation/main_window_link.h"
#include "foundation/patern_texts.h"
#include "foundation/upatern.h"

using namespace Qt::StringLiterals;
using namespace patern_texts;

// Set by the constructor and cleared by the destructor only while it still points at that
// instance.
Tdm* dm = nullptr;

namespace {
const QString kLocked = u"این برگه قابلیت حذف و ویرایش ندارد"_s;
const QString kDevKeyInUse = u"کلید توسعه دهنده در حال استفاده است"_s;
} // namespace

Dataset* Tdm::make(const QString& name, const QString& sql)
{
    auto* ds = new Dataset(name, this);
    // Every dataset uses the one connection held by patern.
    ds->setConnection(&patern->con);
    ds->setSql(sql);
    return ds;
}

Tdm::Tdm(QObject* parent) : QObject(parent)
{
    setObjectName(u"dm"_s);
    // dm is set before the datasets are built; DetailsDeferred reaches the module only through it.
    dm = this;
    tbl_page_header = make(u"tbl_page_header"_s, u"select  * from tbl_page_header"_s);
    tbl_page_body = make(u"tbl_page_body"_s, u"select  * from tbl_page_body"_s);
    tbl_sherkat = make(u"tbl_sherkat"_s, u"select   * from tbl_sherkat order by id"_s);
    tbl_status = make(u"tbl_status"_s, u"select  * from tbl_status"_s);
    tbl_ins = make(u"tbl_ins"_s, u"select   * from tbl_ins"_s);
    tbl_inp = make(u"tbl_inp"_s, u"select   * from tbl_inp"_s);
    tbl_setm = make(u"tbl_setm"_s, u"select   * from tbl_setm"_s);
    tbl_inty = make(u"tbl_inty"_s, u"select   * from tbl_inty"_s);
    tbl_tob = make(u"tbl_tob"_s, u"select  * from tbl_tob"_s);
    tbl_arz_codes = make(u"tbl_arz_codes"_s, u"select  * from tbl_arz_codes"_s);
    tbl_vahed = make(u"tbl_vahed"_s, u"select  * from tbl_vahed"_s);
    tbl_ft = make(u"tbl_ft"_s, u"select   * from tbl_ft"_s);
    tbl_pmt_pay = make(u"tbl_pmt_pay"_s, u"select  * from tbl_pmt_pay"_s);
    tbl_debugger = make(u"tbl_debugger"_s, u"select  * from tbl_debugger"_s);
    tbl_header_sendes = make(u"tbl_header_sendes"_s, u"select  * from tbl_header_sendes"_s);
    // The token dataset has no SQL: it is marked in-memory and opened only after defineFields has
    // given it its fields.
    token = make(u"token"_s, QString());
    token->setInMemory(true);

    defineFields();
    token->open();

    // Turns a pointer to a member handler into a callable that invokes it on this module.
    auto bind = [this](void (Tdm::*handler)(Dataset&)) { return [this, handler](Dataset& d) { (this->*handler)(d); }; };
    tbl_page_header->beforeEdit = bind(&Tdm::tbl_page_headerBeforeEdit);
    tbl_page_header->beforePost = bind(&Tdm::tbl_page_headerBeforePost);
    tbl_page_header->afterPost = bind(&Tdm::tbl_page_headerAfterPost);
    tbl_page_header->afterScroll = bind(&Tdm::tbl_page_headerAfterScroll);
    tbl_page_header->onNewRecord = bind(&Tdm::tbl_page_headerNewRecord);
    tbl_page_body->beforeEdit = bind(&Tdm::tbl_page_bodyBeforeEdit);
    tbl_page_body->beforeDelete = bind(&Tdm::tbl_page_bodyBeforeDelete);
    tbl_page_body->onNewRecord = bind(&Tdm::tbl_page_bodyNewRecord);
    tbl_sherkat->beforePost = bind(&Tdm::tbl_sherkatBeforePost);
}

Tdm::~Tdm()
{
    if (dm == this)
        dm = nullptr;
}

QString Tdm::headerId() const
{
    return Tpatern::isnull(tbl_page_header->field(u"id"_s).asString(), u"0"_s);
}

qint64 Tdm::currentCompanyId() const
{
    // A closed or empty companies list gives 0 instead of reading a field of no row.
    return tbl_sherkat->active() && !tbl_sherkat->isEmpty() ? tbl_sherkat->field(u"id"_s).asString().toLongLong() : 0;
}

// ---------------------------------------------------------------- events

void Tdm::tbl_page_headerNewRecord(Dataset& ds)
{
    ds.field(u"sand_box"_s).setValue(false);
    ds.field(u"inp_id"_s).setValue(1);
    ds.field(u"ins_id"_s).setValue(1);
    // The company comes from sherkat_id, the one the main list shows, and the date from the server
    // rather than the workstation clock.
    ds.field(u"sherkat_id"_s).setAsString(sherkat_id);
    ds.field(u"tarikh"_s).setAsString(patern->serverdate());
    ds.field(u"inty_id"_s).setValue(1);
    ds.field(u"tob_id"_s).setValue(2);
    ds.field(u"setm_id"_s).setValue(1);
    ds.field(u"todam"_s).setAsString(u"0"_s);
}

void Tdm::tbl_page_headerBeforePost(Dataset& ds)
{
    // The guard again at the save: an edit begun before the invoice was locked (sent from
    // another window or workstation meanwhile) must not overwrite what was sent.
    if (ds.state() == Dataset::State::Edit)
        f_edit_del();
    // A header saved without a status is stored with 0.
    if (ds.field(u"status_id"_s).isNull())
        ds.field(u"status_id"_s).setValue(0);
}

void Tdm::tbl_page_headerAfterPost(Dataset& ds)
{
    // Runs after every header save, new or edited; the record is then reread so the values the
    // server set are shown.
    patern->execsql(sql_call::proc(u"sp_set_tree"_s, 1), {headerId().toLongLong()});
    refresh_rec(ds);
    // alow is reset at each header save, so once a send has posted, later edits go through the
    // guard again.
    alow = false;
}

void Tdm::tbl_page_headerAfterScroll(Dataset& ds)
{
    // Moves made while controls are disabled load no details.
    if (ds.controlsDisabled())
        return;
    // With details deferred only the flag is set, so a walk over 100 rows runs no detail queries
    // until refreshDeferredDetails.
    if (detailsDeferred_ > 0)
        detailsStale_ = true;
    else
        det_refresh();
}

Tdm::DetailsDeferred::DetailsDeferred()
{
    // The counter lets guards nest: details stay deferred until the outermost one ends.
    ++dm->detailsDeferred_;
}

Tdm::DetailsDeferred::~DetailsDeferred()
{
    --dm->detailsDeferred_;
}

void Tdm::refreshDeferredDetails()
{
    // Both conditions are needed, because an inner guard's caller may call this while an outer
    // guard still defers.
    if (detailsStale_ && detailsDeferred_ == 0)
        det_refresh();
}

void Tdm::tbl_page_headerBeforeEdit(Dataset&)
{
    f_edit_del();
}

void Tdm::tbl_page_bodyBeforeEdit(Dataset&)
{
    f_edit_del();
}

void Tdm::tbl_page_bodyBeforeDelete(Dataset&)
{
    f_edit_del();
}

void Tdm::tbl_page_bodyNewRecord(Dataset& ds)
{
    patern->checkfield_val(tbl_page_header->field(u"id"_s));
    // The line takes the current header's id; the other fields get fixed starting values.
    ds.field(u"header_id"_s).setAsString(tbl_page_header->field(u"id"_s).asString());
    ds.field(u"mu_id"_s).setAsString(u"1627"_s);
    ds.field(u"am"_s).setAsString(u"1"_s);
    ds.field(u"dis"_s).setAsString(u"1"_s);
    ds.field(u"fee"_s).setAsString(u"1"_s);
}

void Tdm::tbl_sherkatBeforePost(Dataset& ds)
{
    // clang-format off
    const std::pair<const char16_t*, const char16_t*> defaults[] = {
        {u"read_timer", u"60"}, {u"token_ver", u"1"}, {u"set_opt_vals", u"true"},
        {u"set_opt_jason", u"true"}, {u"set_inno", u"true"}};
    // clang-format on
    for (const auto& [name, value] : defaults) {
        // Each default fills only an empty field, so values the user entered are kept.
        Field f = ds.field(QString::fromUtf16(name));
        if (f.asString().isEmpty())
            f.setAsString(QString::fromUtf16(value));
    }
    // Keys are stored protected; a plain key typed in or kept from an earlier installation is
    // protected at this save.
    for (const auto& name : {u"co_privatekey"_s, u"sandbox_privatekey"_s}) {
        Field f = ds.field(name);
        const QString v = f.asString();
        // Values that are already protected are left as they are, so saving twice does not protect
        // a key twice.
        if (!v.isEmpty() && !SecretBox::isProtected(v))
            f.setAsString(protectKey(v));
    }
}

// ---------------------------------------------------------------- services

bool Tdm::dev_key()
{
    const QString key = patern->settings.devKey;
    // The developer key counts only when it is set and the main window shows the same text; it
    // then bypasses the edit guard with a notice.
    if (key.isEmpty() || !main_window_link || main_window_link->developerKeyText() != key)
        return false;
    patern->traybaloon(kDevKeyInUse, kAttention);
    return true;
}

void Tdm::f_edit_del()
{
    f_edit_del(headerId().toLongLong());
}

void Tdm::f_edit_del(qint64 id)
{
    // Skipped for the developer key or while alow is set; otherwise the server function dbo.f_edit
    // decides, and a result of 0 stops the action through raiser with the locked message.
    if (dev_key() || alow)
        return;
    const qint64 allowed = patern->datasetretunadad(u"select dbo.f_edit(?) as adad"_s, {id});
    if (allowed == 0)
        patern->raiser(kLocked);
}

void Tdm::followInvoiceCompany()
{
    const QString company = tbl_page_header->field(u"sherkat_id"_s).asString();
    // locate moves the companies list to the invoice's company; when it fails, the cursor is
    // cleared instead of staying on another company.
    if (tbl_sherkat->active() && !tbl_sherkat->locate(u"id"_s, company)) {
        // No company of this invoice: none is current, so no other taxpayer's key is used.
        tbl_sherkat->clearCursor();
    }
}

void Tdm::det_refresh()
{
    // The flag is cleared first, so a later refreshDeferredDetails does not repeat this load.
    detailsStale_ = false;
    followInvoiceCompany();
    const QString id = headerId();
    const QString tree = Tpatern::isnull(tbl_page_header->field(u"tree_id"_s).asString(), u"0"_s);
    const QVariantList idArg{id.toLongLong()};
    patern->activedataset(tbl_page_body, u"select * from tbl_page_body where header_id=?"_s, false, idArg);
    // The four counters in one statement.
    const QStringList captions =
        patern
            ->datasetretunstr(u"select concat_ws('|', (select count(id) from tbl_debugger where  header_id= ?), "
                              u"(select count(id) from tbl_header_sendes where  header_id= ?), "
                              u"(select count(id) from tbl_page_body where header_id= ?), "
                              u"(select count(id)-1 from tbl_page_header where tree_id=?)) as str"_s,
                              {idArg[0], idArg[0], idArg[0], tree.toLongLong()})
            .split(u'|');
    // Same order as the four subqueries joined by '|'; the last count is one less than the number
    // of invoices sharing this tree_id.
    const char16_t* const items[] = {u"c_payams_pro", u"c_payams_api", u"c_riz", u"c_tree"};
    // captions.value(i) gives empty text when fewer than four parts come back.
    for (int i = 0; i < 4; ++i)
        if (main_window_link)
            main_window_link->setCounterCaption(QString::fromUtf16(items[i]), captions.value(i));
}

void Tdm::refresh_rec(Dataset& adata)
{
    const bool ro = adata.readOnly();
    // Read-only is lifted for the reread and restored on both paths, so a failure leaves the flag
    // as it was.
    adata.setReadOnly(false);
    try {
        adata.refreshRecord();
    } catch (...) {
        adata.setReadOnly(ro);
        throw;
    }
    adata.setReadOnly(ro);
}

QString Tdm::say_val(int typer, const QString& param)
{
    const InstallSettings& s = patern->settings;
    auto company = [this](const QString& field) {
        return tbl_sherkat->active() ? tbl_sherkat->field(field).asString() : QString();
    };
    // typer 1 reads the production columns and 2 the sandbox ones; any other typer or param gives
    // empty text.
    if (typer == 1) {
        if (param == u"shenase"_s)
            return company(u"co_shenase_yekta"_s);
        if (param == u"pri_key"_s)
            return revealKey(company(u"co_privatekey"_s));
        if (param == u"dash"_s)
            return s.productionPortal;
        if (param == u"api"_s)
            return s.productionApi;
    } else if (typer == 2) {
        if (param == u"shenase"_s)
            return company(u"sandbox_shenase_yekta"_s);
        if (param == u"pri_key"_s)
            return revealKey(company(u"sandbox_privatekey"_s));
        if (param == u"dash"_s || param == u"api"_s)
            return s.sandbox;
    }
    return {};
}

Tdm::CompanyApi Tdm::say_company(qint64 companyId, int typer)
{
    CompanyApi c;
    // An id of 0 or less, or a typer other than 1 or 2, returns the empty CompanyApi without a
    // query.
    if (companyId <= 0 || (typer != 1 && typer != 2))
        return c;
    const QString prefix = typer == 1 ? u"co_"_s : u"sandbox_"_s;
    // Column names are fixed here; the company id is bound. One statement for the three.
    Dataset row(QString{});
    row.setConnection(&patern->con);
    patern->activedataset(&row,
                          u"select "_s + prefix + u"shenase_yekta as shenase, "_s + prefix +
                              u"privatekey as pri_key, read_timer::text as timer from tbl_sherkat where id=?"_s,
                          false, {companyId});
    if (row.isEmpty())
        return c;
    c.shenase = row.field(u"shenase"_s).asString();
    c.priKey = revealKey(row.field(u"pri_key"_s).asString());
    const QString timer = row.field(u"timer"_s).asString();
    // An empty read_timer leaves readTimer a null QVariant.
    if (!timer.isEmpty())
        c.readTimer = timer.toInt();
    return c;
}

void Tdm::del_requset()
{
    // Deletes only this user's rows made by this database session; pg_backend_pid identifies the
    // server process of the connection.
    patern->execsql(u"delete from tbl_pub_request where user_id=? and session_pid = pg_backend_pid()"_s,
                    {Tpatern::isnull(patern->USER_ID, u"0"_s).toLongLong()});
}

void Tdm::set_log_tar_time()
{
    // The header is reread after sp_log so the row shows the server's values.
    patern->execsql(sql_call::proc(u"sp_log"_s, 1), {headerId().toLongLong()});
    refresh_rec(*tbl_page_header);
}

QString Tdm::protectKey(const QString& pem)
{
    return SecretBox::forInstallation().protect(pem);
}

QString Tdm::revealKey(const QString& stored)
{
    // Empty values and plain legacy values pass through unchanged.
    if (stored.isEmpty() || !SecretBox::isProtected(stored))
        return stored;
    const auto plain = SecretBox::forInstallation().unprotect(stored);
    // A protected key that this installation's key cannot open throws RuntimeError rather than
    // giving empty text.
    if (!plain)
        throw RuntimeError(u"کلید خصوصی شرکت با کلید این نصب باز نمی شود"_s);
    return *plain;
}
