/*
 * A dialog that edits a report's template in place. A tree lists the page, its queries, its bands
 * and their objects, and a two-column table shows the selected item's properties as text. Editing
 * a value cell parses the text into the template through the set*Prop helpers; the tree is then
 * rebuilt and the edited item selected again by name. Toolbar commands add bands, objects and
 * queries under unique names, delete the selected item, and save to the report's file or to one
 * the user picks. Handlers run inside guard.
 */
#include "dormant_services/report/report_designer.h"

#include "dormant_services/report/report_design_kinds.h"
#include "dormant_services/report/report_services.h"
#include "foundation/core/errors.h"
#include "foundation/guard.h"
#include "foundation/upatern.h"

#include <QHBoxLayout>

#include <QHeaderView>
#include <QMenu>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace report;

namespace {

// What a tree item stands for: the page (band -1), a band (object -1), an object, or a query
// (band kQuery, object its index).
constexpr int kQuery = -2;
// Tree items store the band index in UserRole, the object index in UserRole+1 and the item's name
// in UserRole+2 for reselection.
struct Selection {
    int band = -1;
    int object = -1;
};

Selection selectionOf(const QTreeWidgetItem* item)
{
    // No current item reads as the page, since both indexes default to -1.
    if (!item)
        return {};
    return {item->data(0, Qt::UserRole).toInt(), item->data(0, Qt::UserRole + 1).toInt()};
}

double toNumber(const QString& key, const QString& v)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok)
        throw RuntimeError(u"%1: \"%2\" is no number"_s.arg(key, v));
    return d;
}

// Only "true" in any case, or "1", gives true; anything else, such as "yes", gives false.
bool toFlag(const QString& v) { return v.compare(u"true"_s, Qt::CaseInsensitive) == 0 || v == u"1"_s; }

QString flagText(bool b) { return b ? u"true"_s : u"false"_s; }

const QStringList kHAligns{u"left"_s, u"center"_s, u"right"_s};
const QStringList kVAligns{u"top"_s, u"center"_s, u"bottom"_s};
const QStringList kDirs{u"auto"_s, u"ltr"_s, u"rtl"_s};

int choiceOf(const QString& key, const QStringList& options, const QString& v)
{
    // The options are lower-case, so the value is lowered first: "Right" picks index 2. The index
    // is cast to the enum, so each list's order has to follow its enum.
    const qsizetype i = options.indexOf(v.toLower());
    if (i < 0)
        throw RuntimeError(u"%1: \"%2\" is not one of %3"_s.arg(key, v, options.join(u", "_s)));
    return int(i);
}

using Props = std::vector<std::pair<QString, QString>>;

Props pageProps(const PageSetup& p)
{
    return {{u"width"_s, QString::number(p.widthMm)}, {u"height"_s, QString::number(p.heightMm)}, {u"left"_s, QString::number(p.leftMm)}, {u"top"_s, QString::number(p.topMm)}, {u"right"_s, QString::number(p.rightMm)}, {u"bottom"_s, QString::number(p.bottomMm)}, {u"landscape"_s, flagText(p.landscape)}};
}

void setPageProp(PageSetup& p, const QString& k, const QString& v)
{
    // Works on a copy, so a value that leaves no room inside the margins is rejected without
    // changing the page.
    PageSetup n = p;
    if (k == u"landscape"_s)
        n.landscape = toFlag(v);
    else {
        const double d = toNumber(k, v);
        // Any key not matched before lands on the bottom margin.
        double* target = k == u"width"_s ? &n.widthMm : k == u"height"_s ? &n.heightMm
                                                    : k == u"left"_s     ? &n.leftMm
                                                    : k == u"top"_s      ? &n.topMm
                                                    : k == u"right"_s    ? &n.rightMm
                                                                         : &n.bottomMm;
        *target = d;
    }
    if (n.widthMm <= 0 || n.heightMm <= 0 || n.contentWidthPx() <= 0 || n.contentHeightPx() <= 0)
        throw RuntimeError(u"The page leaves no room inside its margins"_s);
    p = n;
}

Props bandProps(const ReportBand& b)
{
    return {{u"name"_s, b.name}, {u"kind"_s, bandKindName(b.kind)}, {u"height"_s, QString::number(b.height)}, {u"dataset"_s, b.dataset}, {u"rows"_s, QString::number(b.rowCount)}, {u"condition"_s, b.condition}, {u"filter"_s, b.filter}};
}

void setBandProp(ReportBand& b, const QString& k, const QString& v)
{
    if (k == u"name"_s)
        b.name = v;
    else if (k == u"kind"_s) {
        if (!bandKindFromName(v, &b.kind))
            throw RuntimeError(u"kind: \"%1\" is no band kind"_s.arg(v));
    } else if (k == u"height"_s) {
        const double h = toNumber(k, v);
        // Zero and negative heights are refused; other numbers are kept as given.
        if (h <= 0)
            throw RuntimeError(u"height: a band must have a height"_s);
        b.height = h;
    } else if (k == u"dataset"_s)
        b.dataset = v;
    else if (k == u"rows"_s)
        b.rowCount = int(toNumber(k, v));
    else if (k == u"condition"_s)
        b.condition = v;
    else if (k == u"filter"_s)
        b.filter = v;
}

Props objectProps(const ReportObject& o)
{
    // The properties every object has come first, then the kind's own settings in settingsOf
    // order.
    Props out{{u"name"_s, o.name}, {u"kind"_s, objectKindName(o.kind)}, {u"left"_s, QString::number(o.rect.left())}, {u"top"_s, QString::number(o.rect.top())}, {u"width"_s, QString::number(o.rect.width())}, {u"height"_s, QString::number(o.rect.height())}, {u"text"_s, o.text}, {u"font"_s, o.font.family}, {u"size"_s, QString::number(o.font.size)}, {u"bold"_s, flagText(o.font.bold)}, {u"halign"_s, kHAligns[int(o.halign)]}, {u"valign"_s, kVAligns[int(o.valign)]}, {u"dir"_s, kDirs[int(o.dir)]}, {u"rotation"_s, QString::number(o.rotation)}, {u"frame"_s, flagText(o.frame)}, {u"color"_s, o.color.name()}};
    for (const QString& k : report_design::settingsOf(o.kind))
        out.push_back({k, o.prop(k)});
    return out;
}

void setObjectProp(ReportObject& o, const QString& k, const QString& v)
{
    if (k == u"name"_s)
        o.name = v;
    else if (k == u"kind"_s) {
        if (!objectKindFromName(v, &o.kind))
            throw RuntimeError(u"kind: \"%1\" is no object kind"_s.arg(v));
    } else if (k == u"left"_s)
        o.rect.moveLeft(toNumber(k, v));
    else if (k == u"top"_s)
        o.rect.moveTop(toNumber(k, v));
    else if (k == u"width"_s)
        o.rect.setWidth(toNumber(k, v));
    else if (k == u"height"_s)
        o.rect.setHeight(toNumber(k, v));
    else if (k == u"text"_s)
        o.text = v;
    else if (k == u"font"_s)
        o.font.family = v;
    else if (k == u"size"_s)
        o.font.size = toNumber(k, v);
    else if (k == u"bold"_s)
        o.font.bold = toFlag(v);
    else if (k == u"halign"_s)
        o.halign = HAlign(choiceOf(k, kHAligns, v));
    else if (k == u"valign"_s)
        o.valign = VAlign(choiceOf(k, kVAligns, v));
    else if (k == u"dir"_s)
        o.dir = TextDir(choiceOf(k, kDirs, v));
    else if (k == u"rotation"_s)
        o.rotation = int(toNumber(k, v));
    else if (k == u"frame"_s)
        o.frame = toFlag(v);
    else if (k == u"color"_s) {
        const QColor c(v);
        if (!c.isValid())
            throw RuntimeError(u"color: \"%1\" is no colour"_s.arg(v));
        o.color = c;
    } else if (report_design::settingsOf(o.kind).contains(k)) {
        report_design::checkSetting(o.kind, k, v);
        // An empty value removes the key from props instead of storing an empty string.
        if (v.isEmpty())
            o.props.remove(k);
        else
            o.props.insert(k, v);
    }
}

} // namespace

ReportDesigner::ReportDesigner(Tpatern& p, ReportServices& s, Report& r, QWidget* parent)
    : QDialog(parent), p_(p), s_(s), r_(r), tree_(new QTreeWidget(this)), props_(new QTableWidget(0, 2, this))
{
    setObjectName(u"report_designer"_s);
    setWindowTitle(s.res(u"dsTitle"_s, u"طراحی گزارش"_s));
    setLayoutDirection(s.tarahi.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    resize(900, 600);
    auto* bar = new QToolBar(this);
    auto* bands = new QMenu(this);
    // Adds one menu entry for each band kind from 0 through kLastBandKind, named "add_" plus the
    // kind's name.
    for (int k = 0; k <= kLastBandKind; ++k) {
        QAction* a = bands->addAction(bandKindName(BandKind(k)));
        a->setObjectName(u"add_"_s + bandKindName(BandKind(k)));
        connect(a, &QAction::triggered, this, [this, k] { guard([&] { addBandClick(k); }); });
    }
    auto* addBand = new QToolButton(this);
    addBand->setObjectName(u"b_add_band"_s);
    addBand->setText(s.res(u"dsBand"_s, u"نوار"_s));
    addBand->setMenu(bands);
    addBand->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(addBand);
    // Captures the toolbar by reference, which is only valid while the constructor runs, and that
    // is the only place it is called.
    const auto command = [&](const QString& name, const QString& text, void (ReportDesigner::*h)()) {
        QAction* a = bar->addAction(text);
        a->setObjectName(name);
        onSignal(a, &QAction::triggered, this, h);
    };
    command(u"b_add_memo"_s, s.res(u"dsMemo"_s, u"متن"_s), &ReportDesigner::addMemoClick);
    auto* objects = new QMenu(this);
    for (int k = 0; k <= kLastObjectKind; ++k) {
        QAction* a = objects->addAction(objectKindName(ObjectKind(k)));
        a->setObjectName(u"add_"_s + objectKindName(ObjectKind(k)));
        connect(a, &QAction::triggered, this, [this, k] { guard([&] { addObjectClick(k); }); });
    }
    auto* addObject = new QToolButton(this);
    addObject->setObjectName(u"b_add_object"_s);
    addObject->setText(s.res(u"dsObject"_s, u"شیء"_s));
    addObject->setMenu(objects);
    addObject->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(addObject);
    command(u"b_add_query"_s, s.res(u"dsQuery"_s, u"پرس و جو"_s), &ReportDesigner::addQueryClick);
    command(u"b_delete"_s, s.res(u"dsDelete"_s, u"حذف"_s), &ReportDesigner::deleteClick);
    command(u"b_save"_s, s.res(u"dsSave"_s, u"ذخیره"_s), &ReportDesigner::saveClick);
    tree_->setObjectName(u"tree"_s);
    tree_->setHeaderLabel(s.res(u"dsStructure"_s, u"ساختار"_s));
    props_->setObjectName(u"properties"_s);
    props_->setHorizontalHeaderLabels({s.res(u"dsProperty"_s, u"ویژگی"_s), s.res(u"dsValue"_s, u"مقدار"_s)});
    props_->horizontalHeader()->setStretchLastSection(true);
    props_->verticalHeader()->hide();
    auto* middle = new QHBoxLayout;
    middle->addWidget(tree_, 1);
    middle->addWidget(props_, 1);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(bar);
    lay->addLayout(middle, 1);
    // Selecting another item refills the table from the template.
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { showProperties(); });
    connect(props_, &QTableWidget::cellChanged, this, [this](int row, int col) { guard([&] { cellEdited(row, col); }); });
    // Builds the tree and selects the page.
    rebuild(QString());
}

void ReportDesigner::rebuild(const QString& selectName)
{
    tree_->clear();
    auto* page = new QTreeWidgetItem(tree_, {s_.res(u"dsPage"_s, u"صفحه"_s)});
    // The page item stores -1 for both indexes, which selectionOf reads as the page.
    page->setData(0, Qt::UserRole, -1);
    page->setData(0, Qt::UserRole + 1, -1);
    for (std::size_t q = 0; q < r_.tmpl.queries.size(); ++q) {
        auto* qi = new QTreeWidgetItem(page, {r_.tmpl.queries[q].name + u" (SQL)"_s});
        qi->setData(0, Qt::UserRole, kQuery);
        qi->setData(0, Qt::UserRole + 1, int(q));
        qi->setData(0, Qt::UserRole + 2, r_.tmpl.queries[q].name);
    }
    for (std::size_t b = 0; b < r_.tmpl.bands.size(); ++b) {
        const ReportBand& band = r_.tmpl.bands[b];
        auto* bi = new QTreeWidgetItem(page, {band.name + u" ("_s + bandKindName(band.kind) + u')'});
        bi->setData(0, Qt::UserRole, int(b));
        bi->setData(0, Qt::UserRole + 1, -1);
        bi->setData(0, Qt::UserRole + 2, band.name);
        for (std::size_t o = 0; o < band.objects.size(); ++o) {
            auto* oi = new QTreeWidgetItem(bi, {band.objects[o].name});
            oi->setData(0, Qt::UserRole, int(b));
            oi->setData(0, Qt::UserRole + 1, int(o));
            oi->setData(0, Qt::UserRole + 2, band.objects[o].name);
        }
    }
    tree_->expandAll();
    // Rebuilding after every change keeps each item's stored indexes in step with the vectors
    // after inserts and erases.
    select(selectName);
}

void ReportDesigner::select(const QString& name)
{
    // Falls back to the page when the name is empty or not found. The first match by stored name,
    // ignoring case, wins, and queries come before bands in the tree.
    QTreeWidgetItem* found = tree_->topLevelItem(0);
    if (!name.isEmpty())
        for (QTreeWidgetItemIterator it(tree_); *it; ++it)
            if ((*it)->data(0, Qt::UserRole + 2).toString().compare(name, Qt::CaseInsensitive) == 0) {
                found = *it;
                break;
            }
    tree_->setCurrentItem(found);
    showProperties();
}

void ReportDesigner::showProperties()
{
    const Selection sel = selectionOf(tree_->currentItem());
    // Queries show their name and SQL; a negative band other than kQuery is the page.
    const Props props = sel.band == kQuery ? Props{{u"name"_s, r_.tmpl.queries[std::size_t(sel.object)].name}, {u"sql"_s, r_.tmpl.queries[std::size_t(sel.object)].sql}}
                        : sel.band < 0     ? pageProps(r_.tmpl.page)
                        : sel.object < 0   ? bandProps(r_.tmpl.bands[std::size_t(sel.band)])
                                           : objectProps(r_.tmpl.bands[std::size_t(sel.band)].objects[std::size_t(sel.object)]);
    // While filling_ is set, cellEdited ignores the cellChanged signals that setItem raises here.
    filling_ = true;
    props_->setRowCount(int(props.size()));
    for (std::size_t i = 0; i < props.size(); ++i) {
        auto* key = new QTableWidgetItem(props[i].first);
        // Only the value column can be edited.
        key->setFlags(key->flags() & ~Qt::ItemIsEditable);
        props_->setItem(int(i), 0, key);
        props_->setItem(int(i), 1, new QTableWidgetItem(props[i].second));
    }
    filling_ = false;
}

void ReportDesigner::setProperty(const QString& key, const QString& value)
{
    const Selection sel = selectionOf(tree_->currentItem());
    QString keep;
    if (sel.band == kQuery) {
        TemplateQuery& q = r_.tmpl.queries[std::size_t(sel.object)];
        (key == u"name"_s ? q.name : q.sql) = value;
        // keep holds the name after the edit, so a renamed item is still found. The page keeps an
        // empty name, and rebuild selects the page item.
        keep = q.name;
    } else if (sel.band < 0) {
        setPageProp(r_.tmpl.page, key, value);
    } else if (sel.object < 0) {
        ReportBand& b = r_.tmpl.bands[std::size_t(sel.band)];
        setBandProp(b, key, value);
        keep = b.name;
    } else {
        ReportObject& o = r_.tmpl.bands[std::size_t(sel.band)].objects[std::size_t(sel.object)];
        setObjectProp(o, key, value);
        keep = o.name;
    }
    // rebuild also refills the table, so the value shows as the template now holds it, e.g.
    // "10.50" as 10.5.
    rebuild(keep);
}

void ReportDesigner::cellEdited(int row, int column)
{
    // Ignores refills and edits to the key column.
    if (filling_ || column != 1)
        return;
    const QString key = props_->item(row, 0)->text();
    const QString value = props_->item(row, 1)->text();
    // The set*Prop helpers throw before they assign anything, so the template is unchanged when
    // the catch refills the table; the exception then passes on to the calling guard.
    try {
        setProperty(key, value);
    } catch (...) {
        showProperties(); // the old value comes back
        throw;
    }
}

void ReportDesigner::addBandClick(int kind)
{
    ReportBand b;
    b.kind = BandKind(kind);
    // A new band is 10 mm tall, converted to pixels.
    b.height = mmToPx(10);
    // Tries the kind's name followed by 1, then 2 and so on, until the template has no band of
    // that name.
    for (int n = 1; b.name.isEmpty() || r_.tmpl.band(b.name); ++n)
        b.name = bandKindName(b.kind) + QString::number(n);
    r_.tmpl.bands.push_back(b);
    rebuild(b.name);
}

void ReportDesigner::addMemoClick()
{
    addObjectClick(int(ObjectKind::Memo));
}

void ReportDesigner::addObjectClick(int kind)
{
    const Selection sel = selectionOf(tree_->currentItem());
    // Objects need a band. A selected query has band kQuery, which is also negative, so it gets
    // the same message.
    if (sel.band < 0)
        throw RuntimeError(s_.res(u"dsChooseBand"_s, u"ابتدا یک نوار را انتخاب کنید"_s));
    ReportObject o;
    o.kind = ObjectKind(kind);
    // New objects take the designer's configured font.
    o.font = s_.tarahi.font;
    o.rect = report_design::defaultRect(o.kind);
    o.props = report_design::defaultSettings(o.kind);
    // Counts up from 1 until the template finds no object of that name.
    for (int n = 1; o.name.isEmpty() || r_.tmpl.object(o.name); ++n)
        o.name = objectKindName(o.kind) + QString::number(n);
    r_.tmpl.bands[std::size_t(sel.band)].objects.push_back(o);
    rebuild(o.name);
}

void ReportDesigner::addQueryClick()
{
    TemplateQuery q;
    // Query names are compared ignoring case, so an existing "query1" also blocks "Query1".
    for (int n = 1; q.name.isEmpty() || std::any_of(r_.tmpl.queries.begin(), r_.tmpl.queries.end(), [&](const TemplateQuery& x) {
                        return x.name.compare(q.name, Qt::CaseInsensitive) == 0;
                    });
         ++n)
        q.name = u"Query"_s + QString::number(n);
    // A new query starts with a one-column placeholder select.
    q.sql = u"select 1 as a"_s;
    r_.tmpl.queries.push_back(q);
    rebuild(q.name);
}

void ReportDesigner::deleteClick()
{
    const Selection sel = selectionOf(tree_->currentItem());
    // After a query is erased, its negative band value falls into the page branch below, which
    // only rebuilds.
    if (sel.band == kQuery)
        r_.tmpl.queries.erase(r_.tmpl.queries.begin() + sel.object);
    // The page itself is never deleted.
    if (sel.band < 0) {
        rebuild(QString());
        return;
    }
    auto& bands = r_.tmpl.bands;
    // Erasing a band also erases its objects.
    if (sel.object < 0)
        bands.erase(bands.begin() + sel.band);
    else
        bands[std::size_t(sel.band)].objects.erase(bands[std::size_t(sel.band)].objects.begin() + sel.object);
    rebuild(QString());
}

void ReportDesigner::saveClick()
{
    QString file = r_.fileName;
    // A report with no file name asks for one, filtered by the configured extension; an empty
    // answer means the pick was cancelled.
    if (file.isEmpty())
        file = p_.sd_file(u"*."_s + s_.tarahi.extension);
    if (file.isEmpty())
        return; // a cancelled pick writes nothing
    // saveToFile also records the file name, so later saves write there without asking.
    r_.saveToFile(file);
}
