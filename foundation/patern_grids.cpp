// Tpatern: the services over a grid's selected rows, summaries and grid mode.
#include "foundation/upatern.h"

#include "foundation/data_grid.h"
#include "foundation/db_editors.h"
#include "foundation/patern_texts.h"
#include "foundation/rtl_reding.h"
#include "foundation/service_texts.h"
#include "foundation/u_dm.h"

#include <QWidget>

using namespace Qt::StringLiterals;
using namespace service_texts;

namespace {

// Focuses the rows of a snapshot of the selection in turn (the user may change the selection
// while the rows are walked) and hands each row's value of `af` to `run` when it is not
// empty; every row, run or skipped, is a progress step.
template <typename Run>
void walkSelection(Tpatern& p, GridTableView* g, const QString& af, Run run)
{
    const QVariantList keys = g->selectedKeys();
    const qint64 n = keys.size();
    for (qint64 i = 0; i < n; ++i) {
        if (g->focusKey(keys[i])) {
            const QString v = g->dataset()->field(af).asString();
            if (!v.isEmpty())
                run(v);
        }
        p.prog_pos(i, n, false, QString());
    }
}

} // namespace

void Tpatern::cxgrid_check_select(GridTableView* at, const QString& amsg, bool aselect_all)
{
    if (aselect_all && at->selectedCount() <= 1 && chmsg(kSelectAllAsk))
        at->selectAllRows();
    const int n = at->selectedCount();
    if (n == 0)
        raiser(kNoRowSelected);
    if (!amsg.isEmpty())
        checkermsg(amsg + patern_texts::kCR + kRowCount + QString::number(n));
}

void Tpatern::requset_grid(GridTableView* ag, const QString& af, const QString& amsg)
{
    cxgrid_check_select(ag, amsg, true);
    dm->del_requset();
    walkSelection(*this, ag, af, [this](const QString& v) {
        execsql(u"insert into tbl_pub_request (ids, user_id) values (?, ?)"_s, {v, isnull(USER_ID, u"0"_s)});
    });
}

void Tpatern::halghe_grid(GridTableView* at, const QString& af, const QString& befere, const QString& after,
                          const QString& amsg, bool arefresh, bool selector_all, const QVariantList& afterParams)
{
    cxgrid_check_select(at, amsg, selector_all);
    // The row's value goes to the server as a parameter, never into the statement text.
    walkSelection(*this, at, af,
                  [&](const QString& v) { execsql(befere + u'?' + after, QVariantList{v} + afterParams); });
    if (arefresh)
        activedataset(at->dataset(), QString());
    traybaloon(kDone, patern_texts::kAttention);
}

void Tpatern::cxset(GridTableView* table)
{
    using Kind = GridTableView::SummaryKind;
    const bool fa = rtl_reding();
    const auto caption = [fa](Kind k) -> QString {
        switch (k) {
        case Kind::Sum: return fa ? kSumFa : kSum;
        case Kind::Min: return fa ? kMinFa : kMin;
        case Kind::Max: return fa ? kMaxFa : kMax;
        case Kind::Count: return fa ? kCountFa : kCount;
        case Kind::Average: return fa ? kAvgFa : kAvg;
        case Kind::None: break;
        }
        return {};
    };
    const QList<GridTableView::Column> columns = table->columns();
    for (const auto& col : columns) {
        GridTableView::Column* c = table->column(col.field);
        if (!c->visible) {
            // A hidden column shows an empty summary, also after it is shown again.
            for (auto* s : {&c->footer, &c->group, &c->groupFooter})
                if (s->kind != Kind::None)
                    s->format = u" "_s;
            continue;
        }
        if (c->footer.kind == Kind::None)
            continue;
        const QString format = caption(c->footer.kind) + table->columnCaption(c->field) + kSummaryFormatTail;
        c->group.kind = c->groupFooter.kind = c->footer.kind;
        c->footer.format = c->group.format = c->groupFooter.format = format;
    }
    table->refreshFooter();
}

void Tpatern::setgridcol(GridTableView* atv)
{
    if (atv->gridMode())
        atv->clearSorting();
    atv->setColumnOptions(!atv->gridMode());
}

void Tpatern::cxgridmod(QWidget* af, bool aact)
{
    for (GridTableView* g : af->findChildren<GridTableView*>()) {
        cxset(g);
        g->setGridMode(aact);
        setgridcol(g);
    }
    // The lookup lists of the window's form editors follow the grids (the grids' lookup
    // columns take the mode of their grid when their list opens).
    for (DbLookupCombo* c : af->findChildren<DbLookupCombo*>())
        c->setGridMode(aact);
}
