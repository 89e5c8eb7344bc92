// Tfm_main: the main and queue toolbars with their submenus, the invoice list's navigator, and
// the wiring of every command of the window to its handler. Commands of windows not built yet
// stay present and disabled.
#include "workspace/u_fm_tavrixl.h"

#include "foundation/data_grid.h"
#include "foundation/db_navigator.h"
#include "foundation/grid_cell_view.h"
#include "foundation/guard.h"
#include "ui_u_fm_tavrixl.h"
#include "workspace/toolbar_menu.h"

#include <QCheckBox>
#include <QMenu>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// Under the list: moving through the invoices as listed, saving or cancelling an edit made in
// the list, and the filter; rows are neither inserted nor deleted here.
void addListNavigator(Ui::Tfm_main& f)
{
    using B = DbNavigator::Button;
    // Parented to the grid and added to its layout below the list.
    auto* nav = new DbNavigator(f.grid);
    nav->setObjectName(u"table_navigator"_s);
    // There are no insert or delete buttons, so rows cannot be added or removed from the list
    // here.
    nav->setButtons({B::First, B::Prior, B::Next, B::Last, B::Post, B::Cancel, B::Filter});
    nav->setInfoPattern(u"[RecordCount]<=[RecordIndex]"_s);
    nav->setGrid(f.table);
    f.grid_layout->addWidget(nav);
}

} // namespace

// The submenus are built first because their menu actions are entries of the main toolbar.
// Clearing both toolbars first means rebuilding does not duplicate their entries.
void Tfm_main::buildToolbars()
{
    Ui::Tfm_main& f = *ui;
    // A null entry begins a new group.
    m_amaliat = submenu(this, u"m_amaliat"_s, u"عملیات"_s,
                        {f.b_checker, f.dxBarButton5, f.dxBarButton6, nullptr, f.dxBarButton10, f.dxBarButton16,
                         f.dxBarButton13, f.dxBarButton12, f.dxBarButton11, nullptr, f.dxBarButton3, f.dxBarButton4,
                         f.b_g_excell});
    m_parvande = submenu(this, u"m_parvande"_s, u"پرونده"_s,
                         {f.b_est_shenase_token, f.b_est_shenase_sorat, nullptr, f.dxBarButton1, f.b_set_taraf_name});
    m_system = submenu(this, u"m_system"_s, u"سیستم"_s,
                       {f.b_other_db, f.b_set_temp_win, f.b_sql_ui, f.dxBarButton9, f.dxBarButton7, f.b_exit});

    // Each null entry becomes a separator in the loop below, splitting the toolbar into groups.
    const QList<QAction*> mainItems{f.b_srv_notice,
                                    f.dxBarButton15,
                                    f.b_tamas,
                                    f.dxBarButton2,
                                    nullptr,
                                    m_amaliat->menuAction(),
                                    f.c_payams_api,
                                    f.b_payams,
                                    nullptr,
                                    f.b_ester,
                                    f.b_ersal,
                                    f.c_payams_pro,
                                    f.b_debugger,
                                    nullptr,
                                    f.c_tree,
                                    f.dxBarButton14,
                                    m_parvande->menuAction(),
                                    f.c_riz,
                                    f.b_riz,
                                    f.b_sorat,
                                    nullptr,
                                    f.b_sher_tok,
                                    f.b_refresh,
                                    m_system->menuAction()};
    f.menu_main->clear();
    for (QAction* a : mainItems) {
        if (a)
            f.menu_main->addAction(a);
        else
            f.menu_main->addSeparator();
    }
    // widgetForAction finds a tool button only for an action already added to the toolbar, so this
    // loop must follow the one above. InstantPopup opens the submenu on a single click instead of
    // only through its arrow.
    for (QMenu* m : {m_amaliat, m_parvande, m_system})
        if (auto* b = qobject_cast<QToolButton*>(f.menu_main->widgetForAction(m->menuAction())))
            b->setPopupMode(QToolButton::InstantPopup);

    f.toll_saf->clear();
    // The queue toolbar holds the re-send (statuses 3, 4, 6), send (0, 2) and inquiry (3, 4, 5, 6)
    // queues, in that order.
    for (QAction* a : {f.dxBarButton21, f.dxBarButton8, f.dxBarButton19})
        f.toll_saf->addAction(a);

    addListNavigator(f);
}

void Tfm_main::connectCommands()
{
    Ui::Tfm_main& f = *ui;
    onSignal(f.blogin, &QPushButton::clicked, this, &Tfm_main::bloginClick);

    // Pairs each action with its handler; the loop below connects every triggered signal, so a new
    // command needs only a new row here.
    const std::pair<QAction*, void (Tfm_main::*)()> actions[] = {
        {f.b_refresh, &Tfm_main::b_refreshClick},
        {f.b_other_db, &Tfm_main::b_other_dbClick},
        {f.dxBarButton14, &Tfm_main::dxBarButton14Click},
        {f.b_tamas, &Tfm_main::b_tamasClick},
        {f.dxBarButton1, &Tfm_main::dxBarButton1Click},
        {f.b_exit, &Tfm_main::b_exitClick},
        {f.dxBarButton9, &Tfm_main::dxBarButton9Click},
        {f.dxBarButton10, &Tfm_main::dxBarButton10Click},
        {f.dxBarButton16, &Tfm_main::dxBarButton16Click},
        {f.dxBarButton13, &Tfm_main::dxBarButton13Click},
        {f.dxBarButton12, &Tfm_main::dxBarButton12Click},
        {f.dxBarButton11, &Tfm_main::dxBarButton11Click},
        {f.b_checker, &Tfm_main::b_checkerClick},
        {f.b_debugger, &Tfm_main::b_debuggerClick},
        {f.b_riz, &Tfm_main::b_rizClick},
        {f.b_sorat, &Tfm_main::b_soratClick},
        {f.dxBarButton5, &Tfm_main::dxBarButton5Click},
        {f.dxBarButton6, &Tfm_main::dxBarButton6Click},
        {f.b_ersal, &Tfm_main::b_ersalClick},
        {f.b_ester, &Tfm_main::b_esterClick},
        {f.b_payams, &Tfm_main::b_payamsClick},
        {f.dxBarButton15, &Tfm_main::dxBarButton15Click},
        {f.dxBarButton8, &Tfm_main::dxBarButton8Click},
        {f.dxBarButton21, &Tfm_main::dxBarButton21Click},
        {f.dxBarButton19, &Tfm_main::dxBarButton19Click},
        {f.b_est_shenase_token, &Tfm_main::b_est_shenase_tokenClick},
        {f.b_est_shenase_sorat, &Tfm_main::b_est_shenase_soratClick},
        {f.b_set_taraf_name, &Tfm_main::b_set_taraf_nameClick},
        {f.b_sher_tok, &Tfm_main::b_sher_tokClick},
        {f.dxBarButton2, &Tfm_main::dxBarButton2Click},
        {f.b_srv_notice, &Tfm_main::b_srv_noticeClick},
        {f.dxBarButton3, &Tfm_main::dxBarButton3Click},
        {f.dxBarButton4, &Tfm_main::dxBarButton4Click},
        {f.b_g_excell, &Tfm_main::b_g_excellClick},
    };
    for (const auto& [action, handler] : actions)
        onSignal(action, &QAction::triggered, this, handler);

    // The same scheme for push buttons; cxButton3 and cxButton4 both run cxButton3Click.
    const std::pair<QPushButton*, void (Tfm_main::*)()> buttons[] = {
        {f.cxButton5, &Tfm_main::cxButton5Click},
        {f.cxButton3, &Tfm_main::cxButton3Click},
        {f.cxButton4, &Tfm_main::cxButton3Click},
        {f.cxButton10, &Tfm_main::cxButton10Click},
        {f.cxButton11, &Tfm_main::cxButton11Click},
        {f.cxButton12, &Tfm_main::cxButton12Click},
        {f.cxButton9, &Tfm_main::cxButton9Click},
        {f.cxButton7, &Tfm_main::cxButton7Click},
        {f.cxButton6, &Tfm_main::cxButton6Click},
        {f.b_ato_send, &Tfm_main::b_ato_sendClick},
        {f.b_load_payam, &Tfm_main::b_load_payamClick},
        {f.cxButton13, &Tfm_main::cxButton13Click},
        {f.b_www_ver, &Tfm_main::b_www_verClick},
        {f.b_inf_ver, &Tfm_main::b_inf_verClick},
        {f.b_db_ver, &Tfm_main::b_db_verClick},
        {f.b_db_up, &Tfm_main::b_db_upClick},
    };
    for (const auto& [button, handler] : buttons)
        onSignal(button, &QPushButton::clicked, this, handler);

    // The double-click comes from the grid's cell view, not from the grid widget, and opens the
    // header editor.
    onSignal(f.table->cells(), &QAbstractItemView::doubleClicked, this, &Tfm_main::tableDblClick);

    // Toggling the box re-reads the period and stops or restarts the engine timer.
    onSignal(f.ch_atomated, &QCheckBox::toggled, this, &Tfm_main::ch_atomatedPropertiesChange);
    // Each change of minutes is stored at once, but the engine takes the new period only at the
    // next toggle of the box.
    onSignal(f.e_min, &QSpinBox::valueChanged, this, &Tfm_main::cxSpinEdit1PropertiesChange);
    // Each timeout runs one engine pass through b_ato_sendClick, which stops the timer for the
    // length of the pass.
    onSignal(ato_timer, &QTimer::timeout, this, &Tfm_main::ato_timerTimer);
}
