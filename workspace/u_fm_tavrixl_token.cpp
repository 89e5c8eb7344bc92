// Tfm_main: the companies-and-keys window, and what that window calls back here.
#include "workspace/u_fm_tavrixl.h"

#include "tax_exchange/fm_token_links.h"
#include "tax_exchange/u_fm_token.h"

void Tfm_main::b_sher_tokClick()
{
    (new Tfm_token)->show();
}

void Tfm_main::cxButton6Click()
{
    b_sher_tokClick();
}

void Tfm_main::linkTokenWindow()
{
    // Both callbacks capture this. unlinkTokenWindow must clear them before this window goes away,
    // or they would reach a freed window.
    fm_token_links.refreshList = [this] { b_refreshClick(); };
    fm_token_links.est_shenase_meli = [this](const QString& shenase, const QString& header_id) {
        est_shenase_meli(shenase, header_id);
    };
}

void Tfm_main::unlinkTokenWindow()
{
    fm_token_links = {};
}
