// The grid view and the grid services: selection checks and walks, statements per row,
// summaries, the next-cell move, grid mode, layout and filter files, and the .xlsx export.
#include "foundation/core/app_paths.h"
#include "foundation/core/errors.h"
#include "foundation/core/ini_file.h"
#include "foundation/data_grid.h"
#include "foundation/dataset.h"
#include "foundation/dataset_model.h"
#include "foundation/grid_cell_view.h"
#include "foundation/grid_filter_proxy.h"
#include "foundation/registry.h"
#include "foundation/u_dm.h"
#include "tests/support/db_fixture.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Writes the rtl_reading switch into the user's native settings store, where the grid code under
// test reads it. A null QString removes the key, so "switch absent" differs from an empty value.
// The sync writes the change out before the next step reads the switch.
void setRtlReading(const QString& value)
{
    // The organization and application names must match the ones the grid code uses, or the test
    // would set a switch that nothing reads.
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, u"belqor"_s, u"tavrix"_s);
    if (value.isNull())
        s.remove(u"software/rtl_reading"_s);
    else
        s.setValue(u"software/rtl_reading"_s, value);
    s.sync();
}

} // namespace

// Every test shares one database, one t_grid table and one grid over it, so init puts the view
// back to a known state before each test, and tests that change rows call resetTable.
class TestGrid : public QObject {
    Q_OBJECT

    DbFixture db;
    // Borrowed from the fixture's services, not owned here; it is only valid until db.stop.
    Tpatern* p = nullptr;
    // Created after the database starts and released in cleanupTestCase before the fixture stops.
    std::unique_ptr<Tdm> data;
    // Owns ds and grid as Qt children, so resetting it deletes both before the database goes.
    std::unique_ptr<QWidget> window;
    Dataset* ds = nullptr;
    GridTableView* grid = nullptr;

    // Ticks the rows of these ids (and only them).
    void select(const QList<int>& ids)
    {
        // Clearing first makes the given ids the only ticked rows, whatever an earlier step left.
        grid->clearSelection();
        auto* sm = grid->cells()->selectionModel();
        for (int id : ids) {
            // A negative row means the key is not in the dataset; QVERIFY then fails the test and
            // returns from this helper.
            const int src = ds->rowOfKey(id);
            QVERIFY(src >= 0);
            // The selection model works on proxy indexes, which follow the view's sorting and
            // filter, so the source row is mapped through the proxy first.
            const QModelIndex idx = grid->proxy()->mapFromSource(grid->model()->index(src, 0));
            // Rows widens the tick from one cell to the whole row, which is what the grid counts
            // as selected.
            sm->select(idx, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    // Reads back the request rows as "ids/user_id" strings in id order. Only rows whose
    // session_pid equals this connection's backend pid are listed.
    QStringList requestRows()
    {
        QStringList out;
        Dataset q(u"q"_s);
        q.setConnection(&p->con);
        q.setSql(u"select ids, user_id from tbl_pub_request where session_pid = pg_backend_pid() order by id"_s);
        q.open();
        for (q.first(); !q.eof(); q.next())
            out << q.field(u"ids"_s).asString() + u'/' + q.field(u"user_id"_s).asString();
        return out;
    }

    // Returns one field of every t_grid row as text, in id order. The field is spliced into the
    // SQL, so only the test's own column names go in.
    QStringList column(const QString& field)
    {
        QStringList out;
        Dataset q(u"q"_s);
        q.setConnection(&p->con);
        // The ::text cast makes the values read as the database prints them: numeric(19,4) gives
        // four decimals (-50 reads "-50.0000") and boolean reads "true" or "false".
        q.setSql(u"select "_s + field + u"::text as v from t_grid order by id"_s);
        q.open();
        for (q.first(); !q.eof(); q.next())
            out << q.field(u"v"_s).asString();
        return out;
    }

    // Puts back the five known rows: row 3 has no amount or ref, row 4's name holds a quote and a
    // semicolon, and row 5's name is empty.
    void resetTable()
    {
        db.exec(u"truncate t_grid"_s);
        db.exec(u"insert into t_grid values (1,'a',10.25,true,11),(2,'b',20,false,12),(3,'c',null,true,null),"
                u"(4,'o''hara; drop table t_grid',1000000,false,14),(5,'',5,false,15)"_s);
        // Closing and reopening runs the query again, so the dataset and the grid see the new
        // rows.
        ds->close();
        ds->open();
    }

private slots:
    void initTestCase()
    {
        // A unique database name keeps this run's tables apart from other runs.
        const QString err = db.start(test_env::uniqueDatabaseName(u"grid"_s));
        QVERIFY2(err.isEmpty(), qPrintable(err));
        p = db.services.get();
        // The user id "0" appears in the layout file paths (forms_ini/0) and in the request rows
        // (user_id 0).
        p->USER_ID = u"0"_s;
        data = std::make_unique<Tdm>();
        db.exec(u"create table dbo.t_grid (id integer primary key, name varchar(50), amount numeric(19,4), "
                u"flag boolean, ref integer)"_s);
        window = std::make_unique<QWidget>();
        ds = new Dataset(u"t_grid"_s, window.get());
        ds->setConnection(&p->con);
        ds->setSql(u"select * from t_grid order by id"_s);
        // The grid gets the dataset before resetTable opens it, so it sees the rows from the first
        // load.
        grid = new GridTableView(window.get());
        grid->setObjectName(u"table"_s);
        grid->setDataset(ds);
        resetTable();
        window->resize(900, 400);
        grid->resize(900, 400);
        window->show();
        // Tests that read cell rectangles or send key clicks need the window on screen.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    // The window goes first so the grid and dataset are gone before the fixture stops the
    // database.
    void cleanupTestCase()
    {
        window.reset();
        data.reset();
        db.stop();
    }
    // Clears the scripted UI's notices and its queued answers, removes the RTL switch, and undoes
    // selection, filter, find text and sorting. It also restores all five designed columns, since
    // some tests narrow them.
    void init()
    {
        db.ui->clear();
        db.ui->answers.clear();
        setRtlReading(QString());
        grid->clearSelection();
        grid->clearFilter();
        grid->setFindText(QString());
        grid->clearSorting();
        grid->setDesignedColumns({u"id"_s, u"name"_s, u"amount"_s, u"flag"_s, u"ref"_s});
    }

    // --- the selection check ---
    void selectionCheck_data()
    {
        // Rows give the ticked ids, whether the all-rows offer is allowed, the scripted answers in
        // order, the question, every question expected, the last notice, whether the call ends
        // with SilentAbort, and the ticked count afterwards.
        QTest::addColumn<QList<int>>("ticked");
        QTest::addColumn<bool>("selectAll");
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("ends");
        QTest::addColumn<int>("selectedAfter");

        // The offer text and the notice for an empty selection, exactly as the code under test
        // shows them.
        const QString all = u"آیا همه رکورد ها انتخاب شود ؟"_s;
        const QString none = u"حداقل يک رکورد براي درخواست انتخاب کنيد"_s;
        QTest::newRow("nothing ticked, no offer") << QList<int>{} << false << QList<bool>{} << QString()
                                                  << QStringList{} << none << true << 0;
        QTest::newRow("nothing ticked, offer refused") << QList<int>{} << true << QList<bool>{false} << QString()
                                                       << QStringList{all} << none << true << 0;
        // Taking the offer ticks all five rows, and with no question the call goes on without a
        // notice.
        QTest::newRow("nothing ticked, offer taken") << QList<int>{} << true << QList<bool>{true} << QString()
                                                     << QStringList{all} << QString() << false << 5;
        // With one row ticked the offer still comes first; answering it No keeps the single tick.
        // The question then carries the count, and the second answer, Yes, lets the call go on.
        QTest::newRow("one ticked keeps it, question answered Yes")
            << QList<int>{2} << true << QList<bool>{false, true} << u"ارسال شود؟"_s
            << QStringList{all, u"ارسال شود؟\r تعداد رکورد  1"_s} << QString() << false << 1;
        // From two ticks up the offer is skipped, so the one scripted answer goes to the question,
        // and No ends the call.
        QTest::newRow("two ticked: no offer, question answered No")
            << QList<int>{1, 4} << true << QList<bool>{false} << u"حذف شود؟"_s
            << QStringList{u"حذف شود؟\r تعداد رکورد  2"_s} << QString() << true << 2;
    }
    void selectionCheck()
    {
        QFETCH(QList<int>, ticked);
        QFETCH(bool, selectAll);
        QFETCH(QList<bool>, answers);
        QFETCH(QString, question);
        QFETCH(QStringList, asked);
        QFETCH(QString, notice);
        QFETCH(bool, ends);
        QFETCH(int, selectedAfter);
        select(ticked);
        db.ui->answers = answers;
        bool ended = false;
        // Only SilentAbort counts as the call ending; any other exception fails the test.
        try {
            p->cxgrid_check_select(grid, question, selectAll);
        } catch (const SilentAbort&) {
            ended = true;
        }
        QCOMPARE(ended, ends);
        QCOMPARE(db.ui->questions, asked);
        QCOMPARE(db.ui->lastNotice(), notice);
        QCOMPARE(grid->selectedCount(), selectedAfter);
    }

    // The walk takes its snapshot in the order the view shows the rows.
    void snapshotInVisualOrder()
    {
        // Amounts are 10.25, 20, null, 1000000 and 5, so descending by amount the ticked ids read
        // 4 (1000000), 2 (20), 1 (10.25).
        grid->sortBy(u"amount"_s, Qt::DescendingOrder);
        select({1, 2, 4});
        QCOMPARE(grid->selectedKeys(), (QVariantList{4, 2, 1}));
        grid->clearSorting();
        QCOMPARE(grid->selectedKeys(), (QVariantList{1, 2, 4}));
        // Focusing a key moves the dataset, and the view follows without losing the ticks.
        QVERIFY(grid->focusKey(4));
        QCOMPARE(ds->recNo(), ds->rowOfKey(4));
        QCOMPARE(grid->focusedSourceRow(), ds->rowOfKey(4));
        QCOMPARE(grid->selectedCount(), 3);
        QVERIFY(!grid->focusKey(99));
    }

    // Clicking a row moves the dataset's cursor.
    void viewMovesDataset()
    {
        // Starting on row 1 makes the move to row 3 a real change of the dataset's cursor.
        grid->focusKey(1);
        const QModelIndex idx = grid->proxy()->mapFromSource(grid->model()->index(ds->rowOfKey(3), 1));
        grid->cells()->setCurrentIndex(idx);
        QCOMPARE(ds->field(u"id"_s).asInteger(), 3);
    }

    // A hidden grid follows its dataset's row without laying itself out; shown, it has that
    // row in view.
    void hiddenGridShowsItsRowWhenShown()
    {
        QWidget other;
        // The dataset and view belong to a widget that is not shown yet, so the view has no
        // laid-out geometry when the cursor moves.
        auto* many = new Dataset(u"many"_s, &other);
        many->setConnection(&p->con);
        auto* view = new GridTableView(&other);
        view->setDataset(many);
        other.resize(400, 200);
        // The ? takes 400 from the parameter list, so the dataset holds ids 1 to 400 and row 350
        // lies far below the first screen.
        p->activedataset(many, u"select g as id, 'row ' || g as name from generate_series(1, ?) g"_s, false, {400});
        many->moveTo(many->rowOfKey(350));
        QCOMPARE(view->proxy()->mapToSource(view->cells()->currentIndex()).row(), many->rowOfKey(350));
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        // The rectangle only means something once the view is exposed; it must overlap the
        // viewport, so showing scrolled to the current row.
        const QRect shown = view->cells()->visualRect(view->cells()->currentIndex());
        QVERIFY2(view->cells()->viewport()->rect().intersects(shown), "the current row is out of view");
    }

    void requestList()
    {
        select({1, 3, 4});
        // The existing row for user 0 must be gone after the call.
        p->execsql(u"insert into tbl_pub_request (ids, user_id) values (77, 0)"_s);
        // Rows 1, 3 and 4 have ref 11, null and 14, so only 11 and 14 become request rows.
        p->requset_grid(grid, u"ref"_s, QString());
        // Row 3's empty value is skipped; the earlier rows of the user are gone.
        QCOMPARE(requestRows(), (QStringList{u"11/0"_s, u"14/0"_s}));
        QVERIFY(db.ui->questions.isEmpty());
    }

    void statementPerRow()
    {
        // Earlier tests may have changed flags, so the table starts again from the known rows.
        resetTable();
        select({1, 4, 5});
        // The row's value (here a name with quotes and a semicolon) is a parameter, as is the
        // caller's own value after it.
        p->halghe_grid(grid, u"name"_s, u"update t_grid set flag = not flag where name = "_s, u" and ? = 'go'"_s,
                       QString(), true, false, {u"go"_s});
        QCOMPARE(column(u"flag"_s), (QStringList{u"false"_s, u"false"_s, u"true"_s, u"true"_s, u"false"_s}));
        QCOMPARE(db.ui->lastNotice(), u"انجام شد"_s);
        QVERIFY(ds->active());
    }

    // Rows 1, 3 and 5 run "100 / (id - 3)": id 1 gives -50, id 3 divides by zero and stops the
    // loop, so id 5 keeps its amount of 5.
    void statementPerRowStopsAtFailure()
    {
        resetTable();
        select({1, 3, 5});
        // Cleared again so every notice checked below comes from this call alone.
        db.ui->clear();
        bool ended = false;
        try {
            p->halghe_grid(grid, u"id"_s, u"update t_grid set amount = 100 / (id - 3) where id = "_s, QString(),
                           QString(), false, false);
        } catch (const SilentAbort&) {
            ended = true;
        }
        QVERIFY(ended);
        QCOMPARE(column(u"amount"_s).at(0), u"-50.0000"_s); // before the failing row: done
        QCOMPARE(column(u"amount"_s).at(4), u"5.0000"_s);   // after it: not run
        QVERIFY(db.ui->lastNotice().contains(u"division by zero"_s));
        // No completion notice may appear once a row has failed.
        for (const auto& n : std::as_const(db.ui->notices))
            QVERIFY(n.msg != u"انجام شد"_s);
        // Restores the amounts so later tests see the known rows.
        resetTable();
    }

    // --- summaries ---
    void summaries_data()
    {
        QTest::addColumn<QString>("rtl");
        QTest::addColumn<QString>("amountSum");
        QTest::addColumn<QString>("idCount");
        // The sum skips the null amount: 10.25 + 20 + 1000000 + 5 = 1000035.25, shown with no
        // decimals by the default format. Both "true" and "1" switch the caption words.
        QTest::newRow("switch absent") << QString() << u" sum amount 1,000,035 "_s << u" count id 5 "_s;
        QTest::newRow("switch false") << u"false"_s << u" sum amount 1,000,035 "_s << u" count id 5 "_s;
        QTest::newRow("switch true") << u"true"_s << u" جمع amount 1,000,035 "_s << u" تعداد id 5 "_s;
        QTest::newRow("switch 1") << u"1"_s << u" جمع amount 1,000,035 "_s << u" تعداد id 5 "_s;
    }
    void summaries()
    {
        QFETCH(QString, rtl);
        QFETCH(QString, amountSum);
        QFETCH(QString, idCount);
        // The switch is set before cxset so the captions it builds come from this row's value.
        setRtlReading(rtl);
        using Kind = GridTableView::SummaryKind;
        grid->column(u"amount"_s)->footer = {Kind::Sum, {}};
        grid->column(u"id"_s)->footer = {Kind::Count, {}};
        grid->column(u"ref"_s)->footer = {Kind::Max, {}};
        // ref is hidden before cxset to show that a hidden column's summary stays blank.
        grid->setColumnVisible(u"ref"_s, false);
        // Besides the footer texts, cxset copies the footer's kind to the group summary and its
        // format to the group footer, as the next two checks show.
        p->cxset(grid);
        QCOMPARE(grid->footerText(u"amount"_s), amountSum);
        QCOMPARE(grid->footerText(u"id"_s), idCount);
        QCOMPARE(grid->column(u"amount"_s)->group.kind, Kind::Sum);
        QCOMPARE(grid->column(u"amount"_s)->groupFooter.format, grid->column(u"amount"_s)->footer.format);
        // A hidden column's summary is blank, also when it is shown again.
        grid->setColumnVisible(u"ref"_s, true);
        // A hidden column's summary reads a single space even after it is shown again, while a
        // column with no summary, like name, reads an empty string.
        QCOMPARE(grid->footerText(u"ref"_s), u" "_s);
        QCOMPARE(grid->footerText(u"name"_s), QString());
        // Summaries follow the filter.
        grid->setFilterCondition(u"name"_s, u"a"_s);
        QCOMPARE(grid->footerText(u"id"_s).trimmed().right(1), u"2"_s);
        // Removes the footers so later tests start without summaries.
        for (const auto& f : {u"amount"_s, u"id"_s, u"ref"_s})
            grid->column(f)->footer = {};
    }

    // --- next-cell move ---
    void nextCell_data()
    {
        QTest::addColumn<QString>("rtl");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("fromRow");
        QTest::addColumn<QString>("fromField");
        QTest::addColumn<int>("toRow");
        QTest::addColumn<QString>("toField");
        // The keys travel as ints and are cast back to Qt::Key when sent.
        const int tab = Qt::Key_Tab, back = Qt::Key_Backtab, enter = Qt::Key_Return;
        // With the switch off, Tab and Enter move one column right through id, name, amount and
        // wrap to the next row's first column. Shift+Tab wraps back to the previous row's last
        // column, and Tab on the grid's last cell stays.
        QTest::newRow("off: Tab to the next column") << QString() << tab << 0 << u"id"_s << 0 << u"name"_s;
        QTest::newRow("off: Tab at the row's end") << QString() << tab << 0 << u"amount"_s << 1 << u"id"_s;
        QTest::newRow("off: Shift+Tab at the row's start") << QString() << back << 1 << u"id"_s << 0 << u"amount"_s;
        QTest::newRow("off: Enter") << QString() << enter << 0 << u"name"_s << 0 << u"amount"_s;
        QTest::newRow("off: Tab at the grid's end stays") << QString() << tab << 4 << u"amount"_s << 4 << u"amount"_s;
        // With the switch on the directions swap: Tab and Enter move toward id and wrap to the
        // next row's amount. Shift+Tab moves toward amount and wraps to the previous row's id.
        QTest::newRow("on: Tab to the previous column") << u"true"_s << tab << 0 << u"amount"_s << 0 << u"name"_s;
        QTest::newRow("on: Tab at the first column") << u"true"_s << tab << 0 << u"id"_s << 1 << u"amount"_s;
        QTest::newRow("on: Enter at the first column") << u"true"_s << enter << 2 << u"id"_s << 3 << u"amount"_s;
        QTest::newRow("on: Shift+Tab to the next column") << u"true"_s << back << 1 << u"id"_s << 1 << u"name"_s;
        QTest::newRow("on: Shift+Tab at the last column") << u"true"_s << back << 1 << u"amount"_s << 0 << u"id"_s;
        QTest::newRow("on: Shift+Tab at the grid's start stays") << u"true"_s << back << 0 << u"amount"_s << 0 << u"amount"_s;
    }
    void nextCell()
    {
        QFETCH(QString, rtl);
        QFETCH(int, key);
        QFETCH(int, fromRow);
        QFETCH(QString, fromField);
        QFETCH(int, toRow);
        QFETCH(QString, toField);
        setRtlReading(rtl);
        // Three columns make id and amount the two ends of each row.
        grid->setDesignedColumns({u"id"_s, u"name"_s, u"amount"_s});
        GridCellView* cells = grid->cells();
        cells->setFocus();
        // The proxy row equals the shown row because init cleared sorting and the filter;
        // sourceColumn gives the model column for a field.
        cells->setCurrentIndex(grid->proxy()->index(fromRow, grid->sourceColumn(fromField)));
        QTest::keyClick(cells, Qt::Key(key));
        QCOMPARE(cells->currentIndex().row(), toRow);
        QCOMPARE(cells->currentIndex().column(), grid->sourceColumn(toField));
        // The dataset's cursor follows the focused row.
        QCOMPARE(ds->recNo(), grid->sourceRowOf(toRow));
    }

    // The move follows the columns as the user arranged them, and skips hidden ones.
    void nextCellFollowsVisualOrder()
    {
        grid->setDesignedColumns({u"id"_s, u"name"_s, u"amount"_s, u"flag"_s});
        // name is hidden so the move has to skip it, and flag is then dragged to the front.
        grid->setColumnVisible(u"name"_s, false);
        QHeaderView* h = grid->cells()->horizontalHeader();
        h->moveSection(h->visualIndex(grid->sourceColumn(u"flag"_s)), 0); // flag, id, amount
        QCOMPARE(grid->visibleFields(), (QStringList{u"flag"_s, u"id"_s, u"amount"_s}));
        GridCellView* cells = grid->cells();
        const QModelIndex from = grid->proxy()->index(0, grid->sourceColumn(u"flag"_s));
        // Forward from flag reaches id in the same row. Backward from the first cell of the first
        // row has nowhere to go and returns the same index.
        QCOMPARE(cells->nextCell(from, true).column(), grid->sourceColumn(u"id"_s));
        QCOMPARE(cells->nextCell(from, false), from);
        // With the switch on, forward from flag, which is on the visual left, wraps to row 1 and
        // lands on its far column, amount.
        setRtlReading(u"true"_s);
        const QModelIndex next = cells->nextCell(from, true);
        QCOMPARE(next.row(), 1);
        QCOMPARE(next.column(), grid->sourceColumn(u"amount"_s));
    }

    // A column that may not move stays in its place when dragged, and the others move around
    // it; a column without group footers shows none there and alone makes no footer row.
    void columnMovingAndGroupFooters()
    {
        grid->setDesignedColumns({u"id"_s, u"name"_s, u"amount"_s});
        grid->column(u"name"_s)->moving = false;
        QHeaderView* h = grid->cells()->horizontalHeader();
        // name cannot move, so dragging it leaves id, name, amount. Dragging amount to the front
        // then gives amount, id, name.
        h->moveSection(h->visualIndex(grid->sourceColumn(u"name"_s)), 0);
        QCOMPARE(grid->visibleFields(), (QStringList{u"id"_s, u"name"_s, u"amount"_s}));
        h->moveSection(h->visualIndex(grid->sourceColumn(u"amount"_s)), 0);
        QCOMPARE(grid->visibleFields(), (QStringList{u"amount"_s, u"id"_s, u"name"_s}));
        // Restored so later tests can move name again.
        grid->column(u"name"_s)->moving = true;

        using Kind = GridTableView::SummaryKind;
        const int name = grid->sourceColumn(u"name"_s);
        // Only name keeps a group footer, so hasGroupFooters depends on that one column.
        for (const auto& f : {u"id"_s, u"amount"_s})
            grid->column(f)->groupFooter = {};
        grid->column(u"name"_s)->groupFooter = {Kind::Count, {}};
        QVERIFY(grid->hasGroupFooters());
        // Counting over source rows 0 and 1 gives 2.
        QCOMPARE(grid->groupSummaryText(name, {0, 1}, true).trimmed(), u"2"_s);
        // With groupFooters off, the column shows no group summary and no longer makes a footer
        // row.
        grid->column(u"name"_s)->groupFooters = false;
        QVERIFY(!grid->hasGroupFooters());
        QCOMPARE(grid->groupSummaryText(name, {0, 1}, true), QString());
        grid->column(u"name"_s)->groupFooters = true;
        // Put back for later tests.
        grid->column(u"name"_s)->groupFooter = {};
    }

    // --- columns that take no edit ---
    // Declared editable columns edit in place; the others refuse every edit, also a column
    // that a restored layout creates before the dataset brings it.
    void readOnlyColumns()
    {
        // A second view over the shared dataset; it is destroyed when the test returns, leaving
        // the shared grid as it was.
        GridTableView view(window.get());
        view.setEditableColumns({u"name"_s});
        IniFile ini;
        ini.setValue(u"column.ref"_s, u"visible"_s, u"true"_s);
        // Restoring before setDataset makes the layout create the ref column before the dataset
        // brings it.
        view.restoreLayout(ini);
        view.setDataset(ds);
        view.setDesignedColumns({u"id"_s, u"name"_s, u"amount"_s, u"flag"_s, u"ref"_s});
        view.resize(900, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const auto flagsOf = [&](const QString& field) {
            return view.proxy()->index(0, view.sourceColumn(field)).flags();
        };
        QVERIFY(flagsOf(u"name"_s) & Qt::ItemIsEditable);
        for (const QString& f : {u"id"_s, u"amount"_s, u"ref"_s})
            QVERIFY2(!(flagsOf(f) & Qt::ItemIsEditable), qPrintable(f));
        QVERIFY(!(flagsOf(u"flag"_s) & Qt::ItemIsUserCheckable));
        // A field no view column has, such as "other", also reads as read-only.
        QVERIFY(view.columnReadOnly(u"ref"_s) && view.columnReadOnly(u"other"_s));

        // A key on a read-only cell neither edits nor jumps to a row that starts with it.
        GridCellView* cells = view.cells();
        cells->setFocus();
        cells->setCurrentIndex(view.proxy()->index(0, view.sourceColumn(u"id"_s)));
        // Row 2's id starts with 2, so a keyboard search would jump there; the cursor stays on row
        // 0 and no edit starts.
        QTest::keyClick(cells, Qt::Key_2);
        QCOMPARE(cells->currentIndex().row(), 0);
        QVERIFY(!ds->editing());
        // A checked flag stays as it is.
        cells->setCurrentIndex(view.proxy()->index(0, view.sourceColumn(u"flag"_s)));
        QTest::keyClick(cells, Qt::Key_Space);
        QVERIFY(!ds->editing());
        // Row 1's flag in the database is still true after the space.
        QCOMPARE(column(u"flag"_s).first(), u"true"_s);
        // The switch is per view: the shared grid over the same dataset still edits.
        QVERIFY(grid->proxy()->index(0, grid->sourceColumn(u"amount"_s)).flags() & Qt::ItemIsEditable);
        // Clearing the read-only switch makes amount editable in this view.
        view.setColumnReadOnly(u"amount"_s, false);
        QVERIFY(flagsOf(u"amount"_s) & Qt::ItemIsEditable);
    }

    // --- default order ---
    // With no sorted column the rows follow the default order, empty values first, whatever
    // order the query gives; a sorted column leaves the ties to it.
    void defaultOrder()
    {
        // Row 4 gets ref 11 too, so ids 1 and 4 tie on ref and the second default field, id,
        // breaks the tie.
        db.exec(u"update t_grid set ref = 11 where id = 4"_s);
        // The query gives ids in descending order, and with no default order set the grid shows
        // them as they come: 5, 4, 3, 2, 1.
        ds->setSql(u"select * from t_grid order by id desc"_s);
        ds->close();
        ds->open();
        const auto shown = [&] {
            QList<int> ids;
            for (int r = 0; r < grid->shownRowCount(); ++r)
                ids << grid->shownValue(r, u"id"_s).toInt();
            return ids;
        };
        QCOMPARE(shown(), (QList<int>{5, 4, 3, 2, 1}));
        grid->setDefaultOrder({u"ref"_s, u"id"_s});
        // The guard restores the default order, the query and the rows even when a failed check
        // returns early.
        const auto restore = qScopeGuard([&] {
            grid->setDefaultOrder({});
            ds->setSql(u"select * from t_grid order by id"_s);
            resetTable();
        });
        QCOMPARE(shown(), (QList<int>{3, 1, 4, 2, 5})); // ref null, 11, 11, 12, 15
        // Reopening loads the rows again and the default order still applies.
        ds->close();
        ds->open();
        QCOMPARE(shown(), (QList<int>{3, 1, 4, 2, 5}));
        // Rows 2, 4 and 5 have flag false and sort by ref: 4 (11), 2 (12), 5 (15). Rows 3 and 1
        // have flag true, and 3 comes first with a null ref.
        grid->sortBy(u"flag"_s, Qt::AscendingOrder);
        QCOMPARE(shown(), (QList<int>{4, 2, 5, 3, 1})); // false, then true; each by ref, id
        grid->clearSorting();
        QCOMPARE(shown(), (QList<int>{3, 1, 4, 2, 5}));

        // Rows that come in the default order already keep it, also against a sorted column
        // and when a reopen brings them in another order.
        ds->setSql(u"select * from t_grid order by ref nulls first, id"_s);
        ds->close();
        ds->open();
        QCOMPARE(shown(), (QList<int>{3, 1, 4, 2, 5}));
        // A sorted column overrides the default order; clearing it brings the default order back.
        grid->sortBy(u"id"_s, Qt::DescendingOrder);
        QCOMPARE(shown(), (QList<int>{5, 4, 3, 2, 1}));
        grid->clearSorting();
        QCOMPARE(shown(), (QList<int>{3, 1, 4, 2, 5}));
        ds->setSql(u"select * from t_grid order by id desc"_s);
        // A refresh with the descending query also keeps the default order.
        ds->refresh();
        QCOMPARE(shown(), (QList<int>{3, 1, 4, 2, 5}));
    }

    // --- grid mode ---
    void gridMode()
    {
        // A sort is set first so the test can see grid mode drop it.
        grid->sortBy(u"amount"_s, Qt::AscendingOrder);
        // cxgridmod takes the window, and the grid inside it is switched.
        p->cxgridmod(window.get(), true);
        QVERIFY(grid->gridMode());
        QVERIFY(grid->sortField().isEmpty());
        QVERIFY(!grid->cells()->isSortingEnabled());
        QVERIFY(!grid->column(u"name"_s)->sorting && !grid->column(u"name"_s)->filterList);
        // Leaving grid mode turns sorting back on and gives the column its sorting and grouping
        // back.
        p->cxgridmod(window.get(), false);
        QVERIFY(!grid->gridMode());
        QVERIFY(grid->cells()->isSortingEnabled());
        QVERIFY(grid->column(u"name"_s)->sorting && grid->column(u"name"_s)->grouping);
    }

    // --- layout and filter files ---
    void layoutFiles()
    {
        // The form name is trimmed, so "  fm_test " gives fm_test_grid.ini under the data dir, the
        // database name, forms_ini and user id 0.
        const QString file = p->f_say_ininame(u"  fm_test "_s, u"grid"_s);
        QCOMPARE(file, app_paths::dataDir() + db.database + u"/forms_ini/0/fm_test_grid.ini"_s);
        // Removing the file first makes the existence checks below depend on this run alone.
        QFile::remove(file);

        // Each change below touches one part of the layout that the second view must get back: a
        // hidden column, order, width, footer format, sort and filter.
        grid->setColumnVisible(u"ref"_s, false);
        QHeaderView* h = grid->cells()->horizontalHeader();
        h->moveSection(h->visualIndex(grid->sourceColumn(u"amount"_s)), 0);
        h->resizeSection(grid->sourceColumn(u"name"_s), 222);
        grid->column(u"amount"_s)->footer = {GridTableView::SummaryKind::Sum, u"#,##0.00"_s};
        grid->sortBy(u"name"_s, Qt::DescendingOrder);
        grid->setFilterCondition(u"name"_s, u"o'h"_s);
        // A trailing space in the name still writes the trimmed file.
        p->iniact(u"fm_test"_s, u"fm_test "_s, grid, u"save"_s, u"grid"_s);
        p->iniact(u"fm_test"_s, u"fm_test"_s, grid, u"save"_s, u"filter"_s);
        QVERIFY(QFile::exists(file));
        QVERIFY(QFile::exists(p->f_say_ininame(u"fm_test"_s, u"filter"_s)));

        // A second view of the same dataset gets the layout and the filter back.
        GridTableView other(window.get());
        other.setDataset(ds);
        // The second view starts with two columns. Loading adds amount and flag in the saved order
        // and leaves ref hidden.
        other.setDesignedColumns({u"id"_s, u"name"_s});
        p->iniact(u"fm_test"_s, u"fm_test"_s, &other, u"load"_s, u"grid"_s);
        QCOMPARE(other.visibleFields(), (QStringList{u"amount"_s, u"id"_s, u"name"_s, u"flag"_s}));
        QCOMPARE(other.cells()->horizontalHeader()->sectionSize(other.sourceColumn(u"name"_s)), 222);
        QCOMPARE(other.sortField(), u"name"_s);
        QCOMPARE(other.sortOrder(), Qt::DescendingOrder);
        // The saved format "#,##0.00" shows the sum's decimals: 1,000,035.25.
        QCOMPARE(other.footerText(u"amount"_s), u"1,000,035.25"_s);
        QVERIFY(other.filterText().isEmpty()); // the grid file holds no filter
        other.setFilterRowVisible(false);
        p->iniact(u"fm_test"_s, u"fm_test"_s, &other, u"load"_s, u"filter"_s);
        QVERIFY(other.filterRowVisible());
        // The filter condition is found under "NAME" as well as "name".
        QCOMPARE(other.filterCondition(u"NAME"_s), u"o'h"_s);
        // Only row 4's name contains "o'h".
        QCOMPARE(other.shownRowCount(), 1);

        // Without a filter the filter file goes; a reset deletes the layout.
        grid->clearFilter();
        // Saving with no filter removes the filter file instead of writing an empty one.
        p->iniact(u"fm_test"_s, u"fm_test"_s, grid, u"save"_s, u"filter"_s);
        QVERIFY(!QFile::exists(p->f_say_ininame(u"fm_test"_s, u"filter"_s)));
        p->iniact(u"fm_test"_s, u"fm_test"_s, grid, u"del"_s, u"grid"_s);
        QVERIFY(!QFile::exists(file));
        // Loading after the delete must not throw.
        p->iniact(u"fm_test"_s, u"fm_test"_s, grid, u"load"_s, u"grid"_s); // a missing file changes nothing
        // Removes the footer so later tests start without it.
        grid->column(u"amount"_s)->footer = {};
    }

    // Names from outside stay one path component; another database has its own files.
    void layoutPaths()
    {
        const QString base = app_paths::dataDir();
        // "../../x" stays one path component inside the user's forms_ini folder.
        QVERIFY(p->f_say_ininame(u"../../x"_s, u"grid"_s).startsWith(base + db.database + u"/forms_ini/0/"_s));
        const QString keep = p->con.database();
        p->con.setDatabase(u"../other"_s);
        const QString file = p->f_say_ininame(u"fm_test"_s, u"grid"_s);
        // The database name "../other" has its slash replaced, giving the folder ".._other".
        QCOMPARE(file, base + u".._other/forms_ini/0/fm_test_grid.ini"_s);
        p->iniact(u"fm_test"_s, u"fm_test"_s, grid, u"save"_s, u"grid"_s);
        // The saved file stays under the other database's folder; the original database has no
        // grid file, since layoutFiles deleted it.
        p->con.setDatabase(keep);
        QVERIFY(QFile::exists(file));
        QVERIFY(!QFile::exists(p->f_say_ininame(u"fm_test"_s, u"grid"_s)));
    }

    // --- export ---
    void exportXlsx()
    {
        // Three designed columns leave ref out. One ticked row shows that the export still writes
        // every row.
        grid->setDesignedColumns({u"name"_s, u"amount"_s, u"flag"_s});
        select({2});
        // A folder per process id keeps parallel runs apart.
        const QString dir = QDir::tempPath() + u"/tavrix-export-"_s + QString::number(QCoreApplication::applicationPid());
        QDir().mkpath(dir);
        // The ".out" name becomes ".xlsx", which is the file checked next.
        p->cxexportxls(grid, dir + u"/list.out"_s);
        const QString file = dir + u"/list.xlsx"_s;
        QVERIFY(QFile::exists(file));
        QProcess unzip;
        // unzip -p prints both parts of the workbook back to back, so one string holds the sheet
        // and the shared strings.
        unzip.start(u"unzip"_s, {u"-p"_s, file, u"xl/worksheets/sheet1.xml"_s, u"xl/sharedStrings.xml"_s});
        QVERIFY(unzip.waitForFinished(30000));
        const QString xml = QString::fromUtf8(unzip.readAllStandardOutput());
        QVERIFY2(xml.contains(u"<v>1000000</v>"_s), qPrintable(xml)); // numbers stay numbers
        QVERIFY(xml.contains(u"<v>10.25</v>"_s));
        QVERIFY(xml.contains(u"t=\"b\""_s)); // Booleans stay Booleans
        // The quoted name may be stored as it is or with the apostrophe escaped.
        QVERIFY(xml.contains(u"o'hara; drop table t_grid"_s) || xml.contains(u"o&apos;hara; drop table t_grid"_s));
        QVERIFY(xml.contains(u"rightToLeft=\"1\""_s) == (grid->layoutDirection() == Qt::RightToLeft));
        // Row 6 is the header plus five data rows; row 7 must not exist.
        QVERIFY(xml.contains(u"<row r=\"6\""_s)); // a header and all five rows, not only the ticked one
        QVERIFY(!xml.contains(u"<row r=\"7\""_s));
        QVERIFY(!xml.contains(u">ref<"_s)); // hidden columns stay out
        QDir(dir).removeRecursively();
    }
};

TAVRIX_TEST_MAIN(TestGrid)
#include "test_grid.moc"
