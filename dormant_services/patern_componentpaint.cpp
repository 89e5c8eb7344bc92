// Tpatern: the form styling, the common right-to-left look and behaviour of one window.
#include "foundation/upatern.h"

#include "dormant_services/component_kind.h"
#include "dormant_services/editor_styling.h"
#include "dormant_services/form_styling.h"
#include "dormant_services/lang_row.h"
#include "dormant_services/selection_style.h"
#include "foundation/core/errors.h"
#include "foundation/core/text_rules.h"
#include "foundation/data_grid.h"
#include "foundation/grid_cell_view.h"

#include <QTimeEdit>
#include <QTimer>
#include <QTreeView>

using namespace Qt::StringLiterals;

namespace {

// The fetch count a query has until it is given another.
constexpr int kDefaultFetchRows = 25;

// Inside a grid view every part is the grid's own, not a component of the window.
bool insideGrid(const QObject* o, const QWidget* form)
{
    // Walks the parents up to, but not including, the form, so a form that is itself a grid view
    // does not count.
    for (const QObject* p = o->parent(); p && p != form; p = p->parent())
        if (qobject_cast<const GridTableView*>(p))
            return true;
    return false;
}

// The fetch settings and error handlers of a query. A fetch count outside 1 to 65535, or a
// change of it while the query is open, is refused: the rest of the steps then stay undone.
void styleQuery(Tpatern& p, Dataset& q, int afetch)
{
    // FetchAll is set before the range check. An afetch of 0 turns it on and then stops at the
    // check, because 0 is below 1, so FetchRows, required fields and the error hooks stay as they
    // were.
    q.setProperty("FetchAll", afetch == 0 ? u"true"_s : u"false"_s);
    const QVariant rows = q.property("FetchRows");
    const int current = rows.isValid() ? rows.toInt() : kDefaultFetchRows;
    // Example: an open query with no FetchRows property counts as 25, so an afetch of 25 passes
    // and an afetch of 50 returns here.
    if (afetch < 1 || afetch > 65535 || (q.active() && afetch != current))
        return;
    q.setProperty("FetchRows", afetch);
    q.setRequiredFields(false);
    p.hookErrors(q);
}

QString pickerKind(const QObject* o)
{
    // An explicit Kind property wins. QTimeEdit and QDateEdit both derive from QDateTimeEdit, so
    // the time test comes first, and a date-time editor is one that is not a date editor.
    if (const QVariant k = o->property("Kind"); k.isValid())
        return k.toString();
    if (qobject_cast<const QTimeEdit*>(o))
        return u"dtkTime"_s;
    if (qobject_cast<const QDateTimeEdit*>(o) && !qobject_cast<const QDateEdit*>(o))
        return u"dtkDateTime"_s;
    return u"dtkDate"_s;
}

} // namespace

void Tpatern::componentpaint(QWidget* frm)
{
    if (!frm)
        return;
    frm->setLayoutDirection(Qt::RightToLeft);
    StylingValues v;
    v.co = selectionColour();
    v.numberFormat = cureditformat();
    // A loader value that is not an integer throws, which stops all styling before any component
    // is touched.
    const QString loader = isnull(regread(reg_addr, u"loader"_s), u"0"_s);
    bool ok = false;
    v.afetch = loader.toInt(&ok);
    if (!ok)
        throw RuntimeError(u"'%1' is not a valid integer value"_s.arg(loader));
    // Without a lookup setting, v.loockup_open keeps its StylingValues default.
    if (!regread(reg_addr, u"lookup"_s).isEmpty()) {
        const QString lookup = regread(reg_addr, u"lookup"_s);
        v.loockup_open = text::toSwitch(lookup, &ok);
        if (!ok)
            throw RuntimeError(u"'%1' is not a valid boolean value"_s.arg(lookup));
    }
    const bool dateshamsi = lang_row::dateshamsi(*this);
    // The setting is read on each call, and only when a grid or a lookup combo box needs it.
    const auto searchLookup = [this] { return regread(reg_addr, u"search_lookup"_s); };
    form_styling::StyleFilter* filter = form_styling::StyleFilter::of(this, frm);

    const QList<component_kind::Component> components = component_kind::componentsOf(frm);
    for (const component_kind::Component& c : components) {
        QObject* o = c.object;
        // Skipped: components with a field index of zero or more, and the inner parts of a grid
        // view.
        if (!o || c.field >= 0 || insideGrid(o, frm))
            continue;
        if (auto* view = qobject_cast<GridTableView*>(o))
            editor_styling::styleGridColumns(view, v, searchLookup);
        else if (auto* tree = qobject_cast<QTreeView*>(o); tree && c.kind == u"TcxDBTreeList"_s)
            editor_styling::styleTreeColumns(tree, v);

        StyleSettings s;
        auto* w = qobject_cast<QWidget*>(o);
        // Shell combo boxes are kept out of this branch. The last branch styles them with a
        // default picker context, whatever controlSettings returns.
        if (w && c.kind != u"TcxShellComboBox"_s &&
            form_styling::controlSettings(c.kind, v, {pickerKind(o), dateshamsi}, &s)) {
            if (c.kind.contains(u"LookupComboBox"_s))
                editor_styling::searchSwitch(searchLookup(), s);
            form_styling::apply(w, s, filter);
            // A widget styled here skips the query, grid, tree and timer branches below.
            continue;
        }
        if (auto* q = qobject_cast<Dataset*>(o); q && c.kind == u"TUniQuery"_s) {
            // Whatever goes wrong here stays here: the walk goes on with the next component.
            try {
                styleQuery(*this, *q, v.afetch);
            } catch (...) {
            }
        } else if (auto* view = qobject_cast<GridTableView*>(o)) {
            cxset(view);
            serarchertype(view);
            // Set to false first and to true only when enter_as_tab is on, so the view never keeps
            // an earlier value.
            view->cells()->setGoToNextCellOnEnter(false);
            if (reg_check_read(u"enter_as_tab"_s))
                view->cells()->setGoToNextCellOnEnter(true);
        } else if (auto* tree = qobject_cast<QTreeView*>(o); tree && c.kind == u"TcxDBTreeList"_s) {
            tree->setProperty("GoToNextCellOnEnter", false);
            if (reg_check_read(u"enter_as_tab"_s))
                tree->setProperty("GoToNextCellOnEnter", true);
            tree->installEventFilter(filter);
        } else if (auto* timer = qobject_cast<QTimer*>(o)) {
            // Only timers whose tag is 0 take the common interval.
            if (component_kind::tagOf(o) == 0)
                timer->setInterval(timer_val());
        } else if (w && c.kind == u"TcxShellComboBox"_s) {
            form_styling::controlSettings(c.kind, v, {}, &s);
            form_styling::apply(w, s, filter);
        }
    }
}
