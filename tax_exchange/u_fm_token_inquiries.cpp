// Tfm_token: the inquiries of the focused company, each run in a new exchange session and
// shown in an exchange window, and the authority's portals.
#include "tax_exchange/u_fm_token.h"

#include "foundation/busy_mark.h"
#include "foundation/dataset.h"
#include "foundation/u_dm.h"
#include "foundation/upatern.h"
#include "tax_exchange/fm_token_links.h"
#include "tax_exchange/u_sys.h"


using namespace Qt::StringLiterals;

namespace {
Field nationalId()
{
    return dm->tbl_sherkat->field(u"co_sehnase_meli"_s);
}
} // namespace

std::unique_ptr<ExchangeSession> Tfm_token::exchangeSession(bool sand)
{
    auto s = std::make_unique<ExchangeSession>();
    s->configureForCompany(dm->currentCompanyId(), sand);
    return s;
}

void Tfm_token::showAnswer(std::unique_ptr<ExchangeSession> session, ExchangePage page)
{
    auto* w = new Tfm_sys(std::move(session));
    w->showPage(page);
    w->show();
}

// The exchange window is shown with its answer and stays for the user; when the inquiry
// fails before that, the notice has said why and no window opens.
void Tfm_token::fiscalInquiry(bool sand)
{
    const BusyScope scope;
    if (!scope.entered())
        return;
    // The inquiry itself uses the fiscal id, but a company is asked about only once its
    // national id is known.
    patern->checkfield_val(nationalId());
    auto s = exchangeSession(sand);
    s->inquireFiscalInformation();
    showAnswer(std::move(s), ExchangePage::Token);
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
    auto s = exchangeSession(false);
    s->inquireNationalId(nationalId().asString());
    showAnswer(std::move(s), ExchangePage::Inquiry);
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
