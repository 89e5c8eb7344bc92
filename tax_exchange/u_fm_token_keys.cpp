// Tfm_token: a new private key for a company, pasted or read from a file, stored protected.
#include "tax_exchange/u_fm_token.h"

#include "foundation/data_grid.h"
#include "foundation/dataset.h"
#include "foundation/dataset_model.h"
#include "foundation/grid_filter_proxy.h"
#include "foundation/u_dm.h"
#include "foundation/upatern.h"
#include "tax_exchange/core/rsa_sign.h"
#include "tax_exchange/pem_text.h"
#include "ui_u_fm_token.h"

using namespace Qt::StringLiterals;

QString Tfm_token::focusKeyCell(const QPersistentModelIndex& cell)
{
    GridTableView* g = ui->table;
    if (!cell.isValid())
        patern->raiser(u"سطر شرکت دیگر وجود ندارد"_s);
    const int row = g->proxy()->mapToSource(cell).row();
    dm->tbl_sherkat->moveTo(row);
    return dm->tbl_sherkat->fieldDef(g->model()->fieldOfColumn(cell.column())).name;
}

void Tfm_token::setCompanyKey(const QString& field, const QString& pem)
{
    std::optional<QString> key = pem_text::normalise(pem);
    if (!key)
        patern->raiser(u"متن وارد شده کلید خصوصی PEM نیست"_s);
    QByteArray bytes = key->toUtf8();
    // A key that cannot sign is refused here, not at the first send.
    const auto check = exchange::Sign_RSA("check", bytes);
    bytes.fill('\0');
    if (!check) {
        key->fill(QChar(0));
        patern->raiser(u"کلید خصوصی قابل استفاده نیست\r"_s + check.error());
    }
    QString stored = Tdm::protectKey(*key);
    key->fill(QChar(0));

    Dataset& company = *dm->tbl_sherkat;
    company.edit();
    company.field(field).setAsString(stored);
    company.post();
}
