// The grid's declared columns on a real grid: each kind of column driven by key presses and
// clicks, grouping with group summaries, the column filter lists in the header, the footer
// following the rows, and the right-to-left finish.
#include "foundation/core/ini_file.h"
#include "foundation/data_grid.h"
#include "foundation/dataset.h"
#include "foundation/dataset_model.h"
#include "foundation/db_editors.h"
#include "foundation/grid_cell_view.h"
#include "foundation/grid_filter_proxy.h"
#include "foundation/grid_group_model.h"
#include "foundation/grid_header.h"
#include "foundation/grid_lookup_box.h"
#include "foundation/u_dm.h"
#include "tests/support/db_fixture.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestGridColumns : public QObject {
    Q_OBJECT

    DbFixture db;
    Tpatern* p = nullptr;
    std::unique_ptr<Tdm> data;
    std::unique_ptr<QWidget> window;
    Dataset* units = nullptr;
    Dataset* ds = nullptr;
    GridTableView* grid = nullptr;
    int buttonRuns = 0;
    QString buttonSaw;
    std::function<void()> buttonAlso; // more work of the ellipsis handler

    QModelIndex cell(int id, const QString& field) const
    {
        return grid->proxy()->mapFromSource(grid->model()->index(ds->rowOfKey(id), grid->sourceColumn(field)));
    }
    // An editor of a cell is a widget on the table's viewport.
    QWidget* openEditor() const
    {
        for (QWidget* w : grid->cells()->viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (w->isVisible())
                return w;
        return nullptr;
    }
    void focusCell(int id, const QString& field)
    {
        GridCellView* cells = grid->cells();
        cells->setFocus();
        cells->setCurrentIndex(cell(id, field));
        QCOMPARE(ds->recNo(), ds->rowOfKey(id));
    }
    // Typed letters beyond Latin-1, as a keyboard sends them.
    static void typeLetters(QWidget* w, const QString& text)
    {
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w, &release);
        }
    }
    QVariantList ids() const
    {
        QVariantList out;
        for (int r = 0; r < grid->shownRowCount(); ++r)
            out << grid->shownValue(r, u"id"_s);
        return out;
    }

private slots:
    void initTestCase()
    {
        const QString err = db.start(test_env::uniqueDatabaseName(u"gridcols"_s));
        QVERIFY2(err.isEmpty(), qPrintable(err));
        p = db.services.get();
        data = std::make_unique<Tdm>();
        db.exec(u"create table dbo.t_unit (id integer primary key, vahed varchar(20))"_s);
        db.exec(u"insert into t_unit values (1, 'کیلوگرم'), (2, 'متر'), (3, 'عدد')"_s);
        db.exec(u"create table dbo.t_cols (id integer primary key, name varchar(50), note varchar(50), "
                u"unit_id integer, flag boolean, amount varchar(50), tarikh varchar(10), grp varchar(10))"_s);
        window = std::make_unique<QWidget>();
        units = new Dataset(u"t_unit"_s, window.get());
        units->setConnection(&p->con);
        units->setSql(u"select * from t_unit order by id"_s);
        ds = new Dataset(u"t_cols"_s, window.get());
        ds->setConnection(&p->con);
        ds->setSql(u"select * from t_cols order by id"_s);
        using T = FieldType;
        ds->addFields({FieldDef::data(u"id"_s, T::Integer), FieldDef::data(u"name"_s, T::WideText),
                       FieldDef::data(u"note"_s, T::WideText), FieldDef::data(u"unit_id"_s, T::Integer),
                       FieldDef::data(u"flag"_s, T::Boolean), FieldDef::data(u"amount"_s, T::WideText),
                       FieldDef::data(u"tarikh"_s, T::Text), FieldDef::data(u"grp"_s, T::WideText)});
        ds->addField(FieldDef::lookup(u"unit_lo"_s, u"واحد"_s, 20, units, u"unit_id"_s, u"id"_s, u"vahed"_s));
        grid = new GridTableView(window.get());
        grid->setDataset(ds);
        window->resize(900, 400);
        grid->resize(900, 400);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanupTestCase()
    {
        window.reset();
        data.reset();
        db.stop();
    }
    void init()
    {
        if (ds->active() && ds->editing())
            ds->cancel();
        db.exec(u"truncate t_cols"_s);
        db.exec(u"insert into t_cols values (1,'a','n1',1,false,'1234567','1403/01/15','b'),"
                u"(2,'b','n2',2,true,'1000','1403/02/01','bb'),(3,'c','n3',null,false,'x','','b'),"
                u"(4,'d','n4',3,true,'250.4',null,'a')"_s);
        ds->close();
        ds->open();
        buttonRuns = 0;
        buttonSaw.clear();
        buttonAlso = nullptr;
        grid->clearGrouping();
        grid->clearFilter();
        grid->declareColumns({
            GridColumn(u"id"_s),
            GridColumn(u"name"_s).edit(),
            GridColumn(u"note"_s).edit().ellipsis([this] {
                ++buttonRuns;
                buttonSaw = ds->field(u"note"_s).asString();
                if (buttonAlso)
                    buttonAlso();
            }),
            GridColumn(u"unit_lo"_s).lookup().edit(),
            GridColumn(u"flag"_s).check().edit(),
            GridColumn(u"amount"_s).displayFormat(u",0"_s).withHint(u"مبلغ نهایی"_s),
            GridColumn(u"tarikh"_s).masked(u"9999/99/99"_s).edit(),
            GridColumn(u"grp"_s),
        });
    }

    // Every kind of column, driven from the keyboard on a real grid: what opens, and what the
    // row holds afterwards.
    void columnKinds_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("opener");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("editorClass");
        QTest::addColumn<QString>("checked"); // the field read afterwards
        QTest::addColumn<QVariant>("value");

        QTest::newRow("editable text") << u"name"_s << int(Qt::Key_Z) << u"y"_s << u"QLineEdit"_s << u"name"_s
                                       << QVariant(u"zy"_s);
        QTest::newRow("read-only: a key starts nothing")
            << u"amount"_s << int(Qt::Key_5) << QString() << QString() << u"amount"_s << QVariant(u"1234567"_s);
        QTest::newRow("read-only id") << u"id"_s << int(Qt::Key_F2) << QString() << QString() << u"id"_s
                                      << QVariant(1);
        QTest::newRow("lookup: the next unit of the list sets the key")
            << u"unit_lo"_s << int(Qt::Key_F2) << QString() << u"QComboBox"_s << u"unit_id"_s << QVariant(2);
        QTest::newRow("check box by space") << u"flag"_s << int(Qt::Key_Space) << QString() << QString()
                                            << u"flag"_s << QVariant(true);
        QTest::newRow("mask: digits fill the date") << u"tarikh"_s << int(Qt::Key_F2) << u"14021230"_s
                                                    << u"QLineEdit"_s << u"tarikh"_s << QVariant(u"1402/12/30"_s);
        QTest::newRow("mask: a half-typed date is not taken")
            << u"tarikh"_s << int(Qt::Key_F2) << u"1402"_s << u"QLineEdit"_s << u"tarikh"_s
            << QVariant(u"1403/01/15"_s);
        QTest::newRow("ellipsis: text edits as typed") << u"note"_s << int(Qt::Key_F2) << u"q"_s << u"QWidget"_s
                                                       << u"note"_s << QVariant(u"n1q"_s);
    }
    void columnKinds()
    {
        QFETCH(QString, field);
        QFETCH(int, opener);
        QFETCH(QString, typed);
        QFETCH(QString, editorClass);
        QFETCH(QString, checked);
        QFETCH(QVariant, value);
        focusCell(1, field);
        GridCellView* cells = grid->cells();
        QTest::keyClick(cells, Qt::Key(opener));
        QWidget* editor = openEditor();
        QVERIFY2(editor ? editor->inherits(qPrintable(editorClass)) : editorClass.isEmpty(),
                 editor ? editor->metaObject()->className() : "no editor");
        if (editor) {
            if (field == u"unit_lo"_s) {
                auto* box = qobject_cast<QComboBox*>(editor);
                QCOMPARE(box->count(), 3);
                QCOMPARE(box->currentText(), u"کیلوگرم"_s);
                QTest::keyClick(box, Qt::Key_Down);
            } else {
                QWidget* target = editor->focusProxy() ? editor->focusProxy() : editor;
                if (field == u"tarikh"_s) {
                    QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
                    QTest::keyClick(target, Qt::Key_Backspace);
                }
                if (field == u"note"_s)
                    QTest::keyClick(target, Qt::Key_End);
                QTest::keyClicks(target, typed);
                QTest::keyClick(target, Qt::Key_Return);
                // A half-typed date keeps its editor open, as typed, until it is completed or
                // the edit is cancelled.
                if (field == u"tarikh"_s && typed.size() < 8) {
                    QVERIFY(openEditor());
                    QCOMPARE(qobject_cast<QLineEdit*>(target)->text(), u"1402//"_s);
                    QTest::keyClick(target, Qt::Key_Escape);
                }
            }
            QTRY_VERIFY(!openEditor());
        }
        QCOMPARE(ds->recNo(), ds->rowOfKey(1));
        QCOMPARE(ds->field(checked).value(), value);
        if (field == u"unit_lo"_s)
            QCOMPARE(cell(1, u"unit_lo"_s).data().toString(), u"متر"_s);
        // What was taken reaches the database when the row is left.
        if (ds->editing()) {
            ds->post();
            QCOMPARE(db.services->datasetretunstr(u"select "_s + checked + u"::text as str from t_cols where id = 1"_s),
                     value.toString());
        }
        // A read-only dataset takes no edit, through any kind of column.
        ds->setReadOnly(true);
        const QVariant held = ds->field(checked).value();
        QTest::keyClick(grid->cells(), Qt::Key(opener));
        QVERIFY(!openEditor());
        QCOMPARE(ds->field(checked).value(), held);
        ds->setReadOnly(false);
    }

    // Something moves the dataset's cursor while a cell's editor is open: what was typed goes
    // to the row it was typed on, before the cursor leaves it, and never to another row.
    void editorKeepsToItsRow_data()
    {
        QTest::addColumn<QString>("mover");
        QTest::addColumn<int>("cursorOn");   // id of the current row afterwards
        QTest::addColumn<QString>("stored"); // row 1's name in the database afterwards
        QTest::newRow("a locate") << u"locate"_s << 3 << u"axyz"_s;
        QTest::newRow("another window's grid") << u"other grid"_s << 3 << u"axyz"_s;
        QTest::newRow("a refresh") << u"refresh"_s << 1 << u"axyz"_s;
        QTest::newRow("Escape takes the typing back") << u"escape"_s << 1 << u"a"_s;
    }
    void editorKeepsToItsRow()
    {
        QFETCH(QString, mover);
        QFETCH(int, cursorOn);
        QFETCH(QString, stored);
        QWidget otherWindow;
        auto* other = new GridTableView(&otherWindow);
        other->setDataset(ds);
        otherWindow.resize(400, 300);
        otherWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&otherWindow));

        window->activateWindow();
        focusCell(1, u"name"_s);
        QTest::keyClick(grid->cells(), Qt::Key_F2);
        QWidget* editor = openEditor();
        QVERIFY(editor);
        QTest::keyClick(editor, Qt::Key_End);
        QTest::keyClicks(editor, u"xyz"_s);
        QVERIFY(openEditor());

        if (mover == u"locate"_s)
            QVERIFY(ds->locate(u"id"_s, 3));
        else if (mover == u"other grid"_s)
            other->cells()->setCurrentIndex(
                other->proxy()->mapFromSource(other->model()->index(ds->rowOfKey(3), other->sourceColumn(u"name"_s))));
        else if (mover == u"refresh"_s)
            ds->refresh();
        else
            QTest::keyClick(editor, Qt::Key_Escape);

        QTRY_VERIFY(!openEditor());
        QCOMPARE(ds->field(u"id"_s).asInteger(), cursorOn);
        QVERIFY(!ds->editing());
        QCOMPARE(db.services->datasetretunstr(u"select name as str from t_cols where id = 1"_s), stored);
        QCOMPARE(db.services->datasetretunstr(u"select name as str from t_cols where id = 3"_s), u"c"_s);
        QCOMPARE(ds->valueAt(ds->rowOfKey(1), ds->fieldIndex(u"name"_s)).toString(), stored);
        QCOMPARE(ds->valueAt(ds->rowOfKey(3), ds->fieldIndex(u"name"_s)).toString(), u"c"_s);
    }

    // The ellipsis button runs the column's handler, after the typed text reached the row.
    void ellipsisRunsItsHandler()
    {
        focusCell(2, u"note"_s);
        QTest::keyClick(grid->cells(), Qt::Key_F2);
        QWidget* editor = openEditor();
        QVERIFY(editor);
        QTest::keyClick(editor->focusProxy(), Qt::Key_End);
        QTest::keyClicks(editor->focusProxy(), u"!"_s);
        auto* button = editor->findChild<QToolButton*>(u"cell_button"_s);
        QVERIFY(button && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(buttonRuns, 1);
        QCOMPARE(buttonSaw, u"n2!"_s);
        QTRY_VERIFY(!openEditor());
        // A read-only cell's double click opens nothing and runs nothing.
        const QRect r = grid->cells()->visualRect(cell(2, u"amount"_s));
        QTest::mouseDClick(grid->cells()->viewport(), Qt::LeftButton, {}, r.center());
        QVERIFY(!openEditor());
        QCOMPARE(buttonRuns, 1);
    }

    // A handler that waits on an answer runs an event loop while its button's click is still
    // on the stack: the closed editor and its button live until the handler returns.
    void ellipsisHandlerThatWaits()
    {
        focusCell(1, u"note"_s);
        QTest::keyClick(grid->cells(), Qt::Key_F2);
        QPointer<QWidget> editor = openEditor();
        QVERIFY(editor);
        QPointer<QToolButton> button = editor->findChild<QToolButton*>(u"cell_button"_s);
        QVERIFY(button);
        bool aliveAfterLoop = false;
        buttonAlso = [&] {
            QEventLoop loop;
            QTimer::singleShot(0, &loop, &QEventLoop::quit);
            loop.exec();
            aliveAfterLoop = button && editor;
        };
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(buttonRuns, 1);
        QVERIFY(aliveAfterLoop);
        QVERIFY(editor && !editor->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!editor);
        QVERIFY(!openEditor());
        // The cell opens again as before.
        QTest::keyClick(grid->cells(), Qt::Key_F2);
        QVERIFY(openEditor());
        QTest::keyClick(openEditor()->focusProxy(), Qt::Key_Escape);
    }

    // Numbers in a column with a display format show thousands separators; other texts stay.
    void displayFormatAndHint()
    {
        QCOMPARE(grid->cellText(cell(1, u"amount"_s)), u"1,234,567"_s);
        QCOMPARE(grid->cellText(cell(2, u"amount"_s)), u"1,000"_s);
        QCOMPARE(grid->cellText(cell(3, u"amount"_s)), u"x"_s);
        QCOMPARE(grid->cellText(cell(4, u"amount"_s)), u"250"_s);
        QCOMPARE(grid->cellText(cell(1, u"name"_s)), u"a"_s);
        const int src = grid->sourceColumn(u"amount"_s);
        QCOMPARE(grid->proxy()->headerData(src, Qt::Horizontal, Qt::ToolTipRole).toString(), u"مبلغ نهایی"_s);
        QVERIFY(grid->proxy()->headerData(grid->sourceColumn(u"name"_s), Qt::Horizontal, Qt::ToolTipRole).isNull());
        // Only the declared columns are shown, in the declared order.
        QCOMPARE(grid->visibleFields(), (QStringList{u"id"_s, u"name"_s, u"note"_s, u"unit_lo"_s, u"flag"_s,
                                                     u"amount"_s, u"tarikh"_s, u"grp"_s}));
    }

    // Grouping by a column: a group row per value with the number of rows and the group sum,
    // ticks on a group row tick its rows, and the sums follow a changed value.
    void groupingWithGroupSum()
    {
        using Kind = GridTableView::SummaryKind;
        grid->column(u"amount"_s)->group = {Kind::Sum, u"جمع ,0"_s};
        grid->column(u"amount"_s)->groupFooter = {Kind::Max, u"بیشترین ,0"_s};
        // The header's menu groups by the column it was opened on.
        QHeaderView* header = grid->cells()->horizontalHeader();
        const int grp = grid->sourceColumn(u"grp"_s);
        grid->cells()->scrollTo(cell(1, u"grp"_s));
        emit header->customContextMenuRequested(QPoint(header->sectionViewportPosition(grp) + 5, 5));
        QMenu* menu = grid->findChild<QMenu*>(u"header_menu"_s);
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        menu->actions().first()->trigger();
        menu->close();
        QCOMPARE(grid->groupField(), u"grp"_s);
        QVERIFY(grid->groupView()->isVisible());
        QVERIFY(!grid->cells()->isVisible());
        GridGroupModel* g = grid->groups();
        QCOMPARE(g->groupCount(), 3);
        QCOMPARE(g->groupValue(0), u"a"_s);
        QCOMPARE(g->groupValue(1), u"b"_s);
        QCOMPARE(g->groupValue(2), u"bb"_s);
        const int amount = grid->sourceColumn(u"amount"_s);
        const int first = grid->cells()->visibleColumnsInVisualOrder().first();
        QCOMPARE(g->index(1, first).data().toString(), u"grp : b (2)"_s);
        // The text 'x' is no number and adds nothing.
        QCOMPARE(g->index(1, amount).data().toString(), u"جمع 1,234,567"_s);
        QCOMPARE(g->index(2, amount).data().toString(), u"جمع 1,000"_s);
        // Under the group: its two rows, then its footer with the group footer's summary.
        QCOMPARE(g->rowCount(g->groupIndex(1)), 3);
        const QModelIndex foot = g->index(2, amount, g->groupIndex(1));
        QVERIFY(g->isGroupFooter(foot));
        QCOMPARE(foot.data().toString(), u"بیشترین 1,234,567"_s);
        QCOMPARE(g->index(0, amount, g->groupIndex(1)).data(Qt::EditRole).toString(), u"1234567"_s);

        // Ticking the group row ticks both of its invoices.
        QTreeView* tv = grid->groupView();
        tv->selectionModel()->select(g->groupIndex(1), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QCOMPARE(grid->selectedKeys(), (QVariantList{1, 3}));

        // Clicking a row under a group makes it the dataset's current row.
        const QModelIndex row4 = g->indexOfShownRow(grid->proxy()->mapFromSource(grid->model()->index(ds->rowOfKey(4), 0)).row(), first);
        QVERIFY(row4.isValid());
        QTest::mouseClick(tv->viewport(), Qt::LeftButton, {}, tv->visualRect(row4).center());
        QCOMPARE(ds->field(u"id"_s).asInteger(), 4);

        // A changed amount changes the group's sum.
        QVERIFY(ds->locate(u"id"_s, 3));
        ds->edit();
        ds->field(u"amount"_s).setValue(u"3"_s);
        ds->post();
        QTRY_COMPARE(g->index(1, amount).data().toString(), u"جمع 1,234,570"_s);

        // The filter row stays over its columns while the rows are grouped.
        grid->setFilterRowVisible(true);
        QHeaderView* gh = grid->groupView()->header();
        auto* editor = grid->findChild<QLineEdit*>(u"filter_amount"_s);
        QVERIFY(editor);
        const int left = gh->viewport()->mapTo(grid, QPoint(gh->sectionViewportPosition(amount), 0)).x();
        QTRY_COMPARE(editor->mapTo(grid, QPoint(0, 0)).x(), left);
        grid->setFilterRowVisible(false);

        // The grouping is part of the stored layout.
        IniFile ini;
        grid->storeLayout(ini);
        GridTableView other;
        other.setDataset(ds);
        other.restoreLayout(ini);
        QCOMPARE(other.groupField(), u"grp"_s);
        QCOMPARE(other.groups()->groupCount(), 3);

        grid->clearGrouping();
        QVERIFY(grid->cells()->isVisible());
        QVERIFY(!grid->groupView()->isVisible());
        grid->column(u"amount"_s)->group = grid->column(u"amount"_s)->groupFooter = {};
    }

    // The groups are rebuilt as rows change: a group the user closed stays closed, found by
    // its value even when the groups before it come and go.
    void closedGroupsStayClosed()
    {
        grid->groupBy(u"grp"_s);
        GridGroupModel* g = grid->groups();
        QTreeView* tv = grid->groupView();
        QCOMPARE(g->groupCount(), 3);
        QCOMPARE(g->groupValue(1), u"b"_s);
        tv->collapse(g->groupIndex(1));
        QVERIFY(!tv->isExpanded(g->groupIndex(1)));

        // Row 4 leaves group "a" for a new group "c": "b" is now the first group.
        QVERIFY(ds->locate(u"id"_s, 4));
        ds->edit();
        ds->field(u"grp"_s).setValue(u"c"_s);
        ds->post();
        QTRY_COMPARE(g->groupValue(0), u"b"_s);
        QCOMPARE(g->groupCount(), 3);
        QVERIFY(!tv->isExpanded(g->groupIndex(0)));
        QVERIFY(tv->isExpanded(g->groupIndex(1)));
        QVERIFY(tv->isExpanded(g->groupIndex(2)));

        // Opened again, it stays open through the next change.
        tv->expand(g->groupIndex(0));
        QVERIFY(ds->locate(u"id"_s, 2));
        ds->edit();
        ds->field(u"amount"_s).setValue(u"7"_s);
        ds->post();
        QVERIFY(tv->isExpanded(g->groupIndex(0)));

        // Grouping by another column starts with every group open.
        tv->collapse(g->groupIndex(0));
        grid->groupBy(u"name"_s);
        grid->groupBy(u"grp"_s);
        for (int i = 0; i < g->groupCount(); ++i)
            QVERIFY(tv->isExpanded(g->groupIndex(i)));
        grid->clearGrouping();
    }

    // A lookup's open list, in a grid's cell and in a form's combo alike, follows the window's
    // grid mode: with it off, typing narrows the list to what contains the text and Enter takes
    // the entry shown; in grid mode the list stays whole.
    void lookupListsFollowTheGridMode_data()
    {
        QTest::addColumn<bool>("gridMode");
        QTest::newRow("full features: the list narrows") << false;
        QTest::newRow("grid mode: the list stays whole") << true;
    }
    void lookupListsFollowTheGridMode()
    {
        QFETCH(bool, gridMode);
        QWidget form;
        auto* lay = new QVBoxLayout(&form);
        auto* g = new GridTableView(&form);
        g->setDataset(ds);
        g->declareColumns({GridColumn(u"id"_s), GridColumn(u"unit_lo"_s).lookup().edit()});
        auto* combo = new DbLookupCombo(&form);
        combo->bind(ds, u"unit_lo"_s);
        lay->addWidget(g);
        lay->addWidget(combo);
        form.resize(500, 400);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        p->cxgridmod(&form, gridMode);
        QCOMPARE(g->gridMode(), gridMode);

        const auto shownEntries = [](GridLookupBox* box) {
            QStringList out;
            auto* list = qobject_cast<QListView*>(box->view());
            for (int r = 0; r < box->count(); ++r)
                if (!list->isRowHidden(r))
                    out << box->itemText(r);
            return out;
        };
        const QStringList all{u"کیلوگرم"_s, u"متر"_s, u"عدد"_s};
        // Typing "مت" in the open list: only "متر" contains it, and Enter takes it.
        const auto typeInList = [&](GridLookupBox* box) {
            QCOMPARE(box->gridMode(), gridMode);
            box->showPopup();
            QTRY_VERIFY(box->view()->isVisible());
            QCOMPARE(shownEntries(box), all);
            typeLetters(box->view(), u"مت"_s);
            QCOMPARE(shownEntries(box), gridMode ? all : QStringList{u"متر"_s});
            if (!gridMode) {
                QTest::keyClick(box->view(), Qt::Key_Backspace);
                QCOMPARE(shownEntries(box).size(), 2); // "متر" and "عدد" hold a "م"
                typeLetters(box->view(), u"ت"_s);
                // Enter takes the one entry left.
                QTest::keyClick(box->view(), Qt::Key_Return);
                QTRY_COMPARE(ds->field(u"unit_id"_s).asInteger(), 2);
                ds->cancel();
            } else {
                box->hidePopup();
            }
        };

        // The grid's lookup cell of row 4 (unit 3).
        g->cells()->setFocus();
        g->cells()->setCurrentIndex(g->proxy()->mapFromSource(g->model()->index(ds->rowOfKey(4), g->sourceColumn(u"unit_lo"_s))));
        QTest::keyClick(g->cells(), Qt::Key_F2);
        auto* cellBox = g->cells()->viewport()->findChild<GridLookupBox*>(u"cell_lookup"_s);
        QVERIFY(cellBox);
        typeInList(cellBox);

        // The form's combo on the same row.
        QCOMPARE(combo->currentText(), u"عدد"_s);
        typeInList(combo);
        // Closed, the list is whole again.
        QTRY_VERIFY(!combo->view()->isVisible());
        QCOMPARE(shownEntries(combo), all);
        QCOMPARE(combo->listFilter(), QString());
    }

    // The header's drop-down of a column lists its values; a choice filters to exactly that
    // value (not to the values that contain it) and "(All)" clears it.
    void columnFilterList()
    {
        GridHeader* h = qobject_cast<GridHeader*>(grid->cells()->horizontalHeader());
        QVERIFY(h);
        const int src = grid->sourceColumn(u"grp"_s);
        grid->cells()->scrollTo(cell(1, u"grp"_s));
        const QRect b = h->filterButtonRect(src);
        QVERIFY(b.isValid());
        QCOMPARE(grid->columnFilterValues(u"grp"_s), (QStringList{u"a"_s, u"b"_s, u"bb"_s}));
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, b.center());
        QMenu* menu = grid->columnFilterMenu();
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        QStringList texts;
        QAction* pick = nullptr;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator())
                continue;
            texts << a->text();
            if (a->text() == u"b"_s)
                pick = a;
        }
        QCOMPARE(texts.size(), 4); // (All) and the three values
        QVERIFY(pick);
        pick->trigger();
        menu->close();
        QCOMPARE(ids(), (QVariantList{1, 3}));
        QCOMPARE(grid->filterCondition(u"grp"_s), u"=b"_s);
        QCOMPARE(grid->filterText(), u"grp = 'b'"_s);
        QVERIFY(grid->columnFiltered(src));

        // The column's filter goes through the filter row's condition, so the filter row clears it.
        grid->setFilterCondition(u"grp"_s, u"b"_s);
        QCOMPARE(ids(), (QVariantList{1, 2, 3}));
        grid->showColumnFilter(u"grp"_s);
        QTRY_VERIFY(grid->columnFilterMenu() && grid->columnFilterMenu()->isVisible());
        grid->columnFilterMenu()->actions().first()->trigger();
        grid->columnFilterMenu()->close();
        QCOMPARE(ids().size(), 4);
        QVERIFY(!grid->columnFiltered(src));

        // In grid mode the columns have no filter list, and the rows are not grouped.
        grid->groupBy(u"grp"_s);
        grid->setGridMode(true);
        grid->setColumnOptions(false);
        QVERIFY(!h->filterButtonRect(src).isValid());
        QVERIFY(grid->groupField().isEmpty());
        QVERIFY(grid->cells()->isVisible());
        grid->setGridMode(false);
        grid->setColumnOptions(true);
    }

    // Down on the last row appends a row only where rows may be appended; Insert inserts one
    // only where rows may be inserted; elsewhere both keys add nothing.
    void rowsAppendedOrInserted_data()
    {
        QTest::addColumn<bool>("appendable");
        QTest::addColumn<bool>("insertable");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("adds");
        QTest::newRow("append allowed, Down") << true << false << int(Qt::Key_Down) << true;
        QTest::newRow("append allowed, Insert refused") << true << false << int(Qt::Key_Insert) << false;
        QTest::newRow("nothing allowed, Down") << false << false << int(Qt::Key_Down) << false;
        QTest::newRow("insert allowed, Insert") << false << true << int(Qt::Key_Insert) << true;
    }
    void rowsAppendedOrInserted()
    {
        QFETCH(bool, appendable);
        QFETCH(bool, insertable);
        QFETCH(int, key);
        QFETCH(bool, adds);
        grid->setRowsAppendable(appendable);
        grid->setRowsInsertable(insertable);
        focusCell(4, u"name"_s);
        QTest::keyClick(grid->cells(), Qt::Key(key));
        QCOMPARE(ds->recordCount(), adds ? 5 : 4);
        QCOMPARE(ds->state(), adds ? Dataset::State::Insert : Dataset::State::Browse);
        if (adds) {
            // The new row is the focused one; typing fills it.
            QCOMPARE(grid->focusedSourceRow(), ds->recNo());
            QVERIFY(ds->field(u"id"_s).isNull());
            ds->cancel();
        } else {
            QCOMPARE(ds->field(u"id"_s).asInteger(), 4);
        }
        QCOMPARE(ds->recordCount(), 4);
        grid->setRowsAppendable(false);
        grid->setRowsInsertable(false);
    }

    // The footer is computed once per change of the rows, not on each paint, and follows an
    // edit made in the grid and a new query.
    void footerFollowsChanges()
    {
        using Kind = GridTableView::SummaryKind;
        grid->column(u"amount"_s)->footer = {Kind::Sum, u",0"_s};
        grid->refreshFooter();
        QCOMPARE(grid->footerText(u"amount"_s), u"1,235,817"_s);
        QVERIFY(grid->model()->setData(grid->model()->index(ds->rowOfKey(3), grid->sourceColumn(u"amount"_s)), u"2"_s));
        QCOMPARE(grid->footerText(u"amount"_s), u"1,235,819"_s);
        ds->post();
        db.exec(u"update t_cols set amount = '1' where id = 1"_s);
        ds->refresh();
        QCOMPARE(grid->footerText(u"amount"_s), u"1,253"_s);
        grid->setFilterCondition(u"grp"_s, u"=a"_s);
        QCOMPARE(grid->footerText(u"amount"_s), u"250"_s);
        grid->column(u"amount"_s)->footer = {};
        QCOMPARE(grid->footerText(u"amount"_s), QString());
    }

    // A right-to-left grid starts at its first column, on the right, and scrolls toward the
    // left; its captions are not clipped.
    void rightToLeftFinish()
    {
        QWidget w;
        w.setLayoutDirection(Qt::RightToLeft);
        auto* g = new GridTableView(&w);
        g->setDataset(ds);
        QList<GridColumn> many;
        for (const QString& f : {u"id"_s, u"name"_s, u"note"_s, u"unit_lo"_s, u"flag"_s, u"amount"_s, u"tarikh"_s, u"grp"_s})
            many << GridColumn(f);
        g->declareColumns(many);
        for (const QString& f : g->visibleFields())
            g->cells()->horizontalHeader()->resizeSection(g->sourceColumn(f), 160);
        w.resize(400, 300);
        g->resize(400, 300);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QScrollBar* bar = g->cells()->horizontalScrollBar();
        QVERIFY(bar->maximum() > 0);
        const QRect viewport = g->cells()->viewport()->rect();
        const QRect firstCol = g->cells()->visualRect(g->proxy()->index(0, g->sourceColumn(u"id"_s)));
        QVERIFY(viewport.contains(firstCol.center()));
        QVERIFY(firstCol.right() >= viewport.right() - 2);
        // Scrolling on brings the last column in from the left.
        bar->setValue(bar->maximum());
        const QRect lastCol = g->cells()->visualRect(g->proxy()->index(0, g->sourceColumn(u"grp"_s)));
        QVERIFY(viewport.contains(lastCol.center()));
        QVERIFY(lastCol.left() <= 2);

        // A column without a width of its own is as wide as its caption needs.
        GridTableView wide;
        wide.setDataset(ds);
        ds->fieldDef(ds->fieldIndex(u"grp"_s)).label = u"گروه بندی صورت حساب های فروش"_s;
        wide.declareColumns({GridColumn(u"grp"_s)});
        QHeaderView* h = wide.cells()->horizontalHeader();
        const int need = h->fontMetrics().horizontalAdvance(u"گروه بندی صورت حساب های فروش"_s);
        QVERIFY2(h->sectionSize(wide.sourceColumn(u"grp"_s)) > need,
                 qPrintable(QString::number(h->sectionSize(wide.sourceColumn(u"grp"_s))) + u" <= "_s + QString::number(need)));
        ds->fieldDef(ds->fieldIndex(u"grp"_s)).label.clear();
    }
};

QTEST_MAIN(TestGridColumns)
#include "test_grid_columns.moc"
