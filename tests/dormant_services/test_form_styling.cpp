// The form styling on small windows built here: the grid items' rule over item kind and editor
// kind, a grid view that takes it, and one window with every kind of control styled in one
// call, its colours, alignment and keys checked on the widgets.
#include "dormant_services/editor_styling.h"
#include "foundation/core/errors.h"
#include "foundation/data_grid.h"
#include "foundation/dataset.h"
#include "foundation/db_editors.h"
#include "foundation/grid_cell_view.h"
#include "foundation/grid_filter_proxy.h"
#include "foundation/registry.h"
#include "foundation/upatern.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/test_env.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

using namespace Qt::StringLiterals;
using editor_styling::ItemKind;

// Lets ItemKind be a column type of the QTest data tables.
Q_DECLARE_METATYPE(ItemKind)

namespace {

// A setting as the table below writes it: alignments as left or right, keys as their text.
QString shown(const QString& name, const QVariant& v)
{
    // Only an integer value of a setting whose name holds Align is turned into a word:
    // Qt::AlignRight gives right, Qt::AlignLeft gives left, any other number stays a number.
    if (name.contains(u"Align"_s) && v.typeId() == QMetaType::Int)
        return v.toInt() == int(Qt::AlignRight) ? u"right"_s : v.toInt() == int(Qt::AlignLeft) ? u"left"_s
                                                                                               : v.toString();
    // Keys in portable text, as the rows write them: Alt+Return, Del.
    if (v.typeId() == QMetaType::QKeySequence)
        return v.value<QKeySequence>().toString(QKeySequence::PortableText);
    // Lists joined with '|', as in the IncrementalFilteringOptions row.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(u'|');
    return v.toString();
}

// Every "name=value" of `expected` is among the settings and no name of `absent` is.
void checkSettings(const StyleSettings& s, const QStringList& expected, const QStringList& absent)
{
    for (const QString& e : expected) {
        // The name ends at the first '='; the value is everything after it, so DisplayFormat=0,
        // compares "0,".
        const QString name = e.section(u'=', 0, 0), value = e.section(u'=', 1);
        // A failed check returns from this helper at once, so later names of the same list go
        // unchecked.
        QVERIFY2(s.contains(name), qPrintable(u"missing "_s + name));
        QCOMPARE(shown(name, s.value(name)), value);
    }
    for (const QString& a : absent)
        QVERIFY2(!s.contains(a), qPrintable(u"unexpected "_s + a));
}

// Creates a W owned by the form with the given object name; vclKind names the component kind when
// the Qt class alone does not, so a QDoubleSpinBox marked TcxCalcEdit is styled as a calc editor
// and one without as a currency editor.
template <typename W>
W* make(QWidget* form, const QString& name, const char* vclKind = nullptr)
{
    auto* w = new W(form);
    w->setObjectName(name);
    if (vclKind)
        w->setProperty("vclKind", QString::fromLatin1(vclKind));
    return w;
}

// The colour at the middle of the widget's left quarter, as it paints itself.
QColor paintedAt(QWidget* w)
{
    // grab paints the widget as it is now; at a quarter of its width, left of right-aligned text,
    // the pixel shows the background.
    const QImage img = w->grab().toImage();
    return img.pixelColor(img.width() / 4, img.height() / 2);
}

} // namespace

class TestFormStyling : public QObject {
    Q_OBJECT
    std::unique_ptr<Tpatern> p;

    // Writes a switch under reg_addr, where componentpaint and the item rule read them.
    void setReg(const QString& name, const QString& value) { registry::write(p->reg_addr, name, value); }

private slots:
    void initTestCase()
    {
        p = std::make_unique<Tpatern>();
        p->reg_addr = u"software\\belqor"_s;
        ScriptedUi::install(*p);
    }
    void init()
    {
        // Each switch is emptied before every test, so a value one test writes, such as
        // enter_as_tab, is not seen by the next.
        for (const auto& name : {u"loader"_s, u"lookup"_s, u"search_lookup"_s, u"enter_as_tab"_s, u"timer"_s,
                                 u"search"_s})
            setReg(name, QString());
    }

    void itemRules_data()
    {
        QTest::addColumn<ItemKind>("kind");
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("listFieldIndex"); // of a list with two columns
        QTest::addColumn<QString>("searchLookup");
        QTest::addColumn<QStringList>("item");
        QTest::addColumn<QStringList>("itemAbsent");
        QTest::addColumn<QStringList>("editorSet");
        QTest::addColumn<QStringList>("editorAbsent");
        // The four item kinds; each row below gives the settings one kind takes with one editor.
        const auto G = ItemKind::GridColumn, L = ItemKind::LayoutViewItem, P = ItemKind::PivotGridField,
                   T = ItemKind::TreeListColumn;
        const QString text = u"TcxTextEditProperties"_s, button = u"TcxButtonEditProperties"_s,
                      lookup = u"TcxLookupComboBoxProperties"_s;
        const QStringList none;
        // The eight options a grid column captioned "#" with a button editor turns off, beside its
        // width of 20.
        const QStringList actionOff = {u"Options.Filtering=false"_s, u"Options.Grouping=false"_s,
                                       u"Options.HorzSizing=false"_s, u"Options.Moving=false"_s,
                                       u"Options.Sorting=false"_s, u"Options.IncSearch=false"_s,
                                       u"Options.GroupFooters=false"_s, u"Options.FilteringPopup=false"_s};

        // A grid column with a text editor: header and footer to the right, a contains filter in
        // the filter row, and an editor aligned right that posts at once.
        QTest::newRow("grid column, text: contains filter") << G << text << u"n"_s << -1 << QString()
                                                            << QStringList{u"HeaderAlignmentHorz=right"_s, u"FooterAlignmentHorz=right"_s, u"FilterRowOperator=foContains"_s}
                                                            << none << QStringList{u"Alignment=right"_s, u"UseLeftAlignmentOnEditing=false"_s, u"ImmediatePost=true"_s}
                                                            << none;
        // A layout view item takes none of the column settings, only the editor's right alignment.
        QTest::newRow("layout item, text") << L << text << u"n"_s << -1 << QString() << none
                                           << QStringList{u"FilterRowOperator"_s, u"HeaderAlignmentHorz"_s} << QStringList{u"Alignment=right"_s} << none;
        QTest::newRow("pivot field, text") << P << text << u"n"_s << -1 << QString() << none
                                           << QStringList{u"FilterRowOperator"_s} << QStringList{u"ImmediatePost=true"_s} << none;
        QTest::newRow("tree column, text") << T << text << u"n"_s << -1 << QString()
                                           << QStringList{u"Caption.AlignHorz=right"_s, u"Caption.GlyphAlignHorz=right"_s}
                                           << QStringList{u"FilterRowOperator"_s} << QStringList{u"Alignment=right"_s} << none;

        QTest::newRow("grid column, button, #") << G << button << u"#"_s << -1 << QString()
                                                << (QStringList{u"Width=20"_s} + actionOff) << none
                                                << QStringList{u"ClickKey=Alt+Return"_s, u"ClearKey=Del"_s, u"UseDisplayFormatWhenEditing=false"_s} << none;
        // A trailing blank makes the caption other than "#": no width and none of the options are
        // set.
        QTest::newRow("grid column, button, '# '") << G << button << u"# "_s << -1 << QString() << none
                                                   << QStringList{u"Width"_s, u"Options.Sorting"_s, u"Options.Filtering"_s, u"Options.Moving"_s} << none << none;
        // A layout item gets the three filtering options alone, with no width, sorting or moving.
        QTest::newRow("layout item, button, #") << L << button << u"#"_s << -1 << QString()
                                                << QStringList{u"Options.Filtering=false"_s, u"Options.IncSearch=false"_s, u"Options.FilteringPopup=false"_s}
                                                << QStringList{u"Width"_s, u"Options.Sorting"_s, u"Options.Moving"_s} << none << none;
        // A pivot field gets the width, filtering and moving; sorting and incremental search are
        // left alone.
        QTest::newRow("pivot field, button, #") << P << button << u"#"_s << -1 << QString()
                                                << QStringList{u"Width=20"_s, u"Options.Filtering=false"_s, u"Options.Moving=false"_s}
                                                << QStringList{u"Options.Sorting"_s, u"Options.IncSearch"_s} << none << none;
        // A tree column gets the width, incremental search and moving; filtering is left alone.
        QTest::newRow("tree column, button, #") << T << button << u"#"_s << -1 << QString()
                                                << QStringList{u"Width=20"_s, u"Options.IncSearch=false"_s, u"Options.Moving=false"_s}
                                                << QStringList{u"Options.Filtering"_s} << none << none;

        const QString currency = u"TcxCurrencyEditProperties"_s, calc = u"TcxCalcEditProperties"_s;
        // A currency editor in a grid column: aligned left, whole numbers with separators, no
        // decimals.
        QTest::newRow("grid column, currency") << G << currency << u"n"_s << -1 << QString() << none << none
                                               << QStringList{u"Alignment=left"_s, u"DisplayFormat=0,"_s, u"EditFormat=0,"_s, u"DecimalPlaces=0"_s,
                                                              u"UseThousandSeparator=true"_s}
                                               << none;
        // The layout item gets the display format but no edit format.
        QTest::newRow("layout item, currency: no edit format") << L << currency << u"n"_s << -1 << QString() << none
                                                               << none << QStringList{u"DisplayFormat=0,"_s} << QStringList{u"EditFormat"_s};
        QTest::newRow("grid column, calc") << G << calc << u"n"_s << -1 << QString() << none << none
                                           << QStringList{u"UseLeftAlignmentOnEditing=true"_s, u"PopupAutoSize=true"_s, u"DisplayFormat=0,"_s,
                                                          u"UseDisplayFormatWhenEditing=true"_s}
                                           << none;
        QTest::newRow("layout item, calc") << L << calc << u"n"_s << -1 << QString() << none << none
                                           << QStringList{u"EditFormat=0,"_s, u"UseDisplayFormatWhenEditing=true"_s}
                                           << QStringList{u"PopupAutoSize"_s};
        QTest::newRow("pivot field, calc") << P << calc << u"n"_s << -1 << QString() << none << none
                                           << QStringList{u"DisplayFormat=0,"_s, u"EditFormat=0,"_s} << QStringList{u"UseDisplayFormatWhenEditing"_s};
        // The tree column gets alignment and separators but neither format.
        QTest::newRow("tree column, calc: no number format") << T << calc << u"n"_s << -1 << QString() << none << none
                                                             << QStringList{u"Alignment=left"_s, u"UseThousandSeparator=true"_s}
                                                             << QStringList{u"DisplayFormat"_s, u"EditFormat"_s};

        const QString check = u"TcxCheckBoxProperties"_s, mask = u"TcxMaskEditProperties"_s;
        // Check boxes: right in grid columns and layout items, left in pivot fields and tree
        // columns, as this row and the next three show.
        QTest::newRow("grid column, check box") << G << check << u"n"_s << -1 << QString() << none << none
                                                << QStringList{u"Alignment=right"_s, u"ValueUnchecked=false"_s} << none;
        QTest::newRow("layout item, check box") << L << check << u"n"_s << -1 << QString() << none << none
                                                << QStringList{u"Alignment=right"_s} << none;
        QTest::newRow("pivot field, check box") << P << check << u"n"_s << -1 << QString() << none << none
                                                << QStringList{u"Alignment=left"_s} << none;
        QTest::newRow("tree column, check box") << T << check << u"n"_s << -1 << QString() << none << none
                                                << QStringList{u"Alignment=left"_s} << none;
        QTest::newRow("grid column, mask") << G << mask << u"n"_s << -1 << QString() << none << none
                                           << QStringList{u"Alignment=right"_s, u"UseLeftAlignmentOnEditing=false"_s} << none;
        // A mask editor in a tree column is aligned left and gets no UseLeftAlignmentOnEditing.
        QTest::newRow("tree column, mask") << T << mask << u"n"_s << -1 << QString() << none << none
                                           << QStringList{u"Alignment=left"_s} << QStringList{u"UseLeftAlignmentOnEditing"_s};

        const QStringList searching = {u"IncrementalFiltering=true"_s, u"IncrementalSearch=true"_s,
                                       u"IncrementalFilteringOptions=ifoHighlightSearchText|ifoUseContainsOperator"_s};
        const QStringList searchNames = {u"IncrementalFiltering"_s, u"IncrementalSearch"_s,
                                         u"IncrementalFilteringOptions"_s};
        // An absent search_lookup switches incremental search on; list field 1 of the two columns
        // gives SortOrderAscending=1.
        QTest::newRow("lookup, search absent") << P << lookup << u"n"_s << 1 << QString() << none << none
                                               << (searching + QStringList{u"ListColumns.SortOrderAscending=1"_s, u"ListOptions.SyncMode=true"_s,
                                                                           u"ClearKey=Del"_s, u"ImmediateDropDownWhenActivated=false"_s})
                                               << none;
        // Blank counts as absent: search on.
        QTest::newRow("lookup, search blank") << G << lookup << u"n"_s << 0 << u"  "_s << none << none << searching << none;
        QTest::newRow("lookup, search 1") << T << lookup << u"n"_s << 0 << u"1"_s << none << none << searching << none;
        // "0" switches search off: none of the three search settings is set.
        QTest::newRow("lookup, search 0") << G << lookup << u"n"_s << 0 << u"0"_s << none << none
                                          << QStringList{u"ListColumns.HeaderAlignment=right"_s} << searchNames;
        // "true" switches it off as well; of the five values tried, only an empty or blank value,
        // or "1", turns it on.
        QTest::newRow("lookup, search true") << L << lookup << u"n"_s << 0 << u"true"_s << none << none << none
                                             << searchNames;
        // Index 2 is past the two columns, 0 and 1, so no sort order is set while the header
        // alignment still is.
        QTest::newRow("lookup, list field past the last column") << G << lookup << u"n"_s << 2 << QString() << none
                                                                 << none << QStringList{u"ListColumns.HeaderAlignment=right"_s} << QStringList{u"ListColumns.SortOrderAscending"_s};

        const QString combo = u"TcxComboBoxProperties"_s, colour = u"TcxColorComboBoxProperties"_s,
                      popup = u"TcxPopupEditProperties"_s;
        QTest::newRow("grid column, combo box") << G << combo << u"n"_s << -1 << QString() << none << none
                                                << QStringList{u"DropDownSizeable=true"_s, u"ClearKey=Del"_s, u"ImmediatePost=true"_s} << none;
        // Outside a grid column a combo box editor gets no editor settings at all.
        for (const auto& [k, name] : {std::pair{L, "layout item"}, std::pair{P, "pivot field"}, std::pair{T, "tree column"}})
            QTest::newRow(qPrintable(QString::fromLatin1(name) + u", combo box: item settings only"_s))
                << k << combo << u"n"_s << -1 << QString() << none << none << none
                << QStringList{u"ImmediatePost"_s, u"Alignment"_s, u"ClearKey"_s};
        // The colour combo's drop-down setting is made in a tree column and not in a grid column.
        QTest::newRow("tree column, colour combo") << T << colour << u"n"_s << -1 << QString() << none << none
                                                   << QStringList{u"ColorBoxAlign=cbaRight"_s, u"ImmediateDropDownWhenActivated=false"_s} << none;
        QTest::newRow("grid column, colour combo") << G << colour << u"n"_s << -1 << QString() << none << none
                                                   << QStringList{u"AllowSelectColor=true"_s} << QStringList{u"ImmediateDropDownWhenActivated"_s};
        QTest::newRow("grid column, popup") << G << popup << u"n"_s << -1 << QString() << none << none
                                            << QStringList{u"UseLeftAlignmentOnEditing=false"_s, u"PopupSizeable=true"_s} << none;
        QTest::newRow("pivot field, popup") << P << popup << u"n"_s << -1 << QString() << none << none
                                            << QStringList{u"PopupSysPanelStyle=true"_s} << QStringList{u"UseLeftAlignmentOnEditing"_s};
        QTest::newRow("grid column, memo") << G << u"TcxMemoProperties"_s << u"n"_s << -1 << QString() << none << none
                                           << QStringList{u"ScrollBars=ssVertical"_s, u"WordWrap=true"_s} << none;
        QTest::newRow("tree column, blob") << T << u"TcxBlobEditProperties"_s << u"n"_s << -1 << QString() << none
                                           << none << QStringList{u"MemoScrollBars=ssVertical"_s, u"ClickKey=Alt+Return"_s} << QStringList{u"ClearKey"_s};
        // No editor: the column still gets its header and group summary alignment, but no filter
        // operator and no editor settings.
        QTest::newRow("grid column, no editor") << G << QString() << u"n"_s << -1 << QString()
                                                << QStringList{u"HeaderAlignmentHorz=right"_s, u"GroupSummaryAlignment=right"_s}
                                                << QStringList{u"FilterRowOperator"_s} << none << QStringList{u"ImmediatePost"_s};
        // An unknown editor captioned "#" gets no width: the narrow action column needs a button
        // editor.
        QTest::newRow("grid column, unknown editor") << G << u"TcxFancyProperties"_s << u"#"_s << -1 << QString()
                                                     << none << QStringList{u"Width"_s} << none << QStringList{u"ImmediatePost"_s};
    }
    void itemRules()
    {
        QFETCH(ItemKind, kind);
        QFETCH(QString, editor);
        QFETCH(QString, caption);
        QFETCH(int, listFieldIndex);
        QFETCH(QString, searchLookup);
        QFETCH(QStringList, item);
        QFETCH(QStringList, itemAbsent);
        QFETCH(QStringList, editorSet);
        QFETCH(QStringList, editorAbsent);
        // Counts the registry reads the rule makes through read.
        int reads = 0;
        const auto read = [&] {
            ++reads;
            return searchLookup;
        };
        // 2 is the number of list columns; StylingValues is default-built and read stands in for
        // the registry's search_lookup.
        const editor_styling::ItemSettings s =
            editor_styling::styleItem({kind, editor, caption, 2, listFieldIndex}, StylingValues(), read);
        checkSettings(s.item, item, itemAbsent);
        checkSettings(s.editor, editorSet, editorAbsent);
        // The registry is read for a lookup editor and for no other.
        QCOMPARE(reads, editor == u"TcxLookupComboBoxProperties"_s ? 1 : 0);
    }

    // A grid view takes the rule: captions, footers and cells aligned, the action column narrow
    // and fixed, a currency column in the number format, and its cell editors answer the keys.
    void gridViewTakesTheItemRule()
    {
        QWidget form;
        Dataset ds(u"q"_s);
        // An in-memory dataset needs no database; one row is appended and posted.
        ds.setInMemory(true);
        ds.addFields({FieldDef::data(u"id"_s, FieldType::Integer), FieldDef::data(u"name"_s, FieldType::WideText),
                      FieldDef::data(u"act"_s, FieldType::WideText, u"#"_s),
                      FieldDef::data(u"mablagh"_s, FieldType::Float), FieldDef::data(u"note"_s, FieldType::WideText)});
        ds.open();
        ds.append();
        ds.field(u"id"_s).setValue(1);
        ds.field(u"name"_s).setValue(u"نام"_s);
        ds.field(u"act"_s).setValue(u"x"_s);
        // 1234567, shown below as 1,234,567 in the currency column.
        ds.field(u"mablagh"_s).setValue(1234567);
        ds.post();
        auto* tv = make<GridTableView>(&form, u"tv"_s);
        tv->setDataset(&ds);
        int clicks = 0;
        // name, act and mablagh are editable, act with an ellipsis button counting clicks and
        // mablagh with a currency editor; note is declared but not editable, and id is not
        // declared.
        tv->declareColumns({GridColumn(u"name"_s).edit(), GridColumn(u"act"_s).edit().ellipsis([&clicks] { ++clicks; }),
                            GridColumn(u"mablagh"_s).edit().withEditorKind(u"TcxCurrencyEditProperties"_s),
                            GridColumn(u"note"_s)});
        // Shown before the walk so header sections have their real sizes when the width of 20 is
        // checked.
        form.resize(700, 300);
        tv->resize(680, 280);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        p->componentpaint(&form);
        // AlignAbsolute keeps right and left from being mirrored by the layout direction.
        const Qt::Alignment right = Qt::AlignRight | Qt::AlignAbsolute, left = Qt::AlignLeft | Qt::AlignAbsolute;
        for (const auto& f : {u"name"_s, u"act"_s, u"mablagh"_s, u"note"_s}) {
            QCOMPARE(tv->column(f)->headerAlignment, right);
            QCOMPARE(tv->column(f)->footerAlignment, right);
            // The proxy's header alignment adds vertical centring.
            QCOMPARE(tv->proxy()->headerData(tv->sourceColumn(f), Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>(),
                     right | Qt::AlignVCenter);
        }
        QCOMPARE(tv->declaration(u"name"_s)->alignment, right);
        // The currency editor puts the amount to the left; the other declared columns are right.
        QCOMPARE(tv->declaration(u"mablagh"_s)->alignment, left);
        QCOMPARE(tv->declaration(u"note"_s)->alignment, right);
        // The undeclared column keeps the dataset's own editor and gets no editor settings.
        QVERIFY(!tv->declaration(u"id"_s));

        // The action column: 20 wide, neither sized, sorted, grouped nor listed for filtering.
        const GridTableView::Column* act = tv->column(u"act"_s);
        QCOMPARE(act->width, 20);
        QVERIFY(!act->sorting && !act->grouping && !act->filterList && !act->sizing && !act->moving && !act->groupFooters);
        QHeaderView* h = tv->cells()->horizontalHeader();
        QCOMPARE(h->sectionSize(tv->sourceColumn(u"act"_s)), 20);
        // Fixed resize mode keeps the 20 pixels.
        QCOMPARE(h->sectionResizeMode(tv->sourceColumn(u"act"_s)), QHeaderView::Fixed);
        // A column with any other caption keeps sorting, sizing, moving and group footers.
        QVERIFY(tv->column(u"name"_s)->sorting && tv->column(u"name"_s)->sizing && tv->column(u"name"_s)->moving &&
                tv->column(u"name"_s)->groupFooters);

        // The currency column shows whole numbers with separators.
        const QModelIndex amount = tv->proxy()->index(0, tv->sourceColumn(u"mablagh"_s));
        QCOMPARE(tv->cellText(amount), u"1,234,567"_s);

        // In the action cell's editor Del empties the text and Alt+Enter presses the button.
        const QModelIndex cell = tv->proxy()->index(0, tv->sourceColumn(u"act"_s));
        tv->cells()->setCurrentIndex(cell);
        // Opens the cell editor; the line edit inside it is found by its object name.
        tv->cells()->edit(cell);
        auto* text = tv->cells()->viewport()->findChild<QLineEdit*>(u"cell_text"_s);
        QVERIFY(text);
        QCOMPARE(text->alignment() & Qt::AlignHorizontal_Mask, right);
        QCOMPARE(text->text(), u"x"_s);
        // The field is emptied with the editor, to null or an empty string.
        QTest::keyClick(text, Qt::Key_Delete);
        QCOMPARE(text->text(), QString());
        QVERIFY(ds.field(u"act"_s).isNull() || ds.field(u"act"_s).asString().isEmpty());
        // Alt+Return runs the ellipsis handler; QTRY waits in case the click arrives by a queued
        // event.
        QTest::keyClick(text, Qt::Key_Return, Qt::AltModifier);
        QTRY_COMPARE(clicks, 1);
        // Drops the edit so the row stays as posted.
        ds.cancel();

        // Enter as Tab follows the switch: off by default, on with "enter_as_tab".
        QVERIFY(!tv->cells()->goToNextCellOnEnter());
        // The switch is read during the walk, so a second componentpaint is needed for it to take
        // effect.
        setReg(u"enter_as_tab"_s, u"true"_s);
        p->componentpaint(&form);
        QVERIFY(tv->cells()->goToNextCellOnEnter());
        // A second walk leaves the look as the first made it.
        QCOMPARE(tv->column(u"act"_s)->width, 20);
        QCOMPARE(tv->declaration(u"name"_s)->alignment, right);
    }

    // The amount editors and a grid's money column show thousands separators, "-1,250,000",
    // whatever the locale; what the field stores is the value itself.
    void amountsWithThousandSeparators()
    {
        QWidget form;
        Dataset ds(u"amounts"_s);
        ds.setInMemory(true);
        // A currency field, set from a string below.
        ds.addFields({FieldDef::data(u"id"_s, FieldType::Integer), FieldDef::data(u"mablagh"_s, FieldType::Currency)});
        ds.open();
        ds.append();
        ds.field(u"id"_s).setValue(1);
        ds.field(u"mablagh"_s).setValue(u"-1250000"_s);
        ds.post();
        auto* currency = make<QDoubleSpinBox>(&form, u"cur"_s);
        // The vclKind makes this spin box a calc editor; the one above, without it, is a currency
        // editor.
        auto* calc = make<QDoubleSpinBox>(&form, u"clc"_s, "TcxCalcEdit");
        for (QDoubleSpinBox* spin : {currency, calc}) {
            spin->setRange(-1e12, 1e12);
            spin->setDecimals(2);
        }
        auto* dbCalc = make<DbNumberEdit>(&form, u"dbclc"_s);
        auto* dbCurrency = make<DbNumberEdit>(&form, u"dbcur"_s, "TcxDBCurrencyEdit");
        dbCalc->bind(&ds, u"mablagh"_s);
        dbCurrency->bind(&ds, u"mablagh"_s);
        auto* grid = make<GridTableView>(&form, u"tv"_s);
        grid->setDataset(&ds);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        p->componentpaint(&form);

        // The currency editor shows no decimals; the calc editor keeps its two, so -1250000.5
        // shows as -1,250,000.50.
        currency->setValue(-1250000);
        calc->setValue(-1250000.5);
        QCOMPARE(currency->text(), u"-1,250,000"_s);
        QCOMPARE(calc->text(), u"-1,250,000.50"_s);
        QCOMPARE(dbCalc->text(), u"-1,250,000"_s);
        QCOMPARE(dbCurrency->text(), u"-1,250,000"_s);
        // The grid's money column, declared or not, with the decimals its values have.
        const QModelIndex cell = grid->proxy()->index(0, grid->sourceColumn(u"mablagh"_s));
        // The grid's column is not declared, yet it gets separators.
        QCOMPARE(grid->cellText(cell), u"-1,250,000"_s);
        ds.edit();
        ds.field(u"mablagh"_s).setValue(u"1234.5"_s);
        ds.post();
        // 1234.5 keeps its one decimal: 1,234.5.
        QCOMPARE(grid->cellText(cell), u"1,234.5"_s);

        // Typed into the data-aware editor: the separators follow the digits, the field gets
        // the plain value.
        ds.edit();
        dbCalc->setFocus();
        QTRY_VERIFY(dbCalc->hasFocus());
        // Selecting all makes the typed digits replace the old value.
        dbCalc->selectAll();
        QTest::keyClicks(dbCalc, u"2500000"_s);
        QCOMPARE(dbCalc->text(), u"2,500,000"_s);
        // The field gets the digits without separators.
        QCOMPARE(ds.field(u"mablagh"_s).asString(), u"2500000"_s);
        dbCalc->setCursorPosition(3); // after "2,5"
        QTest::keyClicks(dbCalc, u"1"_s);
        QCOMPARE(dbCalc->text(), u"25,100,000"_s);
        // Inserting 1 after "2,5" gives the digits 25100000, shown as 25,100,000; the cursor stays
        // after the typed digit, at 4, after "25,1", although the separators moved.
        QCOMPARE(dbCalc->cursorPosition(), 4);
        QCOMPARE(ds.field(u"mablagh"_s).asString(), u"25100000"_s);
        ds.post();
        // The second editor bound to the same field shows the posted value.
        QCOMPARE(dbCurrency->text(), u"25,100,000"_s);
    }

    // One window with every kind of control, styled in one call.
    void windowOfEveryKind()
    {
        QWidget form;
        form.setObjectName(u"fm_test"_s);
        // Starts left to right so that right to left afterwards is the walk's doing.
        form.setLayoutDirection(Qt::LeftToRight);
        form.resize(900, 700);
        auto* label = make<QLabel>(&form, u"lbl"_s);
        label->setText(u"برچسب"_s);
        // Filled background on, to be turned off by the walk.
        label->setAutoFillBackground(true);
        auto* panel = make<QFrame>(&form, u"pnl"_s);
        auto* button = make<QPushButton>(&form, u"btn"_s);
        auto* group = make<QGroupBox>(&form, u"grp"_s);
        group->setTitle(u"گروه"_s);
        auto* radios = make<QGroupBox>(&form, u"rdg"_s, "TcxRadioGroup");
        make<QRadioButton>(radios, u"r1"_s);
        auto* spin = make<QSpinBox>(&form, u"spn"_s);
        auto* memo = make<QPlainTextEdit>(&form, u"mem"_s);
        auto* text = make<QLineEdit>(&form, u"txt"_s);
        auto* check = make<QCheckBox>(&form, u"chk"_s);
        auto* combo = make<QComboBox>(&form, u"cmb"_s);
        auto* dbCombo = make<QComboBox>(&form, u"dbcmb"_s, "TcxDBComboBox");
        // Editable here; the walk makes this data-aware combo box not editable.
        dbCombo->setEditable(true);
        auto* blob = make<QPlainTextEdit>(&form, u"blb"_s, "TcxBlobEdit");
        auto* mask = make<QLineEdit>(&form, u"msk"_s, "TcxMaskEdit");
        auto* time = make<QTimeEdit>(&form, u"tim"_s);
        time->setDisplayFormat(u"h:mm:ss"_s);
        // The walk later changes h to HH.
        QCOMPARE(time->displayFormat(), u"h:mm:ss"_s);
        auto* currency = make<QDoubleSpinBox>(&form, u"cur"_s);
        currency->setRange(0, 1e15);
        currency->setDecimals(2);
        auto* calc = make<QDoubleSpinBox>(&form, u"clc"_s, "TcxCalcEdit");
        calc->setRange(0, 1e15);
        calc->setDecimals(2);
        auto* buttonEdit = make<DbButtonEdit>(&form, u"bte"_s);
        Dataset row(u"row"_s); // not the window's: no query of the walk
        row.setInMemory(true);
        row.addField(FieldDef::data(u"name"_s, FieldType::WideText));
        row.open();
        row.append();
        buttonEdit->bind(&row, u"name"_s);
        auto* lookup = make<GridLookupBox>(&form, u"lkp"_s);
        // Grid mode on, so the check after the walk shows it turned off.
        lookup->setGridMode(true);
        auto* date = make<ShDateEdit>(&form, u"dat"_s);
        auto* dbDate = make<DbDateEdit>(&form, u"dbdat"_s);
        auto* calendar = make<QCalendarWidget>(&form, u"cal"_s);
        // A Jalali calendar set here, so the calendar check after the walk shows a change.
        calendar->setCalendar(QCalendar(QCalendar::System::Jalali));
        auto* shell = make<QComboBox>(&form, u"shl"_s, "TcxShellComboBox");
        auto* timer0 = make<QTimer>(&form, u"tmr0"_s);
        // timer0 has no tag and takes timer_val(); timer5's tag of 5 keeps its 1234.
        timer0->setInterval(1234);
        auto* timer5 = make<QTimer>(&form, u"tmr5"_s);
        timer5->setInterval(1234);
        timer5->setProperty("tag", 5);
        // A query owned by the window, which the walk gives its fetch settings.
        auto* query = new Dataset(u"qry"_s, &form);
        auto* tree = make<QTreeView>(&form, u"tre"_s);
        QStandardItemModel treeModel(2, 3);
        tree->setModel(&treeModel);
        // One control a row down the left edge, none in a layout.
        int y = 0;
        // Direct child widgets only, in creation order, 26 pixels apart; the text editor is the
        // eighth (label, panel, button, group, radio group, spin box, memo, text), so its top is 7
        // × 26 = 182.
        for (QWidget* w : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            w->setGeometry(10, y, 200, 24);
            y += 26;
        }
        // A size the calendar can be painted in.
        calendar->resize(260, 180);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        p->componentpaint(&form);

        // Direction: right to left, but for the shell combo box.
        QCOMPARE(form.layoutDirection(), Qt::RightToLeft);
        // Every listed control is set right to left; the button and the shell combo box are
        // checked apart.
        for (QWidget* w : QList<QWidget*>{label, panel, group, radios, spin, memo, text, check, combo, dbCombo, blob,
                                          mask, time, currency, calc, buttonEdit, lookup, date, dbDate, calendar})
            QVERIFY2(w->layoutDirection() == Qt::RightToLeft, qPrintable(w->objectName()));
        QCOMPARE(shell->layoutDirection(), Qt::LeftToRight);
        // A button gets its anchors alone, its direction from the window.
        QVERIFY(!button->testAttribute(Qt::WA_SetLayoutDirection));

        // Alignment: text to the right, numbers and times to the left, whatever the direction.
        const Qt::Alignment right = Qt::AlignRight | Qt::AlignAbsolute, left = Qt::AlignLeft | Qt::AlignAbsolute;
        QCOMPARE(text->alignment() & Qt::AlignHorizontal_Mask, right);
        QCOMPARE(buttonEdit->alignment() & Qt::AlignHorizontal_Mask, right);
        QCOMPARE(mask->alignment() & Qt::AlignHorizontal_Mask, left);
        QCOMPARE(spin->alignment() & Qt::AlignHorizontal_Mask, left);
        QCOMPARE(currency->alignment() & Qt::AlignHorizontal_Mask, left);
        QCOMPARE(time->alignment() & Qt::AlignHorizontal_Mask, left);
        QCOMPARE(memo->document()->defaultTextOption().alignment(), right);
        QCOMPARE(group->alignment(), right);
        QCOMPARE(radios->alignment(), right);

        // Formats and lists.
        QCOMPARE(currency->decimals(), 0);
        QVERIFY(currency->isGroupSeparatorShown());
        QCOMPARE(calc->decimals(), 2);
        QVERIFY(calc->isGroupSeparatorShown());
        QCOMPARE(time->displayFormat(), u"HH:mm:ss"_s);
        QVERIFY(!dbCombo->isEditable());
        QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(blob->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QVERIFY(!label->autoFillBackground());
        QVERIFY(!lookup->gridMode()); // search_lookup absent: filtering with a contains match
        // The language query is closed: the month calendar takes the system calendar.
        QCOMPARE(calendar->calendar().name(), QCalendar().name());
        // The data-aware date editor is marked to use the system calendar; the plain one gets no
        // such property.
        QCOMPARE(dbDate->property("UseSystemCalendar").toBool(), true);
        QVERIFY(!date->property("UseSystemCalendar").isValid());

        // Timers, queries, tree lists.
        QCOMPARE(timer0->interval(), p->timer_val());
        // The tagged timer keeps its interval.
        QCOMPARE(timer5->interval(), 1234);
        // With the loader switch empty the query fetches all rows, requires its fields and gets no
        // edit error handler.
        QCOMPARE(query->property("FetchAll").toString(), u"true"_s);
        QVERIFY(query->requiredFields());
        QVERIFY(!query->onEditError);
        QCOMPARE(tree->header()->defaultAlignment() & Qt::AlignHorizontal_Mask, right);
        // enter_as_tab is empty, so Enter does not move to the next cell.
        QCOMPARE(tree->property("GoToNextCellOnEnter").toBool(), false);

        // The focus colour of a focused editor, the disabled text colour, the pickers' handlers.
        form.activateWindow();
        // Focus changes only reach an active window.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        text->setFocus();
        QTRY_VERIFY(text->hasFocus());
        // The focused editor paints the focus colour; the mask editor, not focused, does not.
        QCOMPARE(paintedAt(text), QColor(255, 255, 81));
        QVERIFY(paintedAt(mask) != QColor(255, 255, 81));
        mask->setEnabled(false);
        mask->ensurePolished();
        // Disabled text is black.
        QCOMPARE(mask->palette().color(QPalette::Disabled, QPalette::Text), QColor(Qt::black));
        date->setFocus();
        QTRY_VERIFY(date->hasFocus());
        // The date editor carries the focus colour in its palette while it has the focus, and
        // loses it when the focus moves.
        QCOMPARE(date->palette().color(QPalette::Base), QColor(255, 255, 81));
        text->setFocus();
        QTRY_VERIFY(text->hasFocus());
        QVERIFY(date->palette().color(QPalette::Base) != QColor(255, 255, 81));

        // Keys: Del empties and Alt+Enter presses the button of a button editor; the keypad's
        // "*" scales a currency value by a thousand, the main keyboard's does not.
        row.field(u"name"_s).setValue(u"متن"_s);
        // The bound editor shows the field's value.
        QCOMPARE(buttonEdit->text(), u"متن"_s);
        QSignalSpy pressed(buttonEdit, &DbButtonEdit::buttonClicked);
        buttonEdit->setFocus();
        QTest::keyClick(buttonEdit, Qt::Key_Delete);
        QCOMPARE(buttonEdit->text(), QString());
        // The field is emptied too, not only the editor.
        QVERIFY(row.field(u"name"_s).asString().isEmpty());
        QTest::keyClick(buttonEdit, Qt::Key_Return, Qt::AltModifier);
        QCOMPARE(pressed.count(), 1);
        text->setText(u"abc"_s);
        text->setCursorPosition(0);
        QTest::keyClick(text, Qt::Key_Delete); // no clear key on a text editor: one letter goes
        QCOMPARE(text->text(), u"bc"_s);
        currency->setValue(5);
        QTest::keyClick(currency, Qt::Key_Asterisk, Qt::KeypadModifier);
        QCOMPARE(currency->value(), 5000.0);
        // The plain asterisk neither multiplies nor is taken as a character: the value stays 5000.
        QTest::keyClick(currency, Qt::Key_Asterisk);
        QCOMPARE(currency->value(), 5000.0);
        // The combo box does not drop its list down on the focus with "lookup" absent.
        combo->addItem(u"a"_s);
        combo->setFocus();
        QTRY_VERIFY(combo->hasFocus());
        // Lets any popup the focus would open appear before the check.
        QCoreApplication::processEvents();
        QVERIFY(!combo->view()->isVisible());

        // Anchored to the top right: a wider window keeps the controls' distance to its right edge.
        const int gap = form.width() - text->geometry().right();
        // QTRY waits for the moves that follow the resize.
        form.resize(form.width() + 150, form.height());
        QTRY_COMPARE(form.width() - text->geometry().right(), gap);
        // The top stays at the eighth row, 182.
        QCOMPARE(text->y(), 7 * 26);
    }

    // The registry switches: fetch settings and error handlers of queries, lists that open on
    // the focus, Enter as Tab in tree lists, the search switch, and a switch that is no value.
    void registrySwitches()
    {
        QWidget form;
        form.resize(500, 400);
        auto* closedQuery = new Dataset(u"q_closed"_s, &form);
        auto* openQuery = new Dataset(u"q_open"_s, &form);
        // Opened below with a fetch count of 100 already set, equal to the loader switch.
        auto* openSameRows = new Dataset(u"q_open100"_s, &form);
        for (Dataset* q : {closedQuery, openQuery, openSameRows}) {
            q->setInMemory(true);
            q->addField(FieldDef::data(u"id"_s, FieldType::Integer));
        }
        openQuery->open();
        openSameRows->setProperty("FetchRows", 100);
        openSameRows->open();
        auto* combo = make<QComboBox>(&form, u"cmb"_s);
        combo->addItems({u"a"_s, u"b"_s});
        combo->setGeometry(10, 10, 150, 24);
        auto* lookup = make<GridLookupBox>(&form, u"lkp"_s);
        lookup->setGridMode(true);
        lookup->setGeometry(10, 40, 150, 24);
        auto* tree = make<QTreeView>(&form, u"tre"_s);
        QStandardItemModel model(2, 2);
        tree->setModel(&model);
        tree->setGeometry(10, 80, 300, 200);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        // loader 100, lookup 1, enter_as_tab true and search_lookup 0, read by the walk that
        // follows.
        setReg(u"loader"_s, u"100"_s);
        setReg(u"lookup"_s, u"1"_s);
        setReg(u"enter_as_tab"_s, u"true"_s);
        setReg(u"search_lookup"_s, u"0"_s);
        p->componentpaint(&form);

        // A closed query takes the fetch count and fetches in steps, drops its required fields and
        // gets all four error handlers.
        QCOMPARE(closedQuery->property("FetchAll").toString(), u"false"_s);
        QCOMPARE(closedQuery->property("FetchRows").toInt(), 100);
        QVERIFY(!closedQuery->requiredFields());
        QVERIFY(closedQuery->onEditError && closedQuery->onPostError && closedQuery->onDeleteError &&
                closedQuery->onUpdateError);
        // An open query refuses another fetch count: it gets "FetchAll" alone.
        QCOMPARE(openQuery->property("FetchAll").toString(), u"false"_s);
        // The open query keeps its required fields and gets no error handler.
        QVERIFY(!openQuery->property("FetchRows").isValid());
        QVERIFY(openQuery->requiredFields());
        QVERIFY(!openQuery->onPostError);
        // An open query whose count already equals the switch is treated like the closed one:
        // required fields off, handlers set.
        QVERIFY(!openSameRows->requiredFields());
        QVERIFY(openSameRows->onPostError);
        QVERIFY(lookup->gridMode()); // search_lookup "0": the window's own setting stays

        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // Focus on the tree first, so that focusing the combo box below is a change.
        tree->setFocus();
        QTRY_VERIFY(tree->hasFocus());
        combo->setFocus();
        // With lookup 1 the combo box drops its list on the focus.
        QTRY_VERIFY(combo->view()->isVisible());
        combo->hidePopup();

        tree->setFocus();
        tree->setCurrentIndex(model.index(0, 0));
        // Enter moves to the next cell and, from the last of the two columns, to the first cell of
        // the next row.
        QTest::keyClick(tree, Qt::Key_Return);
        QCOMPARE(tree->currentIndex(), model.index(0, 1));
        QTest::keyClick(tree, Qt::Key_Return);
        QCOMPARE(tree->currentIndex(), model.index(1, 0));

        // A switch that is no Boolean ends the styling before the first component; so does a
        // fetch count that is no number.
        QWidget other;
        // Left to right on both, so any change the failing walk makes shows.
        other.setLayoutDirection(Qt::LeftToRight);
        auto* edit = make<QLineEdit>(&other, u"txt"_s);
        edit->setLayoutDirection(Qt::LeftToRight);
        setReg(u"lookup"_s, u"yes"_s);
        QVERIFY_THROWS_EXCEPTION(RuntimeError, p->componentpaint(&other));
        // The window is already right to left when the throw comes, but its line edit keeps its
        // direction and has no ImmediatePost.
        QCOMPARE(other.layoutDirection(), Qt::RightToLeft);
        QCOMPARE(edit->layoutDirection(), Qt::LeftToRight);
        QVERIFY(!edit->property("ImmediatePost").isValid());
        setReg(u"lookup"_s, QString());
        // A fetch count that is not a number throws in the same way.
        setReg(u"loader"_s, u"many"_s);
        QVERIFY_THROWS_EXCEPTION(RuntimeError, p->componentpaint(&other));
        QVERIFY(!edit->property("ImmediatePost").isValid());
    }
};

TAVRIX_TEST_MAIN(TestFormStyling)
#include "test_form_styling.moc"
