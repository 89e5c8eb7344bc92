// The exchange session's configuration: the company's fiscal id, key and read time-out for the
// chosen mode, read from the database for the invoice or the company it is handed, and the
// mode's addresses.
#include "tax_exchange/exchange_session.h"

#include "foundation/dataset.h"
#include "foundation/u_dm.h"
#include "foundation/upatern.h"
#include "tax_exchange/core/request_templates.h"

using namespace Qt::StringLiterals;

namespace {

// The identity of both modes, its invoice and the invoice's mode; `from` names the rows.
const QString kIdentity = u"select coalesce(h.sand_box, false)::text as sand, s.id::text as company, "
                          u"h.id::text as invoice, h.inf_shomare, "
                          u"s.co_shenase_yekta, s.co_privatekey, s.sandbox_shenase_yekta, s.sandbox_privatekey, "
                          u"s.read_timer::text as timer "_s;

// The invoice's mode and its company's identity for both modes, in one statement: `from`
// names the invoice by its own id or by a send record's, or the company alone.
ExchangeSession::InvoiceCompany readIdentity(const QString& from, qint64 id, bool ofInvoice = true)
{
    Dataset row(QString{});
    row.setConnection(&patern->con);
    patern->activedataset(&row, kIdentity + from, false, {id});
    ExchangeSession::InvoiceCompany c;
    if (row.isEmpty())
        return c;
    c.found = ofInvoice;
    c.sand = row.field(u"sand"_s).asString() == u"true"_s;
    if (ofInvoice)
        c.label = exchange::invoiceLabel(row.field(u"inf_shomare"_s).asString(),
                                         row.field(u"invoice"_s).asString().toLongLong());
    if (row.field(u"company"_s).asString().isEmpty())
        return c; // no such company: no identity
    c.production = {row.field(u"co_shenase_yekta"_s).asString(), row.field(u"co_privatekey"_s).asString()};
    c.sandbox = {row.field(u"sandbox_shenase_yekta"_s).asString(), row.field(u"sandbox_privatekey"_s).asString()};
    const QString timer = row.field(u"timer"_s).asString();
    if (!timer.isEmpty())
        c.readTimer = timer.toInt();
    return c;
}

ExchangeSession::InvoiceCompany readInvoiceCompany(const QString& where, qint64 id)
{
    return readIdentity(u"from tbl_page_header h left join tbl_sherkat s on s.id = h.sherkat_id where "_s + where,
                        id);
}

} // namespace

void ExchangeSession::configureForInvoice(qint64 invoice, bool sand)
{
    configure(sand, invoice > 0 ? readInvoiceCompany(u"h.id = ?"_s, invoice) : InvoiceCompany{});
}

void ExchangeSession::configureForCompany(qint64 company, bool sand)
{
    // The company's row alone: the invoice columns stay empty.
    configure(sand, company > 0 ? readIdentity(u"from tbl_sherkat s left join tbl_page_header h on false "
                                               u"where s.id = ?"_s,
                                               company, false)
                                : InvoiceCompany{});
}

QString ExchangeSession::configureForInquiry(qint64 send, qint64 invoice)
{
    if (send == 0 && invoice <= 0)
        return {};
    InvoiceCompany c =
        send != 0 ? readInvoiceCompany(u"h.id = (select e.header_id from tbl_header_sendes e where e.id = ?)"_s, send)
                  : readInvoiceCompany(u"h.id = ?"_s, invoice);
    // A send record that is gone names no invoice: the session's own invoice then, when it has
    // one; else it stays as it was configured.
    if (send != 0 && !c.found && invoice > 0)
        c = readInvoiceCompany(u"h.id = ?"_s, invoice);
    if (send == 0 || c.found)
        configure(c.sand, c);
    return c.found ? c.label : QString();
}

void ExchangeSession::configure(bool sand, const InvoiceCompany& c)
{
    const StoredIdentity& id = sand ? c.sandbox : c.production;
    apply(sand, id.shenase, id.storedKey, c.readTimer);
}

void ExchangeSession::keepRevealed(const QString& storedKey)
{
    // The stored text changes whenever the key does, and names it here: a send does not read
    // the installation's key file and decrypt the company key again for every invoice.
    for (const RevealedKey& k : revealed_)
        if (k.stored == storedKey) {
            privateKey_ = exchange::SecretBytes::copyOf(k.pem.view());
            return;
        }
    QString pem = Tdm::revealKey(storedKey);
    QByteArray bytes = pem.toUtf8();
    privateKey_ = exchange::SecretBytes::copyOf(bytes);
    bytes.fill('\0');
    pem.fill(QChar(0));
    if (revealed_.size() >= 16)
        revealed_.erase(revealed_.begin());
    revealed_.push_back(RevealedKey{storedKey, exchange::SecretBytes::copyOf(privateKey_.view())});
}

void ExchangeSession::apply(bool sand, const QString& fiscal, const QString& storedKey, const QVariant& timer)
{
    const int typer = sand ? 2 : 1;
    read_time = timer.isNull() ? 60000 : timer.toInt() * 1000;
    if (read_time <= 0)
        read_time = 60000; // a request never waits without limit

    shenase_yekta_ = fiscal;
    keepRevealed(storedKey);

    const QString base = dm->say_val(typer, u"api"_s);
    serviceBase_ = base;
    api_.api_token = base + QStringView(exchange::api_path::token);
    api_.api_server_info = base + QStringView(exchange::api_path::server_info);
    api_.api_fiscal = base + QStringView(exchange::api_path::fiscal);
    api_.api_sorat = base + QStringView(exchange::api_path::sorat);
    api_.api_est_shmeli = base + QStringView(exchange::api_path::est_shmeli);
    api_.api_est_uid = base + QStringView(exchange::api_path::est_uid);
    api_.api_est_rn = base + QStringView(exchange::api_path::est_rn);
    emit changed();
}
