#pragma once
// What the companies-and-keys window calls of the main window. The main window fills these
// in when it is created; a link left empty is a command that window does not offer.
#include <QString>
#include <functional>

struct FmTokenLinks {
    // The invoice list refresh (the main window's b_refresh).
    std::function<void()> refreshList;
    // The main window's national-id inquiry of `shenase` for the invoice `header_id` (empty: none).
    std::function<void(const QString& shenase, const QString& header_id)> est_shenase_meli;
};

extern FmTokenLinks fm_token_links;
