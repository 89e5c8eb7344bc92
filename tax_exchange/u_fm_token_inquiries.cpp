// Tfm_token: the inquiries of the focused company, run in a new exchange window, and the
// authority's portals.
#include "tax_exchange/u_fm_token.h"

#include "foundation/busy_mark.h"
#include "foundation/dataset.h"
#include "foundation/u_dm.h"
#include "foundation/upatern.h"
#include "tax_exchange/fm_token_links.h"
#include "tax_exchange/u_sys.h"
#include "ui_u_sys.h"

#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace {
Field nationalId()
{
    return dm->tbl_sherkat->field(u"co_sehnase_meli"_s);
}
} // namespace

std::unique_ptr<Tfm_sys> Tfm_token::exchangeWindow(bool sand)
{
    auto w = std::make_unique<Tfm_sys>();
    w->set_params_api(sand);
    return w;
}

// The exchange window is shown with its answer and stays for the user; when the inquiry
// fails before that, the notice has said why and the window goes.
void Tfm_token::fiscalInquiry(bool sand)
{
    const BusyScope scope;
    if (!scope.entered())
        return;
    // The inquiry itself uses the fiscal id, but a company is asked about only once its
    // national id is known.
    patern->checkfield_val(nationalId());
    auto w = exchangeWindow(sand);
    w->ui->pager->setCurrentWidget(w->ui->page_token);
    w->b_est_tokenClick();
    w.release()->show();
}

void Tfm_token::dxBarButton4Click()
{
    fiscalInquiry(false);
}

void Tfm_token::dxBarButton1Click()
{
    fiscalInquiry(true);
}

void Tfm_token::tableco_namePropertiesButtonClick()
{
    const BusyScope scope;
    if (!scope.entered())
        return;
    patern->checkfield_val(nationalId());
    auto w = exchangeWindow(false);
    w->e_val()->setText(nationalId().asString());
    w->ui->pager->setCurrentWidget(w->ui->page_estelam);
    w->est_shenasemeliClick();
    w.release()->show();
}

void Tfm_token::dxBarButton2Click()
{
    patern->checkfield_val(nationalId());
    if (fm_token_links.est_shenase_meli)
        fm_token_links.est_shenase_meli(nationalId().asString(), QString());
}

void Tfm_token::dxBarButton3Click()
{
    patern->open_url(dm->say_val(1, u"dash"_s));
}

void Tfm_token::dxBarButton5Click()
{
    patern->open_url(dm->say_val(2, u"dash"_s));
}
