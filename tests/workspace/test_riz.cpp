// The line-items window on real windows over a program database: it opens on the current
// invoice with its designed grid, pages and totals; the identifier look-up chain; the check
// of a line with and without findings; the merge and the copy of lines; typing a line in the
// grid and on a page; the close question with a pending edit; the grid layout kept.
#include "foundation/dataset_model.h"
#include "foundation/db_editors.h"
#include "foundation/grid_cell_view.h"
#include "foundation/grid_filter_proxy.h"
#include "tests/database/invoice_fixture.h"
#include "tests/workspace/main_window_fixture.h"
#include "workspace/u_debugger.h"
#include "workspace/u_riz.h"

#include <QApplication>
#include <QHeaderView>
#include <QPointer>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

using namespace Qt::StringLiterals;
using main_fixture::Program;

namespace {

const QString kDone = u"انجام شد"_s;

// The reference lists window the look-up opened, if any.
QWidget* refWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == u"Tfm_ref"_s && w->isVisible())
            return w;
    return nullptr;
}

// Deleting one window deletes the windows it owns, which the list of top-level windows still
// names: hold them by guarded pointers and delete those still alive.
void closeRefWindows()
{
    QList<QPointer<QWidget>> refs;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == u"Tfm_ref"_s)
            refs << w;
    for (const QPointer<QWidget>& w : refs)
        delete w.data();
}

QList<Tfm_debugger*> findingsWindows()
{
    QList<Tfm_debugger*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<Tfm_debugger*>(w); d && d->isVisible())
            out << d;
    return out;
}

// Types text as a keyboard does, Persian letters included.
void type(QWidget* w, const QString& typed)
{
    for (QChar c : typed) {
        QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

void replaceText(QWidget* w, const QString& typed)
{
    w->setFocus();
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_Delete);
    type(w, typed);
}

} // namespace

class TestRiz : public QObject {
    Q_OBJECT

    QString db;
    std::unique_ptr<PgSession> s;
    int co = 0;
    int inv = 0;

    QList<int> lineIds(int header)
    {
        QList<int> ids;
        for (const QVariantList& r : s->rows(u"select id from tbl_page_body where header_id = ? order by id"_s, {header}))
            ids << r[0].toInt();
        return ids;
    }
    QString lineValue(int id, const QString& column)
    {
        return s->value(u"select %1 from tbl_page_body where id = ?"_s.arg(column), {id}).toString();
    }
    // Opens the line-items window of the current invoice from the main window.
    Tfm_riz* openRiz(Program& prog)
    {
        prog.trigger(u"b_riz"_s);
        Tfm_riz* w = fm_riz;
        if (w && !QTest::qWaitForWindowExposed(w))
            return nullptr;
        return w;
    }
    template <typename T = QWidget> static T* child(Tfm_riz* w, const QString& name)
    {
        return w->findChild<T*>(name);
    }
    static void trigger(Tfm_riz* w, const QString& action) { child<QAction>(w, action)->trigger(); }
    static QString caption(Tfm_riz* w, const QString& action) { return child<QAction>(w, action)->text(); }
    static QModelIndex cell(Tfm_riz* w, int id, const QString& field)
    {
        GridTableView* g = w->table();
        return g->proxy()->mapFromSource(
            g->model()->index(g->dataset()->rowOfKey(id), g->sourceColumn(field)));
    }
    static QWidget* openEditor(Tfm_riz* w)
    {
        QWidget* vp = w->table()->cells()->viewport();
        for (QWidget* e : vp->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (e->isVisible())
                return e;
        return nullptr;
    }
    static bool closeWindow(Tfm_riz* w) { return w->close(); }

private slots:
    void initTestCase()
    {
        QString err;
        s = PgSession::onNewDatabase(u"riz"_s, &err, &db);
        QVERIFY2(s, qPrintable(err));
        QDir().mkpath(app_paths::dataDir());
        main_fixture::storeLogin(db);
    }
    void init()
    {
        closeRefWindows();
        s->run(u"delete from tbl_pub_request"_s);
        s->run(u"delete from tbl_debugger"_s);
        s->run(u"delete from tbl_page_body"_s);
        s->run(u"delete from tbl_page_header"_s);
        s->run(u"delete from tbl_sherkat"_s);
        QFile::remove(main_fixture::layoutFile(db, u"fm_riz"_s, u"grid"_s));
        co = fixture::addCompany(*s);
        inv = fixture::addInvoice(*s, co);
    }
    void cleanup() { closeRefWindows(); }

    // Without a current invoice nothing opens; with one the window shows its lines in the
    // designed columns, its totals and the toolbar in order.
    void opensOnCurrentInvoice()
    {
        s->run(u"delete from tbl_page_body"_s);
        s->run(u"delete from tbl_page_header"_s);
        {
            Program prog;
            prog.start();
            QVERIFY(prog.action(u"b_riz"_s)->isEnabled());
            prog.trigger(u"b_riz"_s);
            QVERIFY(!fm_riz);
            QCOMPARE(prog.ui->lastNotice(), u" فيلد شاخص فاکتور حاوي مقدار نيست "_s);
        }
        inv = fixture::addInvoice(*s, co);
        Program prog;
        prog.start();
        Tfm_riz* w = openRiz(prog);
        QVERIFY(w);
        QCOMPARE(w->objectName(), u"Tfm_riz"_s);
        QCOMPARE(w->windowTitle(), u"ریز اقلام برگه"_s);
        GridTableView* g = w->table();
        QCOMPARE(g->shownRowCount(), 2);
        QCOMPARE(g->visibleFields(),
                 (QStringList{u"inf_item"_s, u"sstid"_s, u"sstt"_s, u"am"_s, u"mu_lo"_s, u"fee"_s, u"prdis"_s,
                              u"dis"_s, u"adis"_s, u"vra"_s, u"vam"_s, u"tsstam"_s}));
        // The hidden columns follow in their order, for the user to show.
        QStringList hidden;
        for (const auto& c : g->columns())
            if (!c.visible)
                hidden << c.field;
        QCOMPARE(hidden.mid(0, 21),
                 (QStringList{u"id"_s, u"header_id"_s, u"cfee"_s, u"cut_lo"_s, u"exr"_s, u"odt"_s, u"odr"_s,
                              u"odam"_s, u"olt"_s, u"olr"_s, u"olam"_s, u"consfee"_s, u"spro"_s, u"bros"_s,
                              u"tcpbs"_s, u"cop"_s, u"vop"_s, u"bsrn"_s, u"nw"_s, u"ssrv"_s, u"sscv"_s}));
        QCOMPARE(g->shownHeader()->height(), 40);
        QCOMPARE(g->cellText(cell(w, lineIds(inv)[0], u"prdis"_s)), u"2,000"_s);
        QCOMPARE(g->cellText(cell(w, lineIds(inv)[0], u"mu_lo"_s)).isEmpty(), false);
        QVERIFY(g->findPanelVisible() && g->filterRowVisible());

        QStringList toolbar;
        for (QAction* a : child<QToolBar>(w, u"toolbar"_s)->actions())
            toolbar << a->objectName();
        QCOMPARE(toolbar, (QStringList{u"b_show_sstt"_s, u"dxBarButton1"_s, u"dxBarButton2"_s, u"c_payams_pro"_s,
                                       u"b_cheker"_s, u"b_refresh"_s, QString(), u"b_append"_s}));
        // The grid shows eight lines whole above the pages, whatever the pages would take.
        GridCellView* cells = g->cells();
        QVERIFY2(cells->viewport()->height() >= 8 * cells->verticalHeader()->defaultSectionSize(),
                 qPrintable(u"%1 high"_s.arg(cells->viewport()->height())));
        auto* pages = child<QTabWidget>(w, u"pages"_s);
        QVERIFY(pages->mapTo(w, QPoint()).y() >= g->mapTo(w, QPoint(0, g->height())).y());
        QVERIFY(pages->height() > pages->tabBar()->height());
        QCOMPARE(caption(w, u"c_payams_pro"_s), u"0"_s);

        // The pages follow the focused line; the totals are the invoice's and only shown.
        auto* tabs = child<QTabWidget>(w, u"pages"_s);
        QCOMPARE(tabs->count(), 7);
        QCOMPARE(tabs->tabText(0), u"مقادیر اصلی"_s);
        QVERIFY(g->focusKey(lineIds(inv)[1]));
        QCOMPARE(child<QLineEdit>(w, u"bt_inf_name"_s)->text(), u"خدمت دو"_s);
        QCOMPARE(child<QLineEdit>(w, u"e_prdis"_s)->text(), u"500"_s);
        QCOMPARE(child<QLineEdit>(w, u"e_tbill"_s)->text(), u"2640"_s);
        QVERIFY(child<QLineEdit>(w, u"e_tbill"_s)->isReadOnly());
        QVERIFY(child<QLineEdit>(w, u"e_mu_id"_s)->isReadOnly());
        QVERIFY(!child<QLineEdit>(w, u"e_am"_s)->isReadOnly());
    }

    // The look-up of the best text: the identifier's digits through the database function,
    // else the tax name, else the item name, each trimmed; nothing at all still opens the list.
    void lookupChain_data()
    {
        QTest::addColumn<QString>("sstid");
        QTest::addColumn<QString>("sstt");
        QTest::addColumn<QString>("inf_item");
        QTest::addColumn<QString>("searched");
        QTest::newRow("identifier, Persian digits and marks") << u" ۲۷۱۰-۰۰۰۱۳۸۶۲۴ "_s << u"نام"_s << u"کالا"_s
                                                              << u"2710000138624"_s;
        QTest::newRow("identifier without digits, quote") << u"x'); drop table tbl_sstt; --"_s << u"  نام مالیاتی "_s
                                                          << u"کالا"_s << u"نام مالیاتی"_s;
        QTest::newRow("blank identifier and name") << u"   "_s << u" "_s << u" کالای یک "_s << u"کالای یک"_s;
        QTest::newRow("nothing") << QString() << QString() << QString() << QString();
    }
    void lookupChain()
    {
        QFETCH(QString, sstid);
        QFETCH(QString, sstt);
        QFETCH(QString, inf_item);
        QFETCH(QString, searched);
        const int line = lineIds(inv)[1];
        s->run(u"update tbl_page_body set sstid = ?, sstt = ?, inf_item = ? where id = ?"_s,
               {sstid.isNull() ? QVariant() : sstid, sstt.isNull() ? QVariant() : sstt,
                inf_item.isNull() ? QVariant() : inf_item, line});
        Program prog;
        prog.start();
        Tfm_riz* w = openRiz(prog);
        QVERIFY(w);
        QVERIFY(w->table()->focusKey(line));
        trigger(w, u"b_show_sstt"_s);
        QVERIFY2(prog.ui->errors.isEmpty(), qPrintable(prog.ui->errors.join(u'\n')));
        QWidget* ref = refWindow();
        QVERIFY(ref);
        QCOMPARE(ref->findChild<QLineEdit*>(u"e_ser"_s)->text(), searched);
        QCOMPARE(s->count(u"select count(*) from tbl_sstt where false"_s), 0); // the table is still there
    }

    // The ellipsis buttons of the page and of the grid search for their own field as it stands,
    // typed text included.
    void ellipsisButtons()
    {
        Program prog;
        prog.start();
        Tfm_riz* w = openRiz(prog);
        QVERIFY(w);
        const int line = lineIds(inv)[0];
        QVERIFY(w->table()->focusKey(line));
        child<DbButtonEdit>(w, u"bt_sstt"_s)->button()->trigger();
        QVERIFY(refWindow());
        QCOMPARE(refWindow()->findChild<QLineEdit*>(u"e_ser"_s)->text(), u"کالای مالیاتی یک"_s);
        closeRefWindows();

        GridCellView* cells = w->table()->cells();
        cells->setFocus();
        cells->setCurrentIndex(cell(w, line, u"sstid"_s));
        QTest::keyClick(cells, Qt::Key_F2);
        QWidget* editor = openEditor(w);
        QVERIFY(editor);
        QTest::keyClick(editor->focusProxy(), Qt::Key_End);
        QTest::keyClicks(editor->focusProxy(), u"9"_s);
        QTest::mouseClick(editor->findChild<QToolButton*>(u"cell_button"_s), Qt::LeftButton);
        QTRY_VERIFY(refWindow());
        QCOMPARE(refWindow()->findChild<QLineEdit*>(u"e_ser"_s)->text(), u"27100001386249"_s);
        w->table()->dataset()->cancel();
    }

    // A check that finds something on the focused line shows exactly that line's findings and
    // leaves the line focused; one that finds nothing on it shows no window, while the main
    // window's counter of the invoice's findings still follows the check.
    void lineCheck_data()
    {
        QTest::addColumn<bool>("lineFault");
        QTest::newRow("line with findings") << true;
        QTest::newRow("findings on the header only") << false;
    }
    void lineCheck()
    {
        QFETCH(bool, lineFault);
        const QList<int> lines = lineIds(inv);
        if (lineFault)
            s->run(u"update tbl_page_body set sstid = 'abc', prdis = '999', adis = '899' where id = ?"_s, {lines[1]});
        else
            s->run(u"update tbl_page_header set tbill = '1' where id = ?"_s, {inv});
        Program prog;
        prog.start();
        Tfm_riz* w = openRiz(prog);
        QVERIFY(w);
        QVERIFY(w->table()->focusKey(lines[1]));
        trigger(w, u"b_cheker"_s);
        QVERIFY2(prog.ui->errors.isEmpty(), qPrintable(prog.ui->errors.join(u'\n')));

        const int onLine = s->count(u"select count(*) from tbl_debugger where body_id = ?"_s, {lines[1]});
        const int onInvoice = s->count(u"select count(*) from tbl_debugger where header_id = ?"_s, {inv});
        QVERIFY(onInvoice > 0);
        QCOMPARE(onLine > 0, lineFault);
        QCOMPARE(prog.action(u"c_payams_pro"_s)->text(), QString::number(onInvoice));
        QCOMPARE(w->table()->dataset()->field(u"id"_s).asInteger(), lines[1]);
        QCOMPARE(caption(w, u"c_payams_pro"_s), QString::number(onLine));
        const QList<Tfm_debugger*> shown = findingsWindows();
        if (!lineFault) {
            QVERIFY(shown.isEmpty());
            return;
        }
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0]->grid()->shownRowCount(), onLine);
        for (int r = 0; r < onLine; ++r)
            QVERIFY(shown[0]->grid()->shownValue(r, u"val"_s).toString().startsWith(u"ردیف 2"_s));
        delete shown[0];
    }

    // The merge of three ticked lines into the first; another session's request list is
    // neither used nor emptied; No merges nothing.
    void mergeThreeLines()
    {
        s->run(u"insert into tbl_page_body (header_id, inf_item, sstid, sstt, am, mu_id, fee, prdis, dis, adis, "
               "vra, vam, tsstam) values (?, 'سه', '2710000138626', 'سه', '3', '1627', '1000', '3000', '0', "
               "'3000', '10', '300', '3300')"_s,
               {inv});
        const int other = fixture::addInvoice(*s, co);
        const int otherLine = lineIds(other)[0];
        s->run(u"insert into tbl_pub_request (ids, user_id) values (?, 0)"_s, {otherLine});
        const QList<int> lines = lineIds(inv);
        QCOMPARE(lines.size(), 3);

        Program prog;
        prog.start();
        QVERIFY(prog.table()->focusKey(inv));
        Tfm_riz* w = openRiz(prog);
        QVERIFY(w);
        GridTableView* g = w->table();
        for (int id : lines) {
            QVERIFY(g->focusKey(id));
            g->selectFocusedRow();
        }
        const QString question = u"آیا تجمیع در سطر اول انجام شود؟\r تعداد رکورد  3"_s;
        trigger(w, u"dxBarButton1"_s); // No
        QCOMPARE(prog.ui->questions, QStringList{question});
        QCOMPARE(lineIds(inv), lines);

        prog.ui->clear();
        prog.ui->answers = {true};
        trigger(w, u"dxBarButton1"_s);
        QVERIFY2(prog.ui->errors.isEmpty(), qPrintable(prog.ui->errors.join(u'\n')));
        QCOMPARE(prog.ui->questions, QStringList{question});
        QVERIFY(prog.noticed(kDone));
        QCOMPARE(lineIds(inv), QList<int>{lines[0]});
        QCOMPARE(lineValue(lines[0], u"am"_s), u"6"_s);
        QCOMPARE(lineValue(lines[0], u"prdis"_s), u"5500"_s);
        QCOMPARE(g->shownRowCount(), 1);
        QCOMPARE(lineIds(other).size(), 2);
        QCOMPARE(s->count(u"select count(*) from tbl_pub_request where ids = ?"_s, {otherLine}), 1);
    }

    // The copy of a line: its tax name is required before the question; No copies nothing;
    // Yes adds the copy and the grid shows it.
    void copyLine()
    {
        const QList<int> lines = lineIds(inv);
        s->run(u"update tbl_page_body set sstt = null where id = ?"_s, {lines[0]});
        Program prog;
        prog.start();
        Tfm_riz* w = openRiz(prog);
        QVERIFY(w);
        GridTableView* g = w->table();
        QVERIFY(g->focusKey(lines[0]));
        trigger(w, u"dxBarButton2"_s);
        QCOMPARE(prog.ui->lastNotice(), u" فيلد sstt نام مالیاتی حاوي مقدار نيست "_s);
        QVERIFY(prog.ui->questions.isEmpty());

        QVERIFY(g->focusKey(lines[1]));
        trigger(w, u"dxBarButton2"_s); // No
        QCOMPARE(prog.ui->questions, QStringList{u"آیا سطر جاری در صورت کپی شود ؟"_s});
        QCOMPARE(lineIds(inv), lines);

        prog.ui->answers = {true};
        trigger(w, u"dxBarButton2"_s);
        QVERIFY2(prog.ui->errors.isEmpty(), qPrintable(prog.ui->errors.join(u'\n')));
        QVERIFY(prog.noticed(kDone));
        const QList<int> now = lineIds(inv);
        QCOMPARE(now.size(), 3);
        QCOMPARE(lineValue(now[2], u"sstt"_s), u"خدمت مالیاتی دو"_s);
        QCOMPARE(lineValue(now[2], u"prdis"_s), u"500"_s);
        QCOMPARE(g->shownRowCount(), 3);
    }

    // A line typed in the grid: Down past the last line (or in an invoice without lines) adds
    // one with the defaults, typed cells fill it and leaving it saves it to the invoice.
    void typeLineInGrid_data()
    {
        QTest::addColumn<bool>("empty");
        QTest::addColumn<bool>("button");
        QTest::newRow("after the last line") << false << false;
        QTest::newRow("invoice without lines") << true << false;
        QTest::newRow("toolbar button") << false << true;
        QTest::newRow("toolbar button, no lines") << true << true;
    }
    void typeLineInGrid()
    {
        QFETCH(bool, empty);
        QFETCH(bool, button);
        if (empty)
            s->run(u"delete from tbl_page_body"_s);
        const QList<int> before = lineIds(inv);
        Program prog;
        prog.start();
        Tfm_riz* w = openRiz(prog);
        QVERIFY(w);
        GridTableView* g = w->table();
        GridCellView* cells = g->cells();
        cells->setFocus();
        if (!empty)
            cells->setCurrentIndex(cell(w, before.last(), u"inf_item"_s));
        if (button) {
            QToolButton* append = qobject_cast<QToolButton*>(
                child<QToolBar>(w, u"toolbar"_s)->widgetForAction(child<QAction>(w, u"b_append"_s)));
            QVERIFY(append && append->isVisible());
            QTest::mouseClick(append, Qt::LeftButton);
            QCOMPARE(w->focusWidget(), static_cast<QWidget*>(cells));
        } else {
            QTest::keyClick(cells, Qt::Key_Down);
        }
        QCOMPARE(g->dataset()->state(), Dataset::State::Insert);
        Dataset* ds = g->dataset();
        cells->setCurrentIndex(
            g->proxy()->mapFromSource(g->model()->index(ds->recNo(), g->sourceColumn(u"inf_item"_s))));
        QTest::keyClick(cells, Qt::Key_F2);
        QWidget* editor = openEditor(w);
        QVERIFY(editor);
        type(editor->focusProxy(), u"پیچ"_s);
        QTest::keyClick(editor->focusProxy(), Qt::Key_Return);
        QTRY_VERIFY(!openEditor(w));
        QCOMPARE(g->dataset()->field(u"inf_item"_s).asString(), u"پیچ"_s);
        g->dataset()->post(); // what leaving the row does
        QVERIFY2(prog.ui->errors.isEmpty(), qPrintable(prog.ui->errors.join(u'\n')));
        const QList<int> after = lineIds(inv);
        QCOMPARE(after.size(), before.size() + 1);
        QCOMPARE(lineValue(after.last(), u"inf_item"_s), u"پیچ"_s);
        QCOMPARE(lineValue(after.last(), u"mu_id"_s), u"1627"_s);
        QCOMPARE(lineValue(after.last(), u"am"_s), u"1"_s);
    }

    // A value typed on a page reaches the line; the check saves it first, so it checks what
    // was typed and the reload of the lines does not drop it.
    void typeOnPageThenCheck()
    {
        const int line = lineIds(inv)[0];
        Program prog;
        prog.start();
        Tfm_riz* w = openRiz(prog);
        QVERIFY(w);
        QVERIFY(w->table()->focusKey(line));
        replaceText(child<QLineEdit>(w, u"e_am"_s), u"5"_s);
        QCOMPARE(w->table()->dataset()->state(), Dataset::State::Edit);
        trigger(w, u"b_cheker"_s);
        QVERIFY2(prog.ui->errors.isEmpty(), qPrintable(prog.ui->errors.join(u'\n')));
        QCOMPARE(lineValue(line, u"am"_s), u"5"_s);
        // 5 x 1000 is no longer the line's 2000.
        QCOMPARE(s->count(u"select count(*) from tbl_debugger where body_id = ? and param = 'prdis'"_s, {line}), 1);
        const QList<Tfm_debugger*> shown = findingsWindows();
        QCOMPARE(shown.size(), 1);
        delete shown[0];
        QCOMPARE(child<QLineEdit>(w, u"e_am"_s)->text(), u"5"_s);
    }

    // Closing with a pending edit asks, saves or reverts the line and stays open; the next
    // close closes the window and keeps its grid layout for the next one.
    void closeQuestion_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("Yes saves") << true;
        QTest::newRow("No reverts") << false;
    }
    void closeQuestion()
    {
        QFETCH(bool, save);
        const int line = lineIds(inv)[0];
        Program prog;
        prog.start();
        Tfm_riz* w = openRiz(prog);
        QVERIFY(w);
        QVERIFY(w->table()->focusKey(line));
        replaceText(child<QLineEdit>(w, u"bt_inf_name"_s), u"تازه"_s);
        prog.ui->answers = {save};
        QVERIFY(!closeWindow(w));
        QCOMPARE(prog.ui->questions, QStringList{u"اطلاعات ذخيره نشده است آيا عمليات ذخيره انجام شود؟"_s});
        QVERIFY(w->isVisible());
        QCOMPARE(lineValue(line, u"inf_item"_s), save ? u"تازه"_s : u"کالای یک"_s);
        QCOMPARE(child<QLineEdit>(w, u"bt_inf_name"_s)->text(), save ? u"تازه"_s : u"کالای یک"_s);
        QVERIFY(!w->table()->dataset()->editing());

        w->table()->setColumnVisible(u"vra"_s, false);
        QVERIFY(closeWindow(w));
        QTRY_VERIFY(!fm_riz);
        QCOMPARE(prog.ui->questions.size(), 1);
        QVERIFY(QFile::exists(main_fixture::layoutFile(db, u"fm_riz"_s, u"grid"_s)));
        Tfm_riz* again = openRiz(prog);
        QVERIFY(again);
        QVERIFY(!again->table()->visibleFields().contains(u"vra"_s));
        QVERIFY(again->table()->visibleFields().contains(u"vam"_s));
    }
};

TAVRIX_TEST_MAIN(TestRiz)
#include "test_riz.moc"
