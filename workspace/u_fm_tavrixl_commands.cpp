// Tfm_main: the commands that open other windows and pages, the web links, the exit and the
// reset of the saved layouts.
#include "workspace/u_fm_tavrixl.h"

#include "foundation/patern_texts.h"
#include "foundation/u_dm.h"
#include "foundation/upatern.h"
#include "ui_u_fm_tavrixl.h"
#include "workspace/u_tree.h"

#include <QTreeView>

using namespace Qt::StringLiterals;

namespace {

using patern_texts::kAttention;
const QString kNationalIdHint = u"برای شخص حقیقی کد ملی یا 14 رقم و برای حقوقی 11 رقم است"_s;

QString under(const QString& base, const QString& path)
{
    if (base.isEmpty())
        return {};
    return base.endsWith(u'/') ? QString(base + path) : QString(base + u'/' + path);
}

} // namespace

void Tfm_main::dxBarButton14Click()
{
    Field tree = dm->tbl_page_header->field(u"tree_id"_s);
    patern->checkfield_val(tree);
    auto* w = new Tfm_tree(this);
    // The list too shows only this tree's invoices until its next query.
    patern->activedataset(dm->tbl_page_header, u" SELECT * FROM tbl_page_header WHERE tree_id=?"_s, false,
                          {tree.asLargeInt()});
    w->show();
    w->tr()->expandAll();
}

void Tfm_main::b_tamasClick()
{
    ui->page_main->setCurrentWidget(ui->p_lock);
}

void Tfm_main::dxBarButton1Click()
{
    patern->traybaloon(kNationalIdHint, kAttention);
    patern->open_url(under(patern->settings.nationalIdInquiry, u"action/do/InquiryNationalID"_s));
}

void Tfm_main::cxButton3Click()
{
    patern->open_url(patern->settings.makerSite);
}

void Tfm_main::cxButton10Click()
{
    patern->open_url(patern->settings.makerContact);
}

void Tfm_main::cxButton11Click()
{
    patern->open_url(patern->settings.makerSqlServer);
}

void Tfm_main::cxButton12Click()
{
    patern->open_url(patern->settings.makerFiles);
}

void Tfm_main::cxButton9Click()
{
    patern->open_url(patern->settings.makerRemote);
}

void Tfm_main::b_exitClick()
{
    try {
        exitProcess();
    } catch (...) {
        // The exit ignores any failure on its way.
    }
}

void Tfm_main::dxBarButton9Click()
{
    // Closing saves the list's layout like any close; the files are deleted right after, so
    // the next start shows the designed layouts. The program ends with the closed window; a
    // window that stays open (its edits could not be saved) keeps the layouts too.
    if (!close())
        return;
    const std::pair<const char16_t*, const char16_t*> parts[] = {
        {u"fm_main", u"filter"},
        {u"fm_main", u"grid"},
        {u"fm_riz", u"grid"},
        {u"fm_token", u"grid"},
        {u"fm_tree", u"tree"},
    };
    for (const auto& [form, part] : parts) {
        const QString name = QString::fromUtf16(form);
        patern->iniact(name, name, nullptr, u"del"_s, QString::fromUtf16(part));
    }
}
