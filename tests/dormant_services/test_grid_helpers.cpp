// The grid helpers over a real grid and dataset: the query reduced to the fields shown, the
// sort on the server, the filter as SQL, the filter row services, focus moves and widths.
#include "foundation/core/errors.h"
#include "foundation/data_grid.h"
#include "foundation/dataset.h"
#include "foundation/grid_bands.h"
#include "foundation/grid_cell_view.h"
#include "foundation/grid_filter_proxy.h"
#include "foundation/grid_group_model.h"
#include "foundation/registry.h"
#include "tests/support/db_fixture.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTreeView>
#include <QtTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(GridTableView::FilterApply)

class TestGridHelpers : public QObject {
    Q_OBJECT

    DbFixture db;
    Tpatern* p = nullptr;
    std::unique_ptr<QWidget> window;
    Dataset* ds = nullptr;
    GridTableView* tv = nullptr;

    // A dataset over t_vis with the fields id, name, note and extra; extra has no column.
    void makeView()
    {
        delete tv;
        delete ds;
        ds = new Dataset(u"q_vis"_s, window.get());
        ds->setConnection(&p->con);
        FieldDef extra = FieldDef::data(u"extra"_s, FieldType::WideText);
        extra.visible = false;
        ds->addFields({FieldDef::data(u"id"_s, FieldType::Integer), FieldDef::data(u"name"_s, FieldType::WideText),
                       FieldDef::data(u"note"_s, FieldType::WideText), extra});
        ds->setSql(u"select id, name, note, extra from t_vis order by id"_s);
        ds->open();
        tv = new GridTableView(window.get());
        tv->setObjectName(u"tv"_s);
        tv->setDataset(ds);
        tv->setDesignedColumns({u"id"_s, u"name"_s});
        tv->resize(600, 300);
        tv->show();
    }

    QStringList column(Dataset& d, const QString& field)
    {
        QStringList out;
        for (d.first(); !d.eof(); d.next())
            out << d.field(field).asString();
        return out;
    }

private slots:
    void initTestCase()
    {
        const QString err = db.start(test_env::uniqueDatabaseName(u"gridhelpers"_s));
        QVERIFY2(err.isEmpty(), qPrintable(err));
        p = db.services.get();
        p->USER_ID = u"0"_s;
        p->reg_addr = u"software/belqor"_s;
        db.exec(u"create table dbo.t_vis (id integer primary key, name varchar(50), note varchar(50), "
                u"extra varchar(50), tarikh varchar(10))"_s);
        db.exec(u"insert into t_vis values (1,'b','n1','x1','1402/01/03'),(2,'a','n2','x2','1402/01/01'),"
                u"(3,'c','n3','x3','1402/01/02')"_s);
        window = std::make_unique<QWidget>();
        window->resize(700, 400);
        makeView();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanupTestCase()
    {
        window.reset();
        db.stop();
    }
    void init()
    {
        db.ui->clear();
        registry::write(p->reg_addr, u"search"_s, QString());
        registry::write(p->reg_addr, u"ch_find_panel"_s, QString());
    }

    // Visible id and name, hidden note, and extra without a column: the list runs from the
    // last field to the first and the server no longer sends note.
    void fieldVisibility()
    {
        makeView();
        QCOMPARE(p->cx_grid_field_vis_set(tv), u"extra,name,id"_s);
        QVERIFY(!ds->active());
        QCOMPARE(ds->fieldDef(ds->fieldIndex(u"note"_s)).kind, FieldKind::Calculated);
        p->activedataset(ds, u"select extra,name,id from t_vis order by id"_s);
        QCOMPARE(column(*ds, u"name"_s), (QStringList{u"b"_s, u"a"_s, u"c"_s}));
        QCOMPARE(column(*ds, u"note"_s), (QStringList{QString(), QString(), QString()}));

        // Shown again, the column's field is supplied again.
        tv->setColumnVisible(u"note"_s, true);
        QCOMPARE(p->cx_grid_field_vis_set(tv), u"extra,note,name,id"_s);
        QCOMPARE(ds->fieldDef(ds->fieldIndex(u"note"_s)).kind, FieldKind::Data);

        // A hidden column that groups the rows stays bound.
        p->activedataset(ds, u"select id, name, note, extra from t_vis order by id"_s);
        tv->setColumnVisible(u"note"_s, false);
        tv->groupBy(u"note"_s);
        QCOMPARE(p->cx_grid_field_vis_set(tv), u"extra,note,name,id"_s);
        tv->clearGrouping();
    }
    void fieldVisibilityEmptyAndMissing()
    {
        Dataset d(u"q_two"_s);
        d.setConnection(&p->con);
        d.addFields({FieldDef::data(u"name"_s, FieldType::WideText), FieldDef::data(u"note"_s, FieldType::WideText)});
        d.setSql(u"select name, note from t_vis"_s);
        d.open();
        GridTableView g(window.get());
        g.setDataset(&d);
        g.setDesignedColumns({});
        QCOMPARE(p->cx_grid_field_vis_set(&g), u"0"_s);

        // A column whose field the query does not have is the platform's field error.
        p->activedataset(&d, QString());
        g.setColumnVisible(u"nosuch"_s, true);
        QVERIFY_THROWS_EXCEPTION(RuntimeError, p->cx_grid_field_vis_set(&g));
    }

    void sortParam_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("order");
        QTest::addColumn<QString>("clause");
        QTest::newRow("no sort column") << QString() << int(Qt::AscendingOrder) << QString();
        QTest::newRow("descending") << u"tarikh"_s << int(Qt::DescendingOrder) << u" order by tarikh desc "_s;
        QTest::newRow("ascending") << u"name"_s << int(Qt::AscendingOrder) << u" order by name asc "_s;
        QTest::newRow("calculated field") << u"calc"_s << int(Qt::AscendingOrder) << QString();
    }
    void sortParam()
    {
        QFETCH(QString, field);
        QFETCH(int, order);
        QFETCH(QString, clause);
        Dataset d(u"q_sort"_s);
        d.setConnection(&p->con);
        FieldDef calc = FieldDef::data(u"calc"_s, FieldType::WideText);
        calc.kind = FieldKind::Calculated;
        d.addFields({FieldDef::data(u"id"_s, FieldType::Integer), FieldDef::data(u"name"_s, FieldType::WideText),
                     FieldDef::data(u"tarikh"_s, FieldType::WideText), calc});
        d.setSql(u"select id, name, tarikh from t_vis"_s);
        d.open();
        GridTableView g(window.get());
        g.setDataset(&d);
        if (!field.isEmpty())
            g.sortBy(field, Qt::SortOrder(order));
        QCOMPARE(p->cxgrid_sql_sort_param(&g), clause);
    }

    // The query is rewritten to every column in the grid's order and reopened on the server.
    void syncOrder()
    {
        Dataset d(u"q_ab"_s);
        d.setConnection(&p->con);
        d.setSql(u"select id, name from t_vis where id > ? order by id"_s, {0});
        d.open();
        GridTableView g(window.get());
        g.setDataset(&d);
        g.sortBy(u"name"_s, Qt::AscendingOrder);
        p->cxgrid_dataset_sync_order(&g, &d);
        QCOMPARE(d.sql(), u"select *   from t_vis where id > ? order by name asc "_s);
        QVERIFY(d.active());
        QCOMPARE(column(d, u"name"_s), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
        QVERIFY(d.hasField(u"note"_s)); // every column now

        // Without an order clause the sort is appended; the fields vis_set made calculated
        // are read again.
        makeView();
        p->cx_grid_field_vis_set(tv);
        ds->setSql(u"select id, name, note, extra from t_vis"_s);
        tv->sortBy(u"tarikh"_s, Qt::DescendingOrder); // no field of this query: no clause
        p->cxgrid_dataset_sync_order(tv, ds);
        QCOMPARE(ds->sql(), u"select *   from t_vis"_s);
        QCOMPARE(ds->fieldDef(ds->fieldIndex(u"note"_s)).kind, FieldKind::Data);
        QVERIFY(!column(*ds, u"note"_s).contains(QString()));

        // A text the server refuses ends the command with its message.
        Dataset bad(u"q_bad"_s);
        bad.setConnection(&p->con);
        bad.setSql(u"select 1 as id from t_vis"_s);
        bad.open();
        bad.setSql(u"select id from t_nosuch"_s);
        GridTableView g2(window.get());
        g2.setDataset(&bad);
        QVERIFY_THROWS_EXCEPTION(SilentAbort, p->cxgrid_dataset_sync_order(&g2, &bad));
        QVERIFY(!db.ui->lastNotice().isEmpty());
    }

    // The filter row's conditions as SQL over the dataset's own columns, values bound: the
    // rows the server returns are those the grid shows.
    void filterSql_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("none") << QString() << QString() << QStringList{u"o'hara"_s, u"50%"_s, u"a_b"_s, u"axb"_s, u"کتاب فارسی"_s, u"Kitab"_s};
        QTest::newRow("quote") << u"name"_s << u"o'h"_s << QStringList{u"o'hara"_s};
        QTest::newRow("percent is a letter") << u"name"_s << u"%"_s << QStringList{u"50%"_s};
        QTest::newRow("underscore is a letter") << u"name"_s << u"a_b"_s << QStringList{u"a_b"_s};
        QTest::newRow("persian") << u"name"_s << u"فارسی"_s << QStringList{u"کتاب فارسی"_s};
        QTest::newRow("letter case ignored") << u"name"_s << u"KITAB"_s << QStringList{u"Kitab"_s};
        QTest::newRow("exact choice") << u"name"_s << u"=kitab"_s << QStringList{u"Kitab"_s};
        QTest::newRow("exact is whole") << u"name"_s << u"=kit"_s << QStringList{};
        QTest::newRow("number column") << u"id"_s << u"=3"_s << QStringList{u"a_b"_s};
        QTest::newRow("injection stays a value") << u"name"_s << u"' or 1=1 --"_s << QStringList{};
    }
    void filterSql()
    {
        QFETCH(QString, field);
        QFETCH(QString, condition);
        QFETCH(QStringList, names);
        db.exec(u"create table if not exists dbo.t_filter (id integer primary key, name varchar(50))"_s);
        db.exec(u"truncate t_filter"_s);
        db.exec(u"insert into t_filter values (1,'o''hara'),(2,'50%'),(3,'a_b'),(4,'axb'),(5,'کتاب فارسی'),"
                u"(6,'Kitab')"_s);
        Dataset d(u"q_filter"_s);
        d.setConnection(&p->con);
        d.setSql(u"select id, name from t_filter order by id"_s);
        d.open();
        GridTableView g(window.get());
        g.setDataset(&d);
        if (!field.isEmpty())
            g.setFilterCondition(field, condition);
        QVariantList params;
        const QString where = p->cxgrid_sql_param(&g, &params);
        QCOMPARE(where.isEmpty(), field.isEmpty());
        if (!where.isEmpty())
            QVERIFY(where.startsWith(u" and "_s));
        QVERIFY(!where.contains(u'\'')); // values never in the text

        Dataset server(u"q_server"_s);
        server.setConnection(&p->con);
        server.setSql(u"select name from t_filter where true"_s + where + u" order by id"_s, params);
        server.open();
        QCOMPARE(column(server, u"name"_s), names);
        QStringList shown;
        for (int r = 0; r < g.shownRowCount(); ++r)
            shown << g.shownValue(r, u"name"_s).toString();
        QCOMPARE(shown, names);
    }
    // Only the dataset's own columns reach the text: a lookup field, a calculated field and a
    // condition on a name the dataset lacks are left to the grid.
    void filterSqlIdentifiers()
    {
        Dataset d(u"q_ident"_s);
        d.setConnection(&p->con);
        FieldDef calc = FieldDef::data(u"calc"_s, FieldType::WideText);
        calc.kind = FieldKind::Calculated;
        d.addFields({FieldDef::data(u"id"_s, FieldType::Integer), FieldDef::data(u"name"_s, FieldType::WideText),
                     calc});
        d.setSql(u"select id, name from t_vis"_s);
        d.open();
        GridTableView g(window.get());
        g.setDataset(&d);
        g.setFilterCondition(u"x\" or 1=1 --"_s, u"a"_s);
        g.setFilterCondition(u"calc"_s, u"a"_s);
        QVariantList params;
        QCOMPARE(p->cxgrid_sql_param(&g, &params), QString());
        QVERIFY(params.isEmpty());
        g.setFilterCondition(u"name"_s, u"b"_s);
        QCOMPARE(p->cxgrid_sql_param(&g, &params), u" and cast(name as text) ilike ?"_s);
        QCOMPARE(params, (QVariantList{u"%b%"_s}));
    }

    // The filter row and the find panel of every grid of the window, as the switch says.
    void filterRow_data()
    {
        QTest::addColumn<QString>("findPanel");
        QTest::addColumn<bool>("show");
        QTest::addColumn<bool>("panelShown");
        QTest::newRow("shown, switch absent") << QString() << true << false;
        QTest::newRow("shown, switch on") << u"1"_s << true << true;
        QTest::newRow("hidden, switch on") << u"true"_s << false << false;
    }
    void filterRow()
    {
        QFETCH(QString, findPanel);
        QFETCH(bool, show);
        QFETCH(bool, panelShown);
        makeView();
        auto* second = new GridTableView(window.get());
        second->setDataset(ds);
        registry::write(p->reg_addr, u"ch_find_panel"_s, findPanel);
        p->cxfilterrow(window.get(), show);
        for (GridTableView* g : {tv, second}) {
            QCOMPARE(g->filterRowVisible(), show);
            QCOMPARE(g->findPanelVisible(), panelShown);
        }
        delete second;
    }

    // A new record takes the filter row's values, percent signs removed; a lookup field sets
    // its key from the source row named by the text.
    void filterRowAdder()
    {
        db.exec(u"create table if not exists dbo.t_kind (id integer primary key, code varchar(10), title varchar(50))"_s);
        db.exec(u"create table if not exists dbo.t_item (id integer generated by default as identity primary key, "
                u"name varchar(50), kind_id integer)"_s);
        db.exec(u"insert into t_kind values (7,'KB','books') on conflict do nothing"_s);
        Dataset kinds(u"q_kind"_s);
        kinds.setConnection(&p->con);
        kinds.setSql(u"select id, code, title from t_kind"_s);
        Dataset items(u"q_item"_s);
        items.setConnection(&p->con);
        FieldDef kind = FieldDef::lookup(u"kind_title"_s, QString(), 50, &kinds, u"kind_id"_s, u"id"_s, u"title"_s);
        items.addFields({FieldDef::data(u"id"_s, FieldType::Integer), FieldDef::data(u"name"_s, FieldType::WideText),
                         FieldDef::data(u"kind_id"_s, FieldType::Integer), kind});
        items.setSql(u"select id, name, kind_id from t_item"_s);
        items.open();
        GridTableView g(window.get());
        g.setDataset(&items);
        g.setDesignedColumns({u"name"_s, u"kind_title"_s});

        // Nothing while the filter row is hidden.
        g.setFilterCondition(u"name"_s, u"%pen%"_s);
        p->cxfilterrowadder(&g);
        QCOMPARE(items.state(), Dataset::State::Browse);

        g.setFilterRowVisible(true);
        g.setFilterCondition(u"kind_title"_s, u"%7"_s);
        p->cxfilterrowadder(&g);
        QCOMPARE(items.state(), Dataset::State::Insert);
        QCOMPARE(items.field(u"name"_s).asString(), u"pen"_s);
        QCOMPARE(items.field(u"kind_id"_s).asInteger(), 7);
        items.cancel();

        // A read-only query ends the command before anything is inserted.
        items.setReadOnly(true);
        QVERIFY_THROWS_EXCEPTION(SilentAbort, p->cxfilterrowadder(&g));
        QCOMPARE(db.ui->lastNotice(), u"داده ها در حالت فقط خواندني است"_s);
        QCOMPARE(items.state(), Dataset::State::Browse);
    }

    // When what is typed in the filter row filters: at once (absent or "0"), after a pause
    // ("1") or on leaving the cell ("2").
    void searchType_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("atOnce");
        QTest::addColumn<bool>("byItself");
        using A = GridTableView::FilterApply;
        QTest::addColumn<A>("mode");
        QTest::newRow("absent") << QString() << true << true << A::Immediately;
        QTest::newRow("0") << u"0"_s << true << true << A::Immediately;
        QTest::newRow("1 delayed") << u"1"_s << false << true << A::Delayed;
        QTest::newRow("2 on leaving") << u"2"_s << false << false << A::OnLeave;
    }
    void searchType()
    {
        QFETCH(QString, search);
        QFETCH(bool, atOnce);
        QFETCH(bool, byItself);
        QFETCH(GridTableView::FilterApply, mode);
        makeView();
        registry::write(p->reg_addr, u"search"_s, search);
        p->serarchertype(tv);
        tv->setFilterRowVisible(true);
        QLineEdit* e = tv->findChild<QLineEdit*>(u"filter_name"_s);
        QVERIFY(e);
        QTest::keyClicks(e, u"a"_s);
        QCOMPARE(tv->filterCondition(u"name"_s), atOnce ? u"a"_s : QString());
        QCOMPARE(tv->filterApply(), mode);
        if (byItself)
            QTRY_COMPARE_WITH_TIMEOUT(tv->filterCondition(u"name"_s), u"a"_s, 10000);
        QTest::keyClick(e, Qt::Key_Return);
        QCOMPARE(tv->filterCondition(u"name"_s), u"a"_s);
        QCOMPARE(tv->shownRowCount(), 1);
        tv->clearFilter();
    }

    // Focus moves over the visible columns, in visual order.
    void focusMoves()
    {
        makeView();
        tv->setColumnVisible(u"note"_s, true); // columns: id, name, note
        window->activateWindow();
        tv->cells()->setFocus();
        QTRY_VERIFY(tv->cells()->hasFocus());
        QVERIFY(p->IsGridFocused());
        GridCellView* c = tv->cells();
        const int idCol = tv->sourceColumn(u"id"_s), nameCol = tv->sourceColumn(u"name"_s),
                  noteCol = tv->sourceColumn(u"note"_s);
        c->setCurrentIndex(tv->proxy()->index(1, idCol));
        p->cxfocuseprev(tv);
        QCOMPARE(c->currentIndex().column(), nameCol);
        p->cxfocuseprev(tv);
        QCOMPARE(c->currentIndex().column(), noteCol);
        p->cxfocuseprev(tv); // from the last column to the first, in the same row
        QCOMPARE(c->currentIndex().column(), idCol);
        QCOMPARE(c->currentIndex().row(), 1);

        tv->clearSelection();
        p->cxfocusedlast(tv);
        QCOMPARE(c->currentIndex().column(), noteCol);
        QCOMPARE(tv->selectedCount(), 1);
        p->cxfocusedfirst(tv);
        QCOMPARE(c->currentIndex().column(), idCol);

        QCOMPARE(p->cx_last_vis_col(tv), 1);
        tv->setDesignedColumns({u"id"_s});
        QCOMPARE(p->cx_last_vis_col(tv), -1);

        // An editor of a cell counts as the grid; the filter row's editor does not.
        tv->setDesignedColumns({u"id"_s, u"name"_s});
        c->setCurrentIndex(tv->proxy()->index(0, nameCol));
        c->edit(c->currentIndex());
        QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget() != c);
        QVERIFY(p->IsGridFocused());
        tv->setFilterRowVisible(true);
        tv->focusFilterRow();
        QTRY_VERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
        QVERIFY(!p->IsGridFocused());
    }

    // The focused column takes the room the visible columns leave.
    void lastFieldWidth()
    {
        makeView();
        QHeaderView* h = tv->cells()->horizontalHeader();
        const int idCol = tv->sourceColumn(u"id"_s), nameCol = tv->sourceColumn(u"name"_s);
        h->resizeSection(idCol, 60);
        h->resizeSection(nameCol, 80);
        tv->cells()->setCurrentIndex(QModelIndex());
        p->cxlastfieldset(tv); // no focused column: nothing
        QCOMPARE(h->sectionSize(idCol), 60);
        QCOMPARE(h->sectionSize(nameCol), 80);
        tv->cells()->setCurrentIndex(tv->proxy()->index(0, nameCol));
        p->cxlastfieldset(tv);
        const int indicator = tv->cells()->verticalHeader()->isVisible() ? tv->cells()->verticalHeader()->width() : 0;
        QCOMPARE(60 + h->sectionSize(nameCol), tv->width() - indicator - 20);
        const int widened = h->sectionSize(nameCol);
        p->cxlastfieldset(tv); // no room left: unchanged
        QCOMPARE(h->sectionSize(nameCol), widened);

        // Grouped rows (the grid has no group-by box): the shown columns fill the room there too.
        h->resizeSection(nameCol, 80);
        tv->groupBy(u"name"_s);
        QHeaderView* gh = tv->shownHeader();
        QVERIFY(gh != h);
        tv->groupView()->setCurrentIndex(tv->groups()->indexOfShownRow(0, idCol));
        p->cxlastfieldset(tv);
        QVERIFY(gh->sectionSize(idCol) + gh->sectionSize(nameCol) >= tv->width() - 20);
        tv->clearGrouping();
    }

    // Column services and the little ones.
    void columnServices()
    {
        makeView();
        QVERIFY(p->cx_isadad(tv, u"id"_s));
        QVERIFY(!p->cx_isadad(tv, u"name"_s));
        QVERIFY(!p->cx_isadad(tv, u"nosuch"_s));
        p->gridcolumnact(tv, u"note"_s, true, true, u"یادداشت"_s, true);
        QVERIFY(tv->visibleFields().contains(u"note"_s));
        QCOMPARE(tv->columnCaption(u"note"_s), u"یادداشت"_s);
        QVERIFY(tv->columnReadOnly(u"note"_s));
        p->cx_vis_col(tv, u"note"_s, false);
        QVERIFY(!tv->visibleFields().contains(u"note"_s));
        p->cx_readonly_grid(tv);
        QVERIFY(tv->columnReadOnly(u"id"_s) && tv->columnReadOnly(u"name"_s));

        GridTableView other(window.get());
        tv->setGridMode(true);
        p->cxcopyatb(tv, &other);
        QVERIFY(other.gridMode());
        tv->setGridMode(false);

        tv->setFindText(u"b"_s);
        p->cxfilterclear(tv);
        QCOMPARE(tv->findText(), QString());
        QVariantList params;
        QCOMPARE(p->cxgrid_sql_param(tv, &params), QString());
    }
};

TAVRIX_TEST_MAIN(TestGridHelpers)
#include "test_grid_helpers.moc"
