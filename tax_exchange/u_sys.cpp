#include "tax_exchange/u_sys.h"

#include "foundation/core/errors.h"
#include "foundation/core/text_rules.h"
#include "foundation/busy_mark.h"
#include "foundation/dataset.h"
#include "foundation/dataset_model.h"
#include "foundation/guard.h"
#include "foundation/u_dm.h"
#include "foundation/upatern.h"
#include "tax_exchange/core/request_templates.h"
#include "tax_exchange/request_transport.h"
#include "tax_exchange/token_mask_model.h"
#include "ui_u_sys.h"

#include <QNetworkAccessManager>
#include <QAction>

using namespace Qt::StringLiterals;
namespace tmpl = exchange::request_template;

Tfm_sys* fm_sys = nullptr;

Tfm_sys::Tfm_sys(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::Tfm_sys>())
{
    ui->setupUi(this);
    fm_sys = this;
    FormClose();
    HTTP1 = new QNetworkAccessManager(this);

    jas_nat = new Dataset(u"jas_nat"_s, this);
    jas_nat->setConnection(&patern->con);
    jas_nat->addField(FieldDef::data(u"id"_s, FieldType::Integer));
    jas_nat->addField(FieldDef::data(u"sath"_s, FieldType::Integer, u"سطح"_s));
    jas_nat->addField(FieldDef::data(u"side_param"_s, FieldType::WideText, u"پارامتر"_s));
    jas_nat->addField(FieldDef::data(u"side_val"_s, FieldType::WideText, u"مقدار"_s));
    jas_nat->addField(FieldDef::data(u"masir"_s, FieldType::WideText, u"مسیر"_s));
    jas_nat->fieldDef(0).visible = false;
    jas_nat->fieldDef(4).visible = false;
    ui->grid_nat->setModel(new DatasetModel(jas_nat, this));

    auto* tokens = new DatasetModel(dm->token, this);
    auto* masked = new TokenMaskModel(tokens->columnOfField(u"token"_s), this);
    masked->setSourceModel(tokens);
    ui->grid_tokens->setModel(masked);
    auto* del = new QAction(u"حذف"_s, ui->grid_tokens);
    del->setObjectName(u"act_delete_token"_s);
    del->setShortcut(QKeySequence::Delete);
    del->setShortcutContext(Qt::WidgetShortcut);
    ui->grid_tokens->addAction(del);
    ui->grid_tokens->setContextMenuPolicy(Qt::ActionsContextMenu);
    onSignal(del, &QAction::triggered, this, &Tfm_sys::deleteTokenRow);

    fillTemplates();
    bindInvoiceFields();

    onIdleSignal(ui->b_est_token, &QPushButton::clicked, this, &Tfm_sys::b_est_tokenClick);
    onIdleSignal(ui->sender, &QPushButton::clicked, this, &Tfm_sys::senderClick);
    onSignal(ui->b_json_gener, &QPushButton::clicked, this, &Tfm_sys::showDocument);
    onIdleSignal(ui->est_ref, &QPushButton::clicked, this, &Tfm_sys::est_refClick);
    onIdleSignal(ui->est_uid, &QPushButton::clicked, this, &Tfm_sys::est_uidClick);
    onIdleSignal(ui->est_shenasemeli, &QPushButton::clicked, this, &Tfm_sys::est_shenasemeliClick);
}

Tfm_sys::~Tfm_sys()
{
    if (fm_sys == this)
        fm_sys = nullptr;
}

void Tfm_sys::FormClose()
{
    // Closing the window frees it.
    setAttribute(Qt::WA_DeleteOnClose);
}

QLineEdit* Tfm_sys::e_val() const
{
    return ui->e_val;
}

QString Tfm_sys::shenase_yekta() const
{
    return ui->shenase_yekta->text();
}

void Tfm_sys::fillTemplates()
{
    ui->Memo_get_data->setPlainText(tmpl::forMemo(tmpl::get_server_information()));
    ui->Memo_token_request->setPlainText(tmpl::forMemo(tmpl::get_token()));
    ui->Memo_FISCAL_INFORMATION->setPlainText(tmpl::forMemo(tmpl::get_fiscal_information()));
    ui->Memo_packet->setPlainText(tmpl::forMemo(tmpl::invoice_packet()));
    ui->Memo_INQUIRY_BY_REFERENCE_NUMBER->setPlainText(tmpl::forMemo(tmpl::inquiry_by_reference_number()));
    ui->Memo_INQUIRY_BY_UID->setPlainText(tmpl::forMemo(tmpl::inquiry_by_uid()));
    ui->mem_shenase_check->setPlainText(tmpl::forMemo(tmpl::economic_code()));
}

// The invoice's date, serial and mode and the company's read time-out, shown as the data
// module's current rows hold them.
void Tfm_sys::bindInvoiceFields()
{
    ui->chk_sand_box->setEnabled(false);
    ui->sp_read_timer->setEnabled(false);
    const auto refresh = [this] {
        Dataset& h = *dm->tbl_page_header;
        const bool invoice = h.active() && !h.isEmpty();
        ui->Edit_factordate->setText(invoice ? h.field(u"tarikh"_s).asString() : QString());
        ui->Edit_factorinno->setText(invoice ? h.field(u"inno"_s).asString() : QString());
        ui->chk_sand_box->setChecked(invoice && h.field(u"sand_box"_s).asBoolean());
        Dataset& c = *dm->tbl_sherkat;
        ui->sp_read_timer->setValue(c.active() && !c.isEmpty() ? c.field(u"read_timer"_s).asInteger() : 0);
    };
    for (Dataset* ds : {dm->tbl_page_header, dm->tbl_sherkat}) {
        connect(ds, &Dataset::currentChanged, this, refresh);
        connect(ds, &Dataset::rowChanged, this, refresh);
        connect(ds, &Dataset::reset, this, refresh);
    }
    refresh();
}

void Tfm_sys::set_params_api(bool sand)
{
    configure(sand, idField(header_id, u"header_id"_s));
}

qint64 Tfm_sys::idField(const QString& value, const QString& name)
{
    if (text::isBlank(value))
        return 0;
    bool ok = false;
    const qint64 id = text::trim(value).toLongLong(&ok);
    if (!ok || id < 0)
        throw RuntimeError(name + u" معتبر نیست: "_s + value);
    return id;
}

void Tfm_sys::configureForInvoice(qint64 invoice)
{
    const QString sand =
        patern->datasetretunstr(u"select coalesce(sand_box, false)::text as str from tbl_page_header where id=?"_s,
                                {invoice});
    configure(sand == u"true"_s, invoice);
}

void Tfm_sys::configureForInquiry()
{
    const qint64 send = idField(ersal_id, u"ersal_id"_s);
    qint64 invoice = idField(header_id, u"header_id"_s);
    if (send != 0)
        invoice = patern->datasetretunstr(u"select header_id::text as str from tbl_header_sendes where id=?"_s, {send})
                      .toLongLong();
    if (invoice > 0)
        configureForInvoice(invoice);
}

void Tfm_sys::configure(bool sand, qint64 invoice)
{
    const int typer = sand ? 2 : 1;
    QString fiscal;
    QString pem;
    QVariant timer;
    if (invoice > 0) {
        const qint64 company = patern->datasetretunstr(
                                     u"select sherkat_id::text as str from tbl_page_header where id=?"_s, {invoice})
                                   .toLongLong();
        Tdm::CompanyApi c = dm->say_company(company, typer);
        fiscal = c.shenase;
        pem = std::move(c.priKey);
        timer = c.readTimer;
    } else {
        Dataset& company = *dm->tbl_sherkat;
        timer = company.active() && !company.isEmpty() ? company.field(u"read_timer"_s).value() : QVariant();
        fiscal = dm->say_val(typer, u"shenase"_s);
        pem = dm->say_val(typer, u"pri_key"_s);
    }
    read_time = timer.isNull() ? 60000 : timer.toInt() * 1000;
    if (read_time <= 0)
        read_time = 60000; // a request never waits without limit

    ui->shenase_yekta->setText(fiscal);
    QByteArray bytes = pem.toUtf8();
    privateKey_ = exchange::SecretBytes::copyOf(bytes);
    bytes.fill('\0');
    pem.fill(QChar(0));
    ui->Memo_PrivateKey->setPlainText(hasPrivateKey() ? secretMask() : QString());

    const QString base = dm->say_val(typer, u"api"_s);
    ui->api_token->setText(base + QStringView(exchange::api_path::token));
    ui->api_server_info->setText(base + QStringView(exchange::api_path::server_info));
    ui->api_fiscal->setText(base + QStringView(exchange::api_path::fiscal));
    ui->api_sorat->setText(base + QStringView(exchange::api_path::sorat));
    ui->api_est_shmeli->setText(base + QStringView(exchange::api_path::est_shmeli));
    ui->api_est_uid->setText(base + QStringView(exchange::api_path::est_uid));
    ui->api_est_rn->setText(base + QStringView(exchange::api_path::est_rn));
}

QString Tfm_sys::say_token_bearer(const QString& token)
{
    return u"Bearer "_s + token;
}

void Tfm_sys::addLines(QPlainTextEdit* memo, const QString& text) const
{
    QString lines = text;
    lines.replace(u"\r\n"_s, u"\n"_s);
    lines.replace(u'\r', u'\n');
    memo->appendPlainText(lines);
}

QString Tfm_sys::masked(const QString& text) const
{
    QString out = text;
    Dataset& cache = *dm->token;
    const int f = cache.fieldIndex(u"token"_s);
    for (int r = 0; r < cache.recordCount(); ++r) {
        const QString token = cache.valueAt(r, f).toString();
        if (token.size() >= 4)
            out.replace(token, secretMask());
    }
    return out;
}

void Tfm_sys::deleteTokenRow()
{
    const QModelIndex current = ui->grid_tokens->currentIndex();
    if (!current.isValid())
        return;
    dm->token->moveTo(current.row());
    dm->token->remove();
}
