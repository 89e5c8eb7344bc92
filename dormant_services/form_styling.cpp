/*
 * Turns a classic control kind into named settings, puts them onto Qt widgets, and reacts to the
 * events those settings call for. controlSettings fills a settings map through the chainable Rule
 * builder. apply then stores every setting as a dynamic property of the widget, maps the ones it
 * can onto the widget's own API, and installs a StyleFilter where keys, enter and exit handlers,
 * drop-downs or anchoring need events. The filter reads those same properties back when events
 * arrive, so apply must run before the events it serves. A form reuses the one StyleFilter that
 * StyleFilter::of finds or creates as its direct child.
 */
#include "dormant_services/form_styling.h"

#include "foundation/editor_keys.h"
#include "foundation/grid_lookup_box.h"
#include "foundation/upatern.h"

#include <QAbstractSpinBox>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGroupBox>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextOption>
#include <QTimeEdit>
#include <QTreeView>

using namespace Qt::StringLiterals;

namespace form_styling {

namespace {

// Builds one rule's settings in the order the rule names them.
class Rule {
public:
    // Holds references to the values and to the output map, so both must outlive the Rule.
    Rule(const StylingValues& v, StyleSettings* out) : v_(v), s_(*out) {}
    Rule& set(const QString& name, const QVariant& value)
    {
        s_.insert(name, value);
        return *this;
    }
    // BiDiMode is stored as the classic mode name; apply turns "bdRightToLeft" into a
    // right-to-left layout direction and any other value into left-to-right.
    Rule& rtl(bool rightToLeft) { return set(u"BiDiMode"_s, rightToLeft ? u"bdRightToLeft"_s : u"bdLeftToRight"_s); }
    Rule& anchors() { return set(u"Anchors"_s, alignmentValue(v_.aanchors)); }
    Rule& focusColour() { return set(u"StyleFocused.Color"_s, v_.co); }
    Rule& disabledText() { return set(u"StyleDisabled.TextColor"_s, v_.dis_co); }
    Rule& noBeep() { return set(u"BeepOnEnter"_s, false); }
    Rule& align(Qt::Alignment a) { return set(u"Alignment"_s, alignmentValue(a)); }
    Rule& text() { return align(v_.aliner); }
    Rule& left() { return align(Qt::AlignLeft); }
    Rule& immediatePost() { return set(u"ImmediatePost"_s, v_.immpost); }
    Rule& leftEdit() { return set(u"UseLeftAlignmentOnEditing"_s, v_.leftjusti); }
    // Sets the click key and then the clear key from the shared values.
    Rule& keys() { return set(u"ClickKey"_s, QVariant::fromValue(v_.cliker)).set(u"ClearKey"_s, QVariant::fromValue(v_.deler)); }
    Rule& dropDown() { return set(u"ImmediateDropDownWhenActivated"_s, v_.loockup_open); }
    Rule& numberFormat()
    {
        return set(u"DisplayFormat"_s, v_.numberFormat)
            .set(u"EditFormat"_s, v_.numberFormat)
            .set(u"UseDisplayFormatWhenEditing"_s, true);
    }

private:
    const StylingValues& v_;
    StyleSettings& s_;
};

// Settings for the two date-picker kinds; dataAware chooses the data-aware enter and exit handler
// names, the locale's long format strings and, for dates, the system calendar.
void picker(Rule& r, const StylingValues& v, const PickerContext& p, bool dataAware)
{
    // The default-constructed locale is the application's default, so the format strings follow
    // it.
    const QLocale locale;
    if (p.kind == u"dtkTime"_s) {
        if (dataAware)
            r.set(u"StringFormat"_s, locale.timeFormat(QLocale::LongFormat));
        r.set(u"ShowSecond"_s, true).set(u"Buttons"_s, QStringList{u"dpbUpDown"_s});
    } else if (p.kind == u"dtkDate"_s) {
        if (dataAware)
            r.set(u"StringFormat"_s, locale.dateFormat(QLocale::LongFormat));
        r.set(u"AutoMoveDirection"_s, u"amdYMD"_s);
        // The system calendar is requested only for a data-aware date picker, and only when
        // p.dateshamsi is false.
        if (dataAware && !p.dateshamsi)
            r.set(u"UseSystemCalendar"_s, true);
        r.set(u"Buttons"_s, QStringList{u"dpbDropDown"_s, u"dpbUpDown"_s});
    }
    // Every picker ends with these common settings, so a kind other than time or date still gets
    // them.
    r.set(u"ShowCalendarHint"_s, false).rtl(v.bid_ex).anchors();
    r.set(u"OnEnter"_s, dataAware ? u"sh_db_p_enter"_s : u"sh_p_enter"_s);
    r.set(u"OnExit"_s, dataAware ? u"sh_db_p_exit"_s : u"sh_p_exit"_s);
    r.set(u"AutoMove"_s, true);
}

// Shared by the data-aware and standalone lookup boxes; it takes v.bid for direction and applies
// the text alignment to the control, the popup and both list-column settings.
void lookupBox(Rule& r, const StylingValues& v)
{
    r.noBeep().rtl(v.bid).anchors().focusColour().keys().set(u"ListOptions.SyncMode"_s, true).text();
    r.set(u"PopupSizeable"_s, true).set(u"PopupAlignment"_s, alignmentValue(v.aliner)).leftEdit();
    // The list of a lookup box here is one column, the looked-up text, which is its list field.
    r.set(u"ListColumns.HeaderAlignment"_s, alignmentValue(v.aliner))
        .set(u"ListColumns.Alignment"_s, alignmentValue(v.aliner));
}

} // namespace

bool controlSettings(const QString& k, const StylingValues& v, const PickerContext& p, StyleSettings* out)
{
    // Starts from an empty map, so an unrecognised kind returns false with the map left empty.
    out->clear();
    Rule r(v, out);
    // Kinds are matched by exact name; the data-aware and plain variants mostly share one branch,
    // with their differences tested inside it.
    if (k == u"TDBExShDatePicker"_s || k == u"TExShDatePicker"_s) {
        picker(r, v, p, k == u"TDBExShDatePicker"_s);
    } else if (k == u"TShMonthCalendar"_s) {
        r.rtl(v.bid_ex).anchors();
        if (!p.dateshamsi)
            r.set(u"UseSystemCalendar"_s, true);
    } else if (k == u"TLabel"_s || k == u"TcxLabel"_s) {
        r.rtl(v.bid).set(u"AutoSize"_s, true).anchors().set(u"Transparent"_s, true).set(u"AlignWithMargins"_s, true);
    } else if (k == u"TPanel"_s) {
        r.rtl(v.bid).anchors().set(u"AlignWithMargins"_s, true);
    } else if (k == u"TButton"_s || k == u"TcxButton"_s) {
        r.anchors();
    } else if (k == u"TcxGroupBox"_s) {
        r.rtl(v.bid).focusColour().anchors().set(u"CaptionAlignment"_s, u"alTopRight"_s).disabledText();
    } else if (k == u"TcxRadioGroup"_s || k == u"TcxDBRadioGroup"_s) {
        r.rtl(v.bid).focusColour().anchors().set(u"CaptionAlignment"_s, u"alTopRight"_s).leftEdit().text();
        r.disabledText().immediatePost();
    } else if (k == u"TcxDBSpinEdit"_s || k == u"TcxSpinEdit"_s) {
        r.rtl(v.bid).focusColour().anchors().left().leftEdit().disabledText().immediatePost();
    } else if (k == u"TcxDBMemo"_s || k == u"TcxMemo"_s) {
        r.rtl(v.bid).focusColour().anchors().text().leftEdit().set(u"WordWrap"_s, true);
        r.set(u"ScrollBars"_s, u"ssVertical"_s).immediatePost();
    } else if (k == u"TcxDBTextEdit"_s || k == u"TcxTextEdit"_s) {
        r.noBeep().rtl(v.bid).focusColour().anchors().text().leftEdit().disabledText().immediatePost();
    } else if (k == u"TcxDBCheckBox"_s || k == u"TcxCheckBox"_s) {
        r.rtl(v.bid).focusColour().anchors().text().leftEdit().set(u"ValueUnchecked"_s, false);
        r.set(u"Transparent"_s, true).disabledText();
        if (k == u"TcxDBCheckBox"_s)
            r.immediatePost();
    } else if (k == u"TcxDBComboBox"_s || k == u"TcxComboBox"_s) {
        // The plain combo box also skips the enter beep and takes v.bid_ex as its direction; the
        // data-aware one leaves the beep setting unset and uses v.bid.
        const bool plain = k == u"TcxComboBox"_s;
        if (plain)
            r.noBeep();
        r.rtl(plain ? v.bid_ex : v.bid).focusColour().anchors().text().leftEdit().set(u"DropDownSizeable"_s, true);
        r.set(u"DropDownListStyle"_s, u"lsFixedList"_s).disabledText().dropDown().immediatePost();
    } else if (k == u"TcxDBBlobEdit"_s || k == u"TcxBlobEdit"_s) {
        r.noBeep().rtl(v.bid_ex).focusColour().anchors().text().leftEdit().set(u"PopupSizeable"_s, true);
        r.set(u"MemoScrollBars"_s, u"ssVertical"_s).set(u"MemoWordWrap"_s, true);
        r.set(u"PopupAlignment"_s, alignmentValue(Qt::AlignRight)).keys().disabledText().dropDown().immediatePost();
    } else if (k == u"TcxDBMaskEdit"_s || k == u"TcxMaskEdit"_s) {
        r.noBeep().rtl(v.bid).focusColour().anchors().left().leftEdit().disabledText().immediatePost();
    } else if (k == u"TcxDBTimeEdit"_s || k == u"TcxTimeEdit"_s) {
        r.noBeep().rtl(v.bid).focusColour().anchors().left().leftEdit().set(u"Use24HourFormat"_s, true);
        r.disabledText().immediatePost();
    } else if (k == u"TcxCurrencyEdit"_s || k == u"TcxDBCurrencyEdit"_s) {
        r.noBeep().rtl(v.bid).focusColour().anchors().left().set(u"UseThousandSeparator"_s, true).disabledText();
        r.set(u"OnKeyDown"_s, u"curKeyDown"_s).set(u"DecimalPlaces"_s, v.decimal_palace).numberFormat();
        r.immediatePost();
    } else if (k == u"TcxDBButtonEdit"_s || k == u"TcxButtonEdit"_s) {
        r.noBeep().rtl(v.bid).focusColour().anchors().text().keys().set(u"UseLeftAlignmentOnEditing"_s, false);
        r.immediatePost();
    } else if (k == u"TcxLookupComboBox"_s || k == u"TcxDBLookupComboBox"_s) {
        lookupBox(r, v);
        // The standalone box sorts its list by the list field.
        if (k == u"TcxLookupComboBox"_s)
            r.set(u"ListColumns.SortOrderAscending"_s, 0);
        r.dropDown().disabledText().immediatePost();
    } else if (k == u"TcxCalcEdit"_s || k == u"TcxDBCalcEdit"_s) {
        r.noBeep().rtl(v.bid).focusColour().anchors().left().set(u"UseThousandSeparator"_s, true).disabledText();
        r.set(u"OnKeyDown"_s, u"curKeyDown"_s).numberFormat().immediatePost();
    } else if (k == u"TcxShellComboBox"_s) {
        // The shell combo box is always left-to-right and left-aligned, and it edits left-aligned
        // whatever v.leftjusti says.
        r.rtl(false).left().keys().set(u"DropDownSizeable"_s, true).set(u"FastSearch"_s, true);
        r.set(u"PopupAlignment"_s, alignmentValue(v.aliner)).set(u"PopupSysPanelStyle"_s, true);
        r.set(u"UseLeftAlignmentOnEditing"_s, true).immediatePost().set(u"PopupSizeable"_s, true);
    } else {
        return false;
    }
    return true;
}

namespace {

// A setting's alignment as the widgets take it: visual, whatever their direction.
Qt::Alignment visual(const QVariant& a)
{
    // An absent setting reads as 0, which gives AlignAbsolute alone; apply calls this only when
    // the setting exists.
    return Qt::Alignment(a.toInt()) | Qt::AlignAbsolute;
}

// True only when the parent's layout manages the widget; the layout positions such widgets, so
// auto-sizing and anchoring leave them alone.
bool inLayout(const QWidget* w)
{
    const QWidget* p = w->parentWidget();
    return p && p->layout() && p->layout()->indexOf(w) >= 0;
}

// The focus and disabled colours as the widget's own style sheet rules, in place of the ones
// an earlier styling added; the window's own rules stay.
void colourRules(QWidget* w, const StyleSettings& s)
{
    QString rules;
    const QString self = u"#"_s + w->objectName();
    if (const auto c = s.value(u"StyleFocused.Color"_s).value<QColor>(); c.isValid())
        rules += self + u":focus{background-color:"_s + c.name() + u"}"_s;
    if (const auto c = s.value(u"StyleDisabled.TextColor"_s).value<QColor>(); c.isValid())
        rules += self + u":disabled{color:"_s + c.name() + u"}"_s;
    QString sheet = w->styleSheet();
    const QString before = w->property("styledRules").toString();
    // The rules added last time are remembered in the "styledRules" property and are cut off only
    // while they still end the sheet. A sheet "QLineEdit{border:0}" styled twice with a red focus
    // colour stays "QLineEdit{border:0}#name:focus{background-color:#ff0000}" rather than growing.
    if (!before.isEmpty() && sheet.endsWith(before))
        sheet.chop(before.size());
    w->setProperty("styledRules", rules);
    // The sheet is set only when it changes, because each set makes Qt re-polish the widget.
    if (sheet + rules != w->styleSheet())
        w->setStyleSheet(sheet + rules);
}

// Only line edits, spin boxes, plain-text edits and editable combo boxes take the alignment. The
// single-line ones are also centred vertically, and any other widget is left as it is.
void textAlignment(QWidget* w, Qt::Alignment a)
{
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setAlignment(a | Qt::AlignVCenter);
    else if (auto* spin = qobject_cast<QAbstractSpinBox*>(w))
        spin->setAlignment(a | Qt::AlignVCenter);
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) {
        QTextOption o = memo->document()->defaultTextOption();
        o.setAlignment(a);
        memo->document()->setDefaultTextOption(o);
    } else if (auto* box = qobject_cast<QComboBox*>(w); box && box->lineEdit())
        box->lineEdit()->setAlignment(a | Qt::AlignVCenter);
}

// Decides whether the widget itself needs the filter: any key or handler setting, or an immediate
// drop-down that is switched on (a false value does not count).
bool watchedFor(const StyleSettings& s)
{
    for (const char* n : {"ClearKey", "ClickKey", "OnKeyDown", "OnEnter", "OnExit"})
        if (s.contains(QLatin1StringView(n)))
            return true;
    return s.value(u"ImmediateDropDownWhenActivated"_s).toBool();
}

} // namespace

void apply(QWidget* w, const StyleSettings& s, QObject* filter)
{
    // Every setting becomes a dynamic property named after it; this is how StyleFilter later finds
    // OnEnter, OnExit, OnKeyDown and ImmediateDropDownWhenActivated.
    for (auto it = s.cbegin(); it != s.cend(); ++it)
        w->setProperty(it.key().toLatin1().constData(), it.value());
    if (s.contains(u"BiDiMode"_s))
        w->setLayoutDirection(s.value(u"BiDiMode"_s) == u"bdRightToLeft"_s ? Qt::RightToLeft : Qt::LeftToRight);
    if (s.contains(u"Alignment"_s))
        textAlignment(w, visual(s.value(u"Alignment"_s)));
    // Any CaptionAlignment value puts a group box's title on the right, whatever the layout
    // direction.
    if (auto* g = qobject_cast<QGroupBox*>(w); g && s.contains(u"CaptionAlignment"_s))
        g->setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    if (s.contains(u"StyleFocused.Color"_s) || s.contains(u"StyleDisabled.TextColor"_s))
        colourRules(w, s);
    if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) {
        // Memos and blob editors both arrive as plain-text edits, so either setting name turns on
        // wrapping or the vertical-only scroll bars; neither is ever turned off here.
        if (s.value(u"WordWrap"_s).toBool() || s.value(u"MemoWordWrap"_s).toBool())
            memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        if (s.value(u"ScrollBars"_s) == u"ssVertical"_s || s.value(u"MemoScrollBars"_s) == u"ssVertical"_s) {
            memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        }
    }
    if (s.value(u"Transparent"_s).toBool())
        w->setAutoFillBackground(false);
    // A layout sizes the labels it holds, so only free-standing labels are shrunk to their text.
    if (auto* label = qobject_cast<QLabel*>(w); label && s.value(u"AutoSize"_s).toBool() && !inLayout(w))
        label->adjustSize();
    if (auto* box = qobject_cast<QComboBox*>(w); box && s.value(u"DropDownListStyle"_s) == u"lsFixedList"_s)
        box->setEditable(false);
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(w); spin && s.value(u"UseThousandSeparator"_s).toBool()) {
        // "-1,250,000" whatever the user's locale: Latin digits, "," between the thousands
        // (the C locale alone would leave the separators out).
        QLocale amounts = QLocale::c();
        amounts.setNumberOptions(QLocale::DefaultNumberOptions);
        spin->setLocale(amounts);
        spin->setGroupSeparatorShown(true);
    }
    if (auto* spin = qobject_cast<QDoubleSpinBox*>(w); spin && s.contains(u"DecimalPlaces"_s))
        spin->setDecimals(s.value(u"DecimalPlaces"_s).toInt());
    if (auto* time = qobject_cast<QTimeEdit*>(w); time && s.value(u"Use24HourFormat"_s).toBool())
        time->setDisplayFormat(u"HH:mm:ss"_s); // hours, minutes and seconds, as time editors show them
    if (auto* cal = qobject_cast<QCalendarWidget*>(w); cal && s.value(u"UseSystemCalendar"_s).toBool())
        cal->setCalendar(QCalendar());
    // Incremental filtering with a contains match is a lookup list out of grid mode.
    if (auto* box = qobject_cast<GridLookupBox*>(w); box && s.value(u"IncrementalFiltering"_s).toBool())
        box->setGridMode(false);
    if (s.contains(u"Anchors"_s) && w->parentWidget() && !inLayout(w)) {
        // The gap is the distance from the widget's right edge to the parent's right edge,
        // measured now; the parent's filter uses it on every resize.
        w->setProperty("anchorGap", w->parentWidget()->width() - w->geometry().right());
        w->parentWidget()->installEventFilter(filter);
    }
    if (watchedFor(s))
        w->installEventFilter(filter);
}

StyleFilter::StyleFilter(Tpatern* services, QObject* parent) : QObject(parent), patern_(services) {}

// Finds the filter among the form's direct children or creates one parented to the form, so
// styling a form again reuses a single filter, and a reused filter keeps its first services
// pointer.
StyleFilter* StyleFilter::of(Tpatern* services, QWidget* form)
{
    if (auto* f = form->findChild<StyleFilter*>(QString(), Qt::FindDirectChildrenOnly))
        return f;
    return new StyleFilter(services, form);
}

namespace {

// Enter in a tree list (an open cell editor has the keys itself): the next visible column of
// the row, else the first of the next row.
bool nextTreeCell(QTreeView* tree)
{
    const QModelIndex at = tree->currentIndex();
    if (!at.isValid())
        return false;
    // Columns are counted under the current row's parent, so a child row moves within its own
    // columns.
    for (int c = at.column() + 1; c < tree->model()->columnCount(at.parent()); ++c)
        if (!tree->isColumnHidden(c)) {
            tree->setCurrentIndex(at.siblingAtColumn(c));
            return true;
        }
    const QModelIndex below = tree->indexBelow(at.siblingAtColumn(0));
    if (below.isValid())
        tree->setCurrentIndex(below);
    // Enter is consumed even on the last row, where no row lies below and the current cell stays
    // where it is.
    return true;
}

} // namespace

void StyleFilter::runHandler(QWidget* w, const char* event)
{
    using Handler = void (Tpatern::*)(QObject*);
    // Handler names are looked up in this fixed table; an empty or unknown name gives a null
    // pointer and nothing runs.
    static const QHash<QString, Handler> handlers = {
        {u"sh_p_enter"_s, &Tpatern::sh_p_enter},
        {u"sh_p_exit"_s, &Tpatern::sh_p_exit},
        {u"sh_db_p_enter"_s, &Tpatern::sh_db_p_enter},
        {u"sh_db_p_exit"_s, &Tpatern::sh_db_p_exit},
    };
    if (const Handler h = handlers.value(w->property(event).toString()))
        (patern_->*h)(w);
}

bool StyleFilter::eventFilter(QObject* watched, QEvent* event)
{
    // Only widgets are served, and every event is passed on except the keys the editor-key
    // handling takes and Enter moves in a tree.
    if (!watched->isWidgetType())
        return false;
    auto* w = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Editor-key handling comes first: when it takes the key, neither the key-down handler nor
        // the tree navigation sees it.
        if (editor_keys::handle(w, key))
            return true;
        if (w->property("OnKeyDown") == u"curKeyDown"_s) {
            int k = key->key();
            patern_->curKeyDown(w, k, key->modifiers());
        }
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // A tree moves to the next cell on plain or Shift Enter only when its GoToNextCellOnEnter
        // property is true; with Ctrl or Alt the key is left to the tree.
        if (auto* tree = qobject_cast<QTreeView*>(w); tree && enter && w->property("GoToNextCellOnEnter").toBool() &&
                                                      !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            return nextTreeCell(tree);
        return false;
    }
    case QEvent::FocusIn: {
        runHandler(w, "OnEnter");
        if (auto* box = qobject_cast<QComboBox*>(w); box && w->property("ImmediateDropDownWhenActivated").toBool())
            QMetaObject::invokeMethod(box, &QComboBox::showPopup, Qt::QueuedConnection);
        return false;
    }
    case QEvent::FocusOut: runHandler(w, "OnExit"); return false;
    case QEvent::Resize:
        // Controls anchored to the right keep their distance to the parent's right edge.
        for (QObject* o : w->children())
            if (auto* c = qobject_cast<QWidget*>(o); c && c->property("anchorGap").isValid() && !inLayout(c))
                c->move(w->width() - c->property("anchorGap").toInt() - c->width() + 1, c->y());
        return false;
    default: return false;
    }
}

} // namespace form_styling
