// The invoice list's navigator on the main window after a real login: the buttons it offers,
// moving through the invoices as listed, and saving or cancelling an edit made in the list.
#include "foundation/db_navigator.h"
#include "foundation/grid_cell_view.h"
#include "foundation/grid_filter_proxy.h"
#include "tests/database/invoice_fixture.h"
#include "tests/workspace/main_window_fixture.h"

#include <QToolButton>

using namespace Qt::StringLiterals;
using main_fixture::Program;
using Button = DbNavigator::Button;

class TestFmMainNavigator : public QObject {
    Q_OBJECT

    QString db;
    std::unique_ptr<PgSession> s;
    int a = 0, b = 0, c = 0;

    int invoice(int company, const QString& tarikh)
    {
        const int id = fixture::addInvoice(*s, company);
        s->run(u"update tbl_page_header set tarikh = ? where id = ?"_s, {tarikh, id});
        return id;
    }
    static void press(DbNavigator* nav, Button which) { QTest::mouseClick(nav->button(which), Qt::LeftButton); }

private slots:
    void initTestCase()
    {
        QString err;
        s = PgSession::onNewDatabase(u"navigator"_s, &err, &db);
        QVERIFY2(s, qPrintable(err));
        QDir().mkpath(app_paths::dataDir());
        const int company = fixture::addCompany(*s);
        // Made out of date order: the list shows them by date.
        c = invoice(company, u"1403/03/15"_s);
        a = invoice(company, u"1403/01/15"_s);
        b = invoice(company, u"1403/02/15"_s);
        main_fixture::storeLogin(db);
    }

    // First, prior, next, last, save, cancel and the filter, with the count and the position;
    // the moves follow the list's order.
    void movesThroughTheListAsShown()
    {
        Program prog;
        prog.start();
        QVERIFY2(prog.ui->errors.isEmpty(), qPrintable(prog.ui->errors.join(u'\n')));
        auto* nav = prog.find<DbNavigator>(u"table_navigator"_s);
        QVERIFY(nav);
        QVERIFY(nav->isVisible());
        QStringList shown;
        for (QToolButton* t : nav->findChildren<QToolButton*>())
            if (t->isVisible())
                shown << t->objectName();
        shown.sort();
        QCOMPARE(shown, (QStringList{u"nb_cancel"_s, u"nb_filter"_s, u"nb_first"_s, u"nb_last"_s, u"nb_next"_s,
                                     u"nb_post"_s, u"nb_prior"_s}));

        QCOMPARE(prog.currentId(), a);
        QCOMPARE(nav->infoText(), u"3<=1"_s);
        press(nav, Button::Next);
        QCOMPARE(prog.currentId(), b);
        QCOMPARE(nav->infoText(), u"3<=2"_s);
        press(nav, Button::Last);
        QCOMPARE(prog.currentId(), c);
        QVERIFY(!nav->button(Button::Next)->isEnabled());
        press(nav, Button::Prior);
        QCOMPARE(prog.currentId(), b);
        press(nav, Button::First);
        QCOMPARE(prog.currentId(), a);
        // The counters follow the invoice the navigator moved to.
        QCOMPARE(prog.action(u"c_riz"_s)->text(), u"2"_s);
        QVERIFY(!nav->button(Button::Post)->isEnabled());
        QVERIFY(prog.ui->errors.isEmpty());
    }

    // An edit made in a cell of the list is saved, or dropped, from the navigator.
    void savesOrCancelsAnEditInTheList()
    {
        Program prog;
        prog.start();
        prog.w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(prog.w.get()));
        auto* nav = prog.find<DbNavigator>(u"table_navigator"_s);
        GridCellView* cells = prog.table()->cells();
        // Types into the cell of the invoice's inf_shomare and leaves its editor open.
        auto typeInto = [&](int id, const QString& text) -> QLineEdit* {
            if (!prog.table()->focusKey(id))
                return nullptr;
            const QModelIndex cell =
                prog.table()->proxy()->index(cells->currentIndex().row(), prog.table()->sourceColumn(u"inf_shomare"_s));
            cells->setFocus();
            cells->setCurrentIndex(cell);
            QTest::keyClick(cells, Qt::Key_F2);
            QLineEdit* editor = nullptr;
            for (auto* e : cells->viewport()->findChildren<QLineEdit*>())
                if (e->isVisible())
                    editor = e;
            if (editor) {
                QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(editor, text);
            }
            return editor;
        };
        auto stored = [&] { return s->value(u"select inf_shomare from tbl_page_header where id = ?"_s, {b}).toString(); };

        // Saved while the cell's editor is still open.
        QVERIFY(typeInto(b, u"F-22"_s));
        QVERIFY(nav->button(Button::Post)->isEnabled());
        QVERIFY(nav->button(Button::Cancel)->isEnabled());
        press(nav, Button::Post);
        QCOMPARE(prog.header()->state(), Dataset::State::Browse);
        QCOMPARE(stored(), u"F-22"_s);

        // Dropped while the editor is open: the text never reaches the row.
        QVERIFY(typeInto(b, u"dropped"_s));
        press(nav, Button::Cancel);
        QVERIFY(!nav->button(Button::Post)->isEnabled());
        QCOMPARE(prog.header()->state(), Dataset::State::Browse);
        QCOMPARE(prog.header()->field(u"inf_shomare"_s).asString(), u"F-22"_s);

        // Handed over to the row with Enter, then dropped.
        QLineEdit* editor = typeInto(b, u"F-33"_s);
        QVERIFY(editor);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(prog.header()->state(), Dataset::State::Edit);
        QCOMPARE(prog.header()->field(u"inf_shomare"_s).asString(), u"F-33"_s);
        press(nav, Button::Cancel);
        QCOMPARE(prog.header()->field(u"inf_shomare"_s).asString(), u"F-22"_s);
        QCOMPARE(stored(), u"F-22"_s);
        QVERIFY2(prog.ui->errors.isEmpty(), qPrintable(prog.ui->errors.join(u'\n')));
    }
};

TAVRIX_TEST_MAIN(TestFmMainNavigator)
#include "test_fm_main_navigator.moc"
