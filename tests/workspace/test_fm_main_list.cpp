// The invoice list of the main window on real windows: its refresh over the list's company
// and date range, the pickup of handed-over invoices, and what closing, the exit and the
// layout reset do with the saved layouts.
#include "foundation/grid_cell_view.h"
#include "foundation/grid_filter_proxy.h"
#include "foundation/sh_date_edit.h"
#include "tax_exchange/u_header_payams.h"
#include "tax_exchange/u_sys.h"
#include "workspace/invoice_list_sql.h"
#include "workspace/u_tree.h"
#include "tests/database/invoice_fixture.h"
#include "tax_exchange/u_fm_token.h"
#include "tests/workspace/main_window_fixture.h"

#include <QComboBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolBar>
#include <QToolButton>

using namespace Qt::StringLiterals;
using main_fixture::Program;

class TestFmMainList : public QObject {
    Q_OBJECT

    QString db;
    std::unique_ptr<PgSession> s;
    int coA = 0, coB = 0;

    int invoice(int company, const QString& tarikh, const QVariant& otherPage = {})
    {
        const int id = fixture::addInvoice(*s, company);
        s->run(u"update tbl_page_header set tarikh = ?, other_page_id = ? where id = ?"_s,
               {tarikh.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(tarikh),
                otherPage.isValid() ? otherPage : QVariant(QMetaType(QMetaType::Int)), id});
        return id;
    }
    void request(const QVariant& company, int page)
    {
        s->run(u"insert into tbl_request (sherkat_id, db_page_id) values (?, ?)"_s,
               {company.isValid() ? company : QVariant(QMetaType(QMetaType::Int)), page});
    }
    // An editor of a cell is a widget on the table's viewport.
    static bool editorOpen(QAbstractItemView* cells)
    {
        for (QWidget* w : cells->viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (w->isVisible())
                return true;
        return false;
    }
    QList<QVariantList> requests() { return s->rows(u"select sherkat_id, db_page_id from tbl_request order by id"_s); }

private slots:
    void initTestCase()
    {
        QString err;
        s = PgSession::onNewDatabase(u"list"_s, &err, &db);
        QVERIFY2(s, qPrintable(err));
        QDir().mkpath(app_paths::dataDir());
    }
    void init()
    {
        s->run(u"delete from tbl_request"_s);
        s->run(u"delete from tbl_page_body"_s);
        s->run(u"delete from tbl_page_header"_s);
        s->run(u"delete from tbl_sherkat"_s);
        coA = fixture::addCompany(*s);
        coB = fixture::addCompany(*s);
        s->run(u"update tbl_sherkat set co_name = ? where id = ?"_s, {u"شرکت ب"_s, coB});
        main_fixture::storeLogin(db);
    }

    // Which invoices the list holds for a date range, and the company name it shows.
    void refreshRange_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("companies");
        QTest::addColumn<QStringList>("expected"); // names of the invoices made below
        QTest::newRow("designed range") << QString() << QString() << true
                                        << QStringList{u"1403"_s, u"1410 end"_s, u"blank"_s, u"null"_s};
        QTest::newRow("one year") << u"1403/01/01"_s << u"1403/12/29"_s << true
                                  << QStringList{u"1403"_s, u"blank"_s, u"null"_s};
        QTest::newRow("inverted range") << u"1405/01/01"_s << u"1403/01/01"_s << true
                                        << QStringList{u"blank"_s, u"null"_s};
        QTest::newRow("no company") << QString() << QString() << false << QStringList{};
    }
    void refreshRange()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, companies);
        QFETCH(QStringList, expected);
        const QHash<QString, int> made{
            {u"1403"_s, invoice(coA, u"1403/01/15"_s)},
            {u"1410 end"_s, invoice(coA, u"1410/12/29"_s)},
            {u"1401"_s, invoice(coA, u"1401/12/29"_s)},
            {u"1411"_s, invoice(coA, u"1411/01/01"_s)},
            {u"blank"_s, invoice(coA, u""_s)},
            {u"null"_s, invoice(coA, QString())},
            {u"other company"_s, invoice(coB, u"1403/01/15"_s)},
        };
        if (!companies) {
            s->run(u"update tbl_page_header set sherkat_id = null"_s);
            s->run(u"delete from tbl_sherkat"_s);
        }
        Program prog;
        prog.start();
        QVERIFY2(prog.ui->errors.isEmpty(), qPrintable(prog.ui->errors.join(u'\n')));
        if (!from.isEmpty()) {
            prog.find<ShDateEdit>(u"eaz"_s)->setText(from);
            prog.find<ShDateEdit>(u"eta"_s)->setText(to);
            QTest::mouseClick(prog.find<QPushButton>(u"cxButton5"_s), Qt::LeftButton);
        }
        QList<int> want;
        for (const QString& name : expected)
            want << made.value(name);
        std::sort(want.begin(), want.end());
        QCOMPARE(prog.listed(), want);
        QCOMPARE(prog.d->sherkat_id, companies ? QString::number(coA) : u"0"_s);
        QCOMPARE(prog.find<QLineEdit>(u"e_sherkat"_s)->text(), companies ? u"شرکت آزمون"_s : QString());
        QVERIFY(prog.ui->errors.isEmpty());
    }

    // A refresh keeps the current invoice current and ticked while it is listed; otherwise the
    // first row becomes current and ticked.
    void refreshKeepsTheCurrentRow()
    {
        const int a = invoice(coA, u"1403/01/15"_s);
        const int b = invoice(coA, u"1403/02/15"_s);
        const int c = invoice(coA, u"1403/03/15"_s);
        Program prog;
        prog.start();
        QCOMPARE(prog.listed(), (QList<int>{a, b, c}));
        QVERIFY(prog.table()->focusKey(b));
        prog.select({a, c});
        QVERIFY(prog.table()->focusKey(b));
        s->run(u"update tbl_page_body set am = '3' where header_id = ?"_s, {a});
        prog.trigger(u"b_refresh"_s);
        QCOMPARE(prog.currentId(), b);
        QCOMPARE(prog.table()->selectedKeys(), QVariantList{b});
        QCOMPARE(prog.table()->focusedSourceRow(), prog.header()->recNo());

        s->run(u"update tbl_page_header set tarikh = '1399/01/01' where id = ?"_s, {b});
        prog.trigger(u"b_refresh"_s);
        QCOMPARE(prog.listed(), (QList<int>{a, c}));
        const int first = prog.table()->shownValue(0, u"id"_s).toInt();
        QCOMPARE(prog.currentId(), first);
        QCOMPARE(prog.table()->selectedKeys(), QVariantList{first});
    }

    // Only inp_lo, inf_shomare and inf_coname edit in place; on any other column a key press
    // starts no edit, changes nothing and moves to no other row.
    void listEditsOnlyItsColumns_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("edits");
        QTest::newRow("inf_shomare") << u"inf_shomare"_s << int(Qt::Key_7) << true;
        QTest::newRow("inf_coname") << u"inf_coname"_s << int(Qt::Key_7) << true;
        QTest::newRow("inp_lo, a lookup") << u"inp_lo"_s << int(Qt::Key_F2) << true;
        QTest::newRow("inno") << u"inno"_s << int(Qt::Key_7) << false;
        QTest::newRow("tarikh") << u"tarikh"_s << int(Qt::Key_1) << false;
        QTest::newRow("u_id") << u"u_id"_s << int(Qt::Key_A) << false;
        QTest::newRow("tax_id") << u"tax_id"_s << int(Qt::Key_A) << false;
        QTest::newRow("tbill") << u"tbill"_s << int(Qt::Key_9) << false;
        QTest::newRow("sand_box by space") << u"sand_box"_s << int(Qt::Key_Space) << false;
        QTest::newRow("status_lo") << u"status_lo"_s << int(Qt::Key_A) << false;
        QTest::newRow("ins_lo") << u"ins_lo"_s << int(Qt::Key_A) << false;
    }
    void listEditsOnlyItsColumns()
    {
        QFETCH(QString, field);
        QFETCH(int, key);
        QFETCH(bool, edits);
        const int a = invoice(coA, u"1403/01/15"_s);
        invoice(coA, u"1403/02/15"_s);
        s->run(u"update tbl_page_header set u_id = 'A1', tax_id = 'A2' where id = ?"_s, {a});
        Program prog;
        prog.start();
        QVERIFY(QTest::qWaitForWindowExposed(prog.w.get()));
        GridCellView* cells = prog.table()->cells();
        QVERIFY(prog.table()->focusKey(a));
        const int row = cells->currentIndex().row();
        const QModelIndex cell = prog.table()->proxy()->index(row, prog.table()->sourceColumn(field));
        QVERIFY(cell.isValid());
        const QVariant before = prog.header()->field(field).value();
        cells->setFocus();
        cells->setCurrentIndex(cell);
        QTest::keyClick(cells, Qt::Key(key));
        QCOMPARE(editorOpen(cells), edits);
        QCOMPARE(bool(cell.flags() & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)), edits);
        if (edits)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : cells, Qt::Key_Escape);
        QCOMPARE(editorOpen(cells), false);
        QCOMPARE(prog.currentId(), a);
        QVERIFY(!prog.header()->editing());
        QCOMPARE(prog.header()->field(field).value(), before);
        // A double click on a read-only cell opens no editor either.
        if (!edits) {
            const QRect r = cells->visualRect(cell);
            QTest::mouseDClick(cells->viewport(), Qt::LeftButton, {}, r.center());
            QCOMPARE(editorOpen(cells), false);
        }
    }

    // The list's columns as designed: the lookup of inp_lo sets inp_id, the ellipsis of
    // inf_coname runs the buyer's national-id inquiry, tbill shows thousands separators, and
    // the headers carry their hints.
    void listColumnsAsDeclared()
    {
        const int a = invoice(coA, u"1403/01/15"_s);
        s->run(u"update tbl_page_header set tbill = '1234567', tinb = '', tadis = '1234567.25' where id = ?"_s, {a});
        Program prog;
        prog.start();
        QVERIFY(QTest::qWaitForWindowExposed(prog.w.get()));
        GridTableView* t = prog.table();
        GridCellView* cells = t->cells();
        QVERIFY(t->focusKey(a));
        const int row = cells->currentIndex().row();
        const auto at = [&](const QString& f) { return t->proxy()->index(row, t->sourceColumn(f)); };
        QCOMPARE(t->cellText(at(u"tbill"_s)), u"1,234,567"_s);
        // An amount hidden by default shows its separators, and its decimals, once shown.
        QVERIFY(!t->visibleFields().contains(u"tadis"_s));
        QCOMPARE(t->cellText(at(u"tadis"_s)), u"1,234,567.25"_s);
        QCOMPARE(t->proxy()->headerData(t->sourceColumn(u"ir_taxid"_s), Qt::Horizontal, Qt::ToolTipRole).toString(),
                 u"شاخص برگه مرجع که برای اصلاح و یا ابطال یا برگشتی مورد استفاده است"_s);
        QCOMPARE(t->proxy()->headerData(t->sourceColumn(u"cap"_s), Qt::Horizontal, Qt::ToolTipRole).toString(),
                 u"مقدار ارزش افزوده باید در این فیلد از مبلغ فاکتور کسر شده باشد"_s);
        QVERIFY(!t->visibleFields().contains(u"cap"_s));
        QVERIFY(cells->horizontalHeader()->height() >= 40);

        // inp_lo: the list of patterns; the next one sets the invoice's inp_id.
        cells->setFocus();
        cells->setCurrentIndex(at(u"inp_lo"_s));
        QTest::keyClick(cells, Qt::Key_F2);
        auto* box = qobject_cast<QComboBox*>(QApplication::focusWidget());
        QVERIFY(box);
        QCOMPARE(box->count(), s->value(u"select count(*) from tbl_inp"_s).toInt());
        QCOMPARE(box->currentData().toInt(), 1);
        QTest::keyClick(box, Qt::Key_Down);
        QTRY_VERIFY(!editorOpen(cells));
        const int next = s->value(u"select min(id) from tbl_inp where id > 1"_s).toInt();
        QCOMPARE(prog.header()->field(u"inp_id"_s).asInteger(), next);
        prog.header()->post();
        QCOMPARE(s->value(u"select inp_id from tbl_page_header where id = ?"_s, {a}).toInt(), next);

        // inf_coname: its ellipsis clicks the buyer's inquiry, which asks for the buyer's id.
        QSignalSpy clicked(prog.action(u"b_est_shenase_sorat"_s), &QAction::triggered);
        cells->setCurrentIndex(at(u"inf_coname"_s));
        QTest::keyClick(cells, Qt::Key_F2);
        QTRY_VERIFY(editorOpen(cells));
        QToolButton* button = nullptr;
        for (auto* b : cells->viewport()->findChildren<QToolButton*>(u"cell_button"_s))
            if (b->isVisible())
                button = b;
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        QVERIFY2(prog.ui->lastNotice().contains(u"tinb"_s), qPrintable(prog.ui->lastNotice()));

        // Rows are appended in the list, not inserted.
        QTRY_VERIFY(!editorOpen(cells));
        const int rows = prog.header()->recordCount();
        cells->setFocus();
        cells->setCurrentIndex(t->proxy()->index(t->shownRowCount() - 1, t->sourceColumn(u"inf_shomare"_s)));
        QTest::keyClick(cells, Qt::Key_Insert);
        QCOMPARE(prog.header()->recordCount(), rows);
        QCOMPARE(prog.header()->state(), Dataset::State::Browse);
        QTest::keyClick(cells, Qt::Key_Down);
        QCOMPARE(prog.header()->recordCount(), rows + 1);
        QCOMPARE(prog.header()->state(), Dataset::State::Insert);
        prog.header()->cancel();

        // Right to left, the list starts at its first column on the right.
        prog.w->resize(500, prog.w->height());
        QScrollBar* bar = cells->horizontalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        QVERIFY(cells->isRightToLeft());
        const QRect first = cells->visualRect(t->proxy()->index(0, t->sourceColumn(u"inp_lo"_s)));
        QVERIFY(cells->viewport()->rect().contains(first.center()));
        QVERIFY(first.right() >= cells->viewport()->width() - 2);
    }

    // The list shows its invoices by date, then id (undated first), whatever order the server
    // hands them over in, and keeps that order after a refresh, a queue and a sort cleared.
    void listKeepsItsOrder()
    {
        const int late = invoice(coA, u"1403/05/01"_s);
        const int early1 = invoice(coA, u"1403/01/01"_s);
        const int undated = invoice(coA, QString());
        const int early2 = invoice(coA, u"1403/01/01"_s);
        const int mid = invoice(coA, u"1403/03/01"_s);
        s->run(u"update tbl_page_header set status_id = 6"_s);
        const QList<int> want{undated, early1, early2, mid, late};
        Program prog;
        prog.start();
        const auto shown = [&] {
            QList<int> ids;
            for (int r = 0; r < prog.table()->shownRowCount(); ++r)
                ids << prog.table()->shownValue(r, u"id"_s).toInt();
            return ids;
        };
        // The rows arrive in that order too, so a walk over the dataset meets them as shown.
        const auto fetched = [&] {
            QList<int> ids;
            for (int r = 0; r < prog.header()->recordCount(); ++r)
                ids << prog.header()->keyAt(r).toInt();
            return ids;
        };
        QCOMPARE(shown(), want);
        QCOMPARE(fetched(), want);
        // An update moves a row to the end of the server's order; the list does not follow.
        s->run(u"update tbl_page_header set inf_shomare = inf_shomare where id in (?, ?)"_s, {early1, undated});
        prog.trigger(u"b_refresh"_s);
        QCOMPARE(shown(), want);
        QCOMPARE(fetched(), want);
        // The inquiry queue reopens the list with its own text and walks it in this order.
        prog.trigger(u"dxBarButton19"_s);
        QVERIFY2(prog.ui->errors.isEmpty(), qPrintable(prog.ui->errors.join(u'\n')));
        QCOMPARE(shown(), (QList<int>{early1, early2, mid, late}));
        // A column the user sorts by comes first; the date and id order its ties and come
        // back when the sort is cleared.
        prog.trigger(u"b_refresh"_s);
        prog.table()->sortBy(u"sand_box"_s, Qt::AscendingOrder);
        QCOMPARE(shown(), want);
        QHeaderView* h = prog.table()->cells()->horizontalHeader();
        h->setSortIndicator(prog.table()->sourceColumn(u"tbill"_s), Qt::AscendingOrder);
        QCOMPARE(shown(), want);
        h->setSortIndicator(-1, Qt::AscendingOrder);
        QCOMPARE(shown(), want);
    }

    // The server reads a company's list in the list's order from an index, so its first rows
    // go out before the rest are read: with sorting ruled out, the plan still needs no sort.
    // (EXPLAIN takes no bound values: the company's id goes into the text.)
    void listReadInItsOrderWithoutASort()
    {
        const QString range = Tpatern::say_rangedate_str(u"tarikh"_s, u"1403/01/01"_s, u"1403/12/29"_s, u" or"_s);
        const QString sql = invoice_list::sql(range).replace(u'?', QString::number(coA));
        s->run(u"set enable_sort = off"_s);
        const QList<QVariantList> lines = s->rows(u"explain "_s + sql);
        s->run(u"reset enable_sort"_s);
        QString plan;
        for (const QVariantList& line : lines)
            plan += line.value(0).toString() + u'\n';
        QVERIFY2(!plan.contains(u"Sort"_s), qPrintable(plan));
    }

    // A range date that is no Solar Hijri date is refused with a notice and the date before
    // it is kept; the list never loses its lower bound.
    void invalidRangeDate()
    {
        const int old = invoice(coA, u"1390/01/01"_s);
        const int inRange = invoice(coA, u"1403/01/15"_s);
        Program prog;
        prog.start();
        QCOMPARE(prog.listed(), QList<int>{inRange});
        auto* eaz = prog.find<ShDateEdit>(u"eaz"_s);
        eaz->setText(u"1405/13/40"_s);
        QTest::mouseClick(prog.find<QPushButton>(u"cxButton5"_s), Qt::LeftButton);
        QCOMPARE(eaz->text(), u"1402/01/01"_s);
        QCOMPARE(prog.ui->lastNotice(), u"تاریخ معتبر نیست: 1405/13/40\rتاریخ قبلی به جای آن ماند: 1402/01/01"_s);
        QCOMPARE(prog.listed(), QList<int>{inRange});
        prog.trigger(u"b_refresh"_s);
        QCOMPARE(prog.listed(), QList<int>{inRange});
        Q_UNUSED(old);

        // Typed and left: the editor takes its last valid date back at once.
        QApplication::setActiveWindow(prog.w.get());
        QTRY_VERIFY(prog.w->isActiveWindow());
        eaz->setFocus();
        QTRY_VERIFY(eaz->hasFocus());
        eaz->selectAll();
        QTest::keyClicks(eaz, u"13900230"_s);
        QCOMPARE(eaz->text(), u"1390/02/30"_s); // Ordibehesht has 31 days: a valid date
        prog.ui->clear();
        QTest::keyClick(eaz, Qt::Key_Tab);
        QVERIFY(prog.ui->notices.isEmpty());
        QCOMPARE(eaz->lastValidText(), u"1390/02/30"_s);
        eaz->setFocus();
        QTRY_VERIFY(eaz->hasFocus());
        eaz->selectAll();
        QTest::keyClicks(eaz, u"13901299"_s);
        QTest::keyClick(eaz, Qt::Key_Tab);
        QCOMPARE(eaz->text(), u"1390/02/30"_s);
        QCOMPARE(prog.ui->lastNotice(), u"تاریخ معتبر نیست: 1390/12/99\rتاریخ قبلی به جای آن ماند: 1390/02/30"_s);
    }

    // Closing the main window closes the other windows with it, each through its own close:
    // the companies window saves its pending edit first.
    void closingEndsTheProgram()
    {
        const int a = invoice(coA, u"1403/01/15"_s);
        s->run(u"update tbl_page_header set status_id = 2 where id = ?"_s, {a});
        Program prog;
        prog.start();
        QVERIFY(prog.table()->focusKey(a));
        prog.trigger(u"b_sher_tok"_s);
        QPointer<QWidget> token = fm_token;
        QVERIFY(token);
        // An exchange window as the manual send screen leaves it (its company's key is of
        // no concern here).
        (new Tfm_sys)->show();
        QPointer<QWidget> sys;
        QPointer<QWidget> results;
        QPointer<QWidget> tree;
        prog.trigger(u"b_payams"_s);
        prog.trigger(u"dxBarButton14"_s);
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible())
                continue;
            if (qobject_cast<Tfm_sys*>(w))
                sys = w;
            else if (qobject_cast<Tfm_header_payams*>(w))
                results = w;
            else if (qobject_cast<Tfm_tree*>(w))
                tree = w;
        }
        QVERIFY(sys && results && tree);
        QVERIFY(prog.d->tbl_sherkat->locate(u"id"_s, coA));
        prog.d->tbl_sherkat->edit();
        prog.d->tbl_sherkat->field(u"co_name"_s).setAsString(u"نام تازه"_s);

        QVERIFY(prog.w->close());
        QVERIFY(!prog.w->isVisible());
        QTRY_VERIFY(!token && !sys && !results && !tree);
        // No window is left on screen, so the program's event loop ends.
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
        QCOMPARE(s->value(u"select co_name from tbl_sherkat where id = ?"_s, {coA}).toString(), u"نام تازه"_s);
        QVERIFY(QFile::exists(main_fixture::layoutFile(db, u"fm_main"_s, u"grid"_s)));
    }

    // A window that cannot save its pending edit stays open and keeps the program running.
    void closingStopsAtARefusedSave()
    {
        s->run(u"alter table tbl_sherkat drop constraint if exists t_refused"_s);
        s->run(u"alter table tbl_sherkat add constraint t_refused check (co_name is distinct from 'refused')"_s);
        Program prog;
        prog.start();
        prog.trigger(u"b_sher_tok"_s);
        QPointer<QWidget> token = fm_token;
        QVERIFY(token);
        QVERIFY(prog.d->tbl_sherkat->locate(u"id"_s, coA));
        prog.d->tbl_sherkat->edit();
        prog.d->tbl_sherkat->field(u"co_name"_s).setAsString(u"refused"_s);
        QVERIFY(!prog.w->close());
        QVERIFY(prog.w->isVisible());
        QVERIFY(token && token->isVisible());
        QVERIFY(prog.d->tbl_sherkat->editing());
        prog.d->tbl_sherkat->cancel();
        QVERIFY(prog.w->close());
        QTRY_VERIFY(!token);
        s->run(u"alter table tbl_sherkat drop constraint t_refused"_s);
    }

    // The pickup shows the handed-over invoices of the first request's company, of every date,
    // and deletes exactly the requests it showed.
    void pickup_data()
    {
        QTest::addColumn<QList<QVariantList>>("before"); // requests: company (A, B, 0 none, -1 missing), page
        QTest::addColumn<QString>("company");            // sherkat_id after the pickup: A, B, "", "999", "-"
        QTest::addColumn<QList<int>>("pages");           // other_page_id of the invoices listed; -1: unchanged
        QTest::addColumn<QList<QVariantList>>("after");
        const QVariantList a501{u"A"_s, 501}, a502{u"A"_s, 502}, b601{u"B"_s, 601};
        QTest::newRow("empty") << QList<QVariantList>{} << u"-"_s << QList<int>{-1} << QList<QVariantList>{};
        QTest::newRow("one company") << QList<QVariantList>{a501, a502} << u"A"_s << QList<int>{501, 502}
                                     << QList<QVariantList>{};
        QTest::newRow("two companies") << QList<QVariantList>{a501, b601, a502} << u"A"_s << QList<int>{501, 502}
                                       << QList<QVariantList>{b601};
        QTest::newRow("missing company") << QList<QVariantList>{{u"missing"_s, 501}, a502} << u"999"_s
                                         << QList<int>{-1}
                                         << QList<QVariantList>{{u"missing"_s, 501}, a502};
        QTest::newRow("no company") << QList<QVariantList>{{u"none"_s, 501}} << u""_s << QList<int>{}
                                    << QList<QVariantList>{{u"none"_s, 501}};
    }
    void pickup()
    {
        QFETCH(QList<QVariantList>, before);
        QFETCH(QString, company);
        QFETCH(QList<int>, pages);
        QFETCH(QList<QVariantList>, after);
        invoice(coA, u"1403/01/15"_s);
        const QHash<int, int> byPage{{501, invoice(coA, u"1399/05/01"_s, 501)},
                                     {502, invoice(coA, u"1403/01/15"_s, 502)},
                                     {503, invoice(coA, u"1403/01/15"_s, 503)},
                                     {601, invoice(coB, u"1403/01/15"_s, 601)}};
        const auto companyOf = [&](const QString& name) -> QVariant {
            if (name == u"A"_s)
                return coA;
            if (name == u"B"_s)
                return coB;
            if (name == u"missing"_s)
                return 999;
            return {};
        };
        const auto stored = [&](const QList<QVariantList>& rows) {
            QList<QVariantList> out;
            for (const auto& r : rows)
                out << QVariantList{companyOf(r[0].toString()), r[1]};
            return out;
        };

        Program prog;
        prog.start(); // the login's pickup finds nothing yet
        QVERIFY(prog.ui->errors.isEmpty());
        prog.table()->setFilterCondition(u"inf_shomare"_s, u"F-1"_s);
        const QList<int> listBefore = prog.listed();
        QCOMPARE(listBefore.size(), 3);
        for (const auto& r : stored(before))
            request(r[0], r[1].toInt());
        prog.trigger(u"b_other_db"_s);
        QVERIFY2(prog.ui->errors.isEmpty(), qPrintable(prog.ui->errors.join(u'\n')));

        const QString wantCompany = company == u"A"_s   ? QString::number(coA)
                                    : company == u"B"_s ? QString::number(coB)
                                    : company == u"-"_s ? QString::number(coA) // the login's refresh
                                                        : company;
        QCOMPARE(prog.d->sherkat_id, wantCompany);
        if (pages == QList<int>{-1}) {
            QCOMPARE(prog.listed(), listBefore);
        } else {
            QList<int> want;
            for (int p : pages)
                want << byPage.value(p);
            std::sort(want.begin(), want.end());
            QCOMPARE(prog.listed(), want);
            if (!want.isEmpty())
                QVERIFY(prog.table()->filterText().isEmpty());
        }
        QCOMPARE(requests(), stored(after));
    }

    // A request written by the other program while the pickup runs is kept for the next one.
    void pickupKeepsARowWrittenMeanwhile()
    {
        const int p501 = invoice(coA, u"1403/01/15"_s, 501);
        const int p502 = invoice(coA, u"1403/01/15"_s, 502);
        Program prog;
        prog.start();
        request(coA, 501);
        bool written = false;
        prog.header()->afterOpen = [&](Dataset&) {
            if (!written) {
                written = true;
                PgSession other(db);
                other.run(u"insert into tbl_request (sherkat_id, db_page_id) values (?, 502)"_s, {coA});
            }
        };
        prog.trigger(u"b_other_db"_s);
        prog.header()->afterOpen = nullptr;
        QVERIFY(written);
        QCOMPARE(prog.listed(), QList<int>{p501});
        QCOMPARE(requests(), (QList<QVariantList>{{coA, 502}}));
        prog.trigger(u"b_other_db"_s);
        QCOMPARE(prog.listed(), QList<int>{p502});
        QVERIFY(requests().isEmpty());
    }

    // The login runs the pickup right after the list refresh.
    void loginPicksUp()
    {
        invoice(coA, u"1403/01/15"_s);
        const int handed = invoice(coB, u"1390/01/01"_s, 777);
        request(coB, 777);
        Program prog;
        prog.start();
        QVERIFY(prog.ui->errors.isEmpty());
        QCOMPARE(prog.listed(), QList<int>{handed});
        QCOMPARE(prog.d->sherkat_id, QString::number(coB));
        QCOMPARE(prog.find<QLineEdit>(u"e_sherkat"_s)->text(), u"شرکت ب"_s);
        QVERIFY(requests().isEmpty());
    }

    // Closing saves the list's layout; the exit command ends at once without saving it; the
    // layout reset closes the window and leaves no saved layout behind.
    void exitCloseAndReset()
    {
        invoice(coA, u"1403/01/15"_s);
        const QString grid = main_fixture::layoutFile(db, u"fm_main"_s, u"grid"_s);
        const QString filter = main_fixture::layoutFile(db, u"fm_main"_s, u"filter"_s);
        QFile::remove(grid);
        QFile::remove(filter);
        {
            Program prog;
            prog.start();
            prog.table()->setColumnVisible(u"tax_id"_s, false);
            prog.table()->setFilterCondition(u"inno"_s, u"14"_s);
            prog.trigger(u"b_exit"_s);
            QVERIFY(prog.exited);
            QVERIFY(prog.w->isVisible());
            QVERIFY(!QFile::exists(grid));
            QVERIFY(!QFile::exists(filter));
            prog.w->close();
            QVERIFY(QFile::exists(grid));
            QVERIFY(QFile::exists(filter));
        }
        const QString riz = main_fixture::layoutFile(db, u"fm_riz"_s, u"grid"_s);
        const QString token = main_fixture::layoutFile(db, u"fm_token"_s, u"grid"_s);
        const QString tree = main_fixture::layoutFile(db, u"fm_tree"_s, u"tree"_s);
        for (const QString& f : {riz, token, tree}) {
            QFile out(f);
            QVERIFY(out.open(QIODevice::WriteOnly));
        }
        {
            Program prog;
            prog.start();
            QVERIFY(!prog.table()->visibleFields().contains(u"tax_id"_s)); // the saved layout
            prog.trigger(u"dxBarButton9"_s);
            QVERIFY(!prog.w->isVisible());
            for (const QString& f : {grid, filter, riz, token, tree})
                QVERIFY2(!QFile::exists(f), qPrintable(f));
        }
        Program prog;
        prog.start();
        QVERIFY(prog.table()->visibleFields().contains(u"tax_id"_s)); // the designed layout
        QVERIFY(prog.table()->filterText().isEmpty());
    }

    // A company chosen in the companies-and-keys window becomes the list's company.
    void companyChosenInTheTokenWindow()
    {
        const int a = invoice(coA, u"1403/01/15"_s), b = invoice(coB, u"1403/01/16"_s);
        Program prog;
        prog.start();
        QCOMPARE(prog.listed(), QList<int>{a});
        prog.trigger(u"b_sher_tok"_s);
        QVERIFY(fm_token);
        QVERIFY(prog.d->tbl_sherkat->locate(u"id"_s, coB));
        fm_token->dxBarButton6Click();
        QTRY_VERIFY(!fm_token);
        QCOMPARE(prog.d->sherkat_id, QString::number(coB));
        QCOMPARE(prog.listed(), QList<int>{b});
        QCOMPARE(prog.find<QLineEdit>(u"e_sherkat"_s)->text(), u"شرکت ب"_s);
        // "توکن جاری" opens the same window.
        QTest::mouseClick(prog.find<QPushButton>(u"cxButton6"_s), Qt::LeftButton);
        QVERIFY(fm_token);
        fm_token->close();
        QTRY_VERIFY(!fm_token);
    }

    // The commands of windows not built yet are there and disabled; the links open the
    // configured addresses.
    void commandsAndLinks()
    {
        Program prog;
        prog.start();
        for (const QString& name : {u"b_refresh"_s, u"b_other_db"_s, u"dxBarButton14"_s, u"b_checker"_s,
                                    u"dxBarButton6"_s, u"dxBarButton10"_s, u"b_exit"_s, u"b_payams"_s, u"b_ersal"_s,
                                    u"b_ester"_s, u"dxBarButton8"_s, u"dxBarButton21"_s, u"dxBarButton19"_s,
                                    u"dxBarButton15"_s, u"b_est_shenase_token"_s, u"b_est_shenase_sorat"_s,
                                    u"b_set_taraf_name"_s, u"b_sher_tok"_s, u"b_riz"_s, u"b_sorat"_s,
                                    u"b_srv_notice"_s})
            QVERIFY2(prog.action(name) && prog.action(name)->isEnabled(), qPrintable(name));
        QCOMPARE(prog.w->findChild<QMenu*>(u"m_amaliat"_s)->actions().first(), prog.action(u"b_checker"_s));
        // The results command says on its button what it shows.
        const auto* results = qobject_cast<QToolButton*>(
            prog.find<QToolBar>(u"menu_main"_s)->widgetForAction(prog.action(u"b_payams"_s)));
        QVERIFY(results);
        QCOMPARE(results->toolTip(), u"خطا ها و هشدار های سامانه برای برگه"_s);

        prog.trigger(u"b_tamas"_s);
        QCOMPARE(prog.find<QTabWidget>(u"page_main"_s)->currentWidget(), prog.find<QWidget>(u"p_lock"_s));
    }
};

TAVRIX_TEST_MAIN(TestFmMainList)
#include "test_fm_main_list.moc"
