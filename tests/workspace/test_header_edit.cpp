// The header editor on real windows over a program database, with the substitute authority
// over TLS: an invoice typed from nothing, checked and sent; the lookups and the date writing
// their fields; the close question; the developer key's lock of the system ids; the ellipsis
// inquiries with their save first; and the buttons that forward to the main window.
#include "foundation/db_editors.h"
#include "foundation/db_navigator.h"
#include "foundation/grid_cell_view.h"
#include "foundation/grid_filter_proxy.h"
#include "tax_exchange/u_sys.h"
#include "tests/workspace/batch_fixture.h"
#include "workspace/u_debugger.h"
#include "workspace/u_header_edit.h"
#include "workspace/u_riz.h"

#include <QApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QToolButton>

using namespace Qt::StringLiterals;
using batch_fixture::Started;


namespace {

const QString kUnsavedAsk = u"اطلاعات ذخيره نشده است آيا عمليات ذخيره انجام شود؟"_s;
const QString kLocked = u"این برگه قابلیت حذف و ویرایش ندارد"_s;
const QString kNoBuyer = u" فيلد tinb شناسه ملی خریدار حاوي مقدار نيست "_s;
const QString kNationalInquiry = u"GET_ECONOMIC_CODE_INFORMATION"_s;

// The editor of `field` in the window.
template <typename T = QWidget> T* editorOf(QWidget* window, const QString& field)
{
    for (QWidget* c : window->findChildren<QWidget*>())
        if (c->property("dataField").toString() == field && dynamic_cast<DbEditor*>(c))
            return qobject_cast<T*>(c);
    return nullptr;
}

// Types text as a keyboard does, Persian letters included, over what the editor held.
void replaceText(QWidget* w, const QString& typed)
{
    QVERIFY(w);
    w->setFocus();
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_Delete);
    for (QChar c : typed) {
        QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Moves the lookup combo with the arrow keys, as the user does, to the row whose key is `key`.
void choose(QComboBox* combo, const QVariant& key)
{
    QVERIFY(combo);
    int at = -1;
    for (int i = 0; i < combo->count() && at < 0; ++i)
        if (combo->itemData(i).toString() == key.toString())
            at = i;
    QVERIFY2(at >= 0, qPrintable(key.toString()));
    combo->setFocus();
    for (int step = 0; combo->currentIndex() != at && step <= combo->count(); ++step)
        QTest::keyClick(combo, combo->currentIndex() < at ? Qt::Key_Down : Qt::Key_Up);
    QCOMPARE(combo->currentIndex(), at);
}

void click(Tfm_header_edit* e, DbNavigator::Button b)
{
    QToolButton* button = e->navigator()->button(b);
    QVERIFY(button && button->isVisible() && button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace

class TestHeaderEdit : public QObject {
    Q_OBJECT
    batch_fixture::World w;

    // Opens the editor from the main window, over the invoice `id` when given.
    Tfm_header_edit* open(Started& run, int id = 0)
    {
        if (id)
            [&] { QVERIFY(run.prog.table()->focusKey(id)); }();
        run.prog.trigger(u"b_sorat"_s);
        Tfm_header_edit* e = fm_header_edit;
        return e && QTest::qWaitForWindowExposed(e) ? e : nullptr;
    }

private slots:
    void initTestCase()
    {
        const QString err = w.start(u"header_edit"_s);
        QVERIFY2(err.isEmpty(), qPrintable(err));
    }
    void cleanupTestCase() { w.stop(); }
    void init() { w.reset(); }
    void cleanup()
    {
        // The exchange windows that showed the inquiries' answers.
        QList<QPointer<QWidget>> shown;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (qobject_cast<Tfm_sys*>(t))
                shown << t;
        for (const QPointer<QWidget>& t : shown)
            delete t.data();
    }

    // From an empty list: a header inserted and typed in the editor, saved (numbered as the
    // database's own tree root, status 0), two lines added as the line-items window adds them,
    // checked without findings, sent (enqueued, status 5) and accepted at the inquiry.
    void typedFromNothingValidatedAndSent()
    {
        Started run(w);
        QCOMPARE(run.prog.header()->recordCount(), 0);
        Tfm_header_edit* e = open(run);
        QVERIFY(e);
        QCOMPARE(e->objectName(), u"Tfm_header_edit"_s);
        QCOMPARE(e->windowTitle(), u"ویرایش سربرگ"_s);

        click(e, DbNavigator::Button::Insert);
        QCOMPARE(run.prog.header()->state(), Dataset::State::Insert);
        choose(editorOf<QComboBox>(e, u"co_ersal_lo"_s), w.a.id);
        replaceText(editorOf(e, u"tarikh"_s), u"14030115"_s);
        choose(editorOf<QComboBox>(e, u"ins_lo"_s), 1);
        choose(editorOf<QComboBox>(e, u"inp_lo"_s), 1);
        choose(editorOf<QComboBox>(e, u"inty_lo"_s), 1);
        choose(editorOf<QComboBox>(e, u"tob_lo"_s), 2);
        choose(editorOf<QComboBox>(e, u"setm_lo"_s), 1);
        const std::pair<const char16_t*, QString> typed[] = {
            {u"inf_shomare", u"F-7"_s},
            {u"inf_sharh", u"فروش نقدی"_s},
            {u"tinb", u"14000000001"_s},
            {u"inf_coname", u"خریدار"_s},
            {u"tprdis", u"4000"_s},
            {u"tdis", u"0"_s},
            {u"tadis", u"4000"_s},
            {u"tvam", u"400"_s},
            {u"tbill", u"4400"_s},
        };
        for (const auto& [field, text] : typed)
            replaceText(editorOf(e, QString::fromUtf16(field)), text);
        click(e, DbNavigator::Button::Post);
        QVERIFY2(run.prog.ui->errors.isEmpty(), qPrintable(run.prog.ui->errors.join(u'\n')));
        QVERIFY2(!run.prog.header()->editing(), qPrintable(run.prog.ui->lastNotice()));

        const int id = run.prog.currentId();
        QVERIFY(id > 0);
        QCOMPARE(w.header(id, u"sherkat_id"_s).toInt(), w.a.id);
        QCOMPARE(w.header(id, u"tarikh"_s), u"1403/01/15"_s);
        QCOMPARE(w.header(id, u"status_id"_s), u"0"_s);
        QCOMPARE(w.header(id, u"tree_id"_s).toInt(), id);
        QCOMPARE(w.header(id, u"inf_sharh"_s), u"فروش نقدی"_s);
        // What the database set shows in the window.
        QCOMPARE(editorOf<QLineEdit>(e, u"id"_s)->text(), QString::number(id));
        QCOMPARE(editorOf<QLineEdit>(e, u"tree_id"_s)->text(), QString::number(id));

        // The lines, typed in the line-items window that the header editor opens: Down in its
        // grid appends a line (the first one too), the pages take the values.
        QTest::mouseClick(e->findChild<QPushButton*>(u"b_rizer"_s), Qt::LeftButton);
        QTRY_VERIFY(fm_riz && fm_riz->isVisible());
        Tfm_riz* riz = fm_riz;
        for (int n = 1; n <= 2; ++n) {
            GridCellView* cells = riz->table()->cells();
            cells->setFocus();
            QTest::keyClick(cells, Qt::Key_Down);
            QCOMPARE(riz->table()->dataset()->state(), Dataset::State::Insert);
            const std::pair<const char16_t*, QString> line[] = {
                {u"bt_inf_name", u"کالای %1"_s.arg(n)},
                {u"bt_ssttid", u"2710000138624"_s},
                {u"bt_sstt", u"کالای مالیاتی"_s},
                {u"e_am", u"2"_s},
                {u"e_fee", u"1000"_s},
                {u"e_prdis", u"2000"_s},
                {u"e_dis", u"0"_s},
                {u"e_adis", u"2000"_s},
                {u"e_vra", u"10"_s},
                {u"e_vam", u"200"_s},
                {u"e_tsstam", u"2200"_s},
            };
            for (const auto& [name, text] : line)
                replaceText(riz->findChild<QLineEdit*>(QString::fromUtf16(name)), text);
            riz->table()->dataset()->post(); // what leaving the row does
            QVERIFY2(run.prog.ui->errors.isEmpty(), qPrintable(run.prog.ui->errors.join(u'\n')));
        }
        QCOMPARE(w.s->count(u"select count(*) from tbl_page_body where header_id = ?"_s, {id}), 2);

        QTest::mouseClick(e->findChild<QPushButton*>(u"b_cheker"_s), Qt::LeftButton);
        QVERIFY2(run.prog.ui->errors.isEmpty(), qPrintable(run.prog.ui->errors.join(u'\n')));
        QTRY_VERIFY(run.prog.w->findChild<Tfm_debugger*>());
        QCOMPARE(run.prog.d->tbl_debugger->recordCount(), 0);
        QCOMPARE(w.s->count(u"select count(*) from tbl_debugger where header_id = ?"_s, {id}), 0);

        QList<int> statusAtPause;
        run.prog.w->pause = [&](int tenths) {
            statusAtPause << w.status(id);
            patern->sys_sleep(tenths, true);
        };
        run.prog.select({id});
        run.prog.ui->answers = {true};
        run.prog.trigger(u"b_ersal"_s);
        QVERIFY2(run.prog.ui->errors.isEmpty(), qPrintable(run.prog.ui->errors.join(u'\n')));
        QCOMPARE(statusAtPause.value(0, -1), 5);
        QCOMPARE(w.status(id), 1);
        QCOMPARE(w.sends(id), 1);
        QVERIFY(!w.header(id, u"inno"_s).isEmpty());
        QVERIFY(!w.header(id, u"tax_id"_s).isEmpty());
        QVERIFY(run.prog.table()->focusKey(id));
        QCOMPARE(editorOf<QLineEdit>(e, u"status_id"_s)->text(), u"1"_s);
    }

    // Each lookup sets its key field; the date editor writes tarikh; both are saved.
    void lookupsAndDateWriteTheirFields_data()
    {
        QTest::addColumn<QString>("combo");
        QTest::addColumn<QString>("key");
        QTest::newRow("company") << u"co_ersal_lo"_s << u"sherkat_id"_s;
        QTest::newRow("subject") << u"ins_lo"_s << u"ins_id"_s;
        QTest::newRow("pattern") << u"inp_lo"_s << u"inp_id"_s;
        QTest::newRow("type") << u"inty_lo"_s << u"inty_id"_s;
        QTest::newRow("buyer type") << u"tob_lo"_s << u"tob_id"_s;
        QTest::newRow("settlement") << u"setm_lo"_s << u"setm_id"_s;
        QTest::newRow("flight") << u"ft_lo"_s << u"ft_id"_s;
        QTest::newRow("payment") << u"pmt_lo"_s << u"pey_pmt_id"_s;
    }
    void lookupsAndDateWriteTheirFields()
    {
        QFETCH(QString, combo);
        QFETCH(QString, key);
        const int id = w.invoice(w.a);
        Started run(w);
        Tfm_header_edit* e = open(run, id);
        QVERIFY(e);
        auto* c = editorOf<QComboBox>(e, combo);
        QVERIFY(c && c->count() > 1);
        const QVariant old = run.prog.header()->field(key).value();
        // A row other than the current one.
        const QVariant wanted = c->itemData(c->itemData(c->count() - 1) == old ? 0 : c->count() - 1);
        choose(c, wanted);
        QCOMPARE(run.prog.header()->field(key).asString(), wanted.toString());
        replaceText(editorOf(e, u"tarikh"_s), u"14030220"_s);
        QCOMPARE(run.prog.header()->field(u"tarikh"_s).asString(), u"1403/02/20"_s);
        click(e, DbNavigator::Button::Post);
        QVERIFY(!run.prog.header()->editing());
        QCOMPARE(w.header(id, key), wanted.toString());
        QCOMPARE(w.header(id, u"tarikh"_s), u"1403/02/20"_s);
        QCOMPARE(c->currentText(), run.prog.header()->field(combo).asString());
        // The number beside a lookup shows the key it set.
        if (auto* number = editorOf<QLineEdit>(e, key))
            QCOMPARE(number->text(), wanted.toString());
    }

    // Closing with a pending edit asks, saves (Yes) or drops (No) it and stays open; a save the
    // edit guard refuses keeps the edit. The next close, with nothing pending, closes at once,
    // frees the window and clears the dataset's read-only mark.
    void closeQuestionKeepsTheWindowOpen_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("lockedMeanwhile");
        QTest::newRow("yes saves") << true << false;
        QTest::newRow("no drops") << false << false;
        QTest::newRow("yes, locked meanwhile") << true << true;
    }
    void closeQuestionKeepsTheWindowOpen()
    {
        QFETCH(bool, answer);
        QFETCH(bool, lockedMeanwhile);
        const int id = w.invoice(w.a);
        const QString before = w.header(id, u"inf_sharh"_s);
        Started run(w);
        QPointer<Tfm_header_edit> e = open(run, id);
        QVERIFY(e);
        replaceText(editorOf(e, u"inf_sharh"_s), u"تغییر"_s);
        QVERIFY(run.prog.header()->editing());
        if (lockedMeanwhile)
            w.s->run(u"update tbl_page_header set status_id = 5 where id = ?"_s, {id});

        run.prog.ui->answers = {answer};
        QVERIFY(!e->close());
        QCOMPARE(run.prog.ui->questions, QStringList{kUnsavedAsk});
        QVERIFY(e && e->isVisible());
        const bool saved = answer && !lockedMeanwhile;
        QCOMPARE(w.header(id, u"inf_sharh"_s), saved ? u"تغییر"_s : before);
        QCOMPARE(run.prog.header()->editing(), lockedMeanwhile);
        QCOMPARE(editorOf<QLineEdit>(e, u"inf_sharh"_s)->text(), answer ? u"تغییر"_s : before);
        if (lockedMeanwhile) {
            QCOMPARE(run.prog.ui->lastNotice(), kLocked);
            run.prog.ui->answers = {false};
            QVERIFY(!e->close());
            QVERIFY(e && e->isVisible());
            QVERIFY(!run.prog.header()->editing());
            QCOMPARE(w.header(id, u"inf_sharh"_s), before);
        }

        run.prog.header()->setReadOnly(true);
        const qsizetype asked = run.prog.ui->questions.size();
        QVERIFY(e->close());
        QTRY_VERIFY(e.isNull());
        QCOMPARE(run.prog.ui->questions.size(), asked);
        QVERIFY(!run.prog.header()->readOnly());
    }

    // Without the developer key the system ids and the status cannot be changed here; with it
    // they can. The lock is decided when the window is shown.
    void systemIdsNeedTheDeveloperKey_data()
    {
        QTest::addColumn<bool>("key");
        QTest::newRow("without the key") << false;
        QTest::newRow("with the key") << true;
    }
    void systemIdsNeedTheDeveloperKey()
    {
        QFETCH(bool, key);
        const int id = w.invoice(w.a);
        Started run(w);
        if (run.prog.p->settings.devKey.isEmpty())
            run.prog.p->settings.devKey = u"qendox"_s;
        auto* gpass = run.prog.find<QLineEdit>(u"e_gpass"_s);
        gpass->setText(key ? run.prog.p->settings.devKey : QString());
        Tfm_header_edit* e = open(run, id);
        QVERIFY(e);
        QCOMPARE(e->findChild<QGroupBox*>(u"rg_sys"_s)->isEnabled(), key);
        QCOMPARE(e->findChild<QGroupBox*>(u"rg_status"_s)->isEnabled(), key);

        const QStringList ids{u"tax_id"_s, u"u_id"_s, u"ref_id"_s, u"inno"_s,
                              u"ir_taxid"_s, u"other_page_id"_s};
        QHash<QString, QString> before;
        for (const QString& f : ids) {
            before.insert(f, w.header(id, f));
            replaceText(editorOf(e, f), u"77"_s);
        }
        QTest::keyClick(editorOf(e, u"sand_box"_s), Qt::Key_Space);
        if (key)
            click(e, DbNavigator::Button::Post);
        QVERIFY(!run.prog.header()->editing());
        for (const QString& f : ids)
            QCOMPARE(w.header(id, f), key ? u"77"_s : before.value(f));
        QCOMPARE(w.header(id, u"sand_box"_s), key ? u"true"_s : u"false"_s);

        // Typed later, the key does not unlock the open window.
        if (!key) {
            gpass->setText(run.prog.p->settings.devKey);
            QCoreApplication::processEvents();
            QVERIFY(!e->findChild<QGroupBox*>(u"rg_sys"_s)->isEnabled());
            QVERIFY(!e->findChild<QGroupBox*>(u"rg_status"_s)->isEnabled());
        }
        gpass->clear();
    }

    // The ellipsis buttons save the pending edit first and require the buyer's national id;
    // a save the edit guard refuses (the invoice was sent meanwhile) or a missing id asks the
    // authority nothing.
    void ellipsisSavesFirst_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("tinb");
        QTest::addColumn<bool>("lockedMeanwhile");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<int>("inquiries");
        QTest::newRow("buyer's inquiry") << u"cxDBButtonEdit1"_s << u"10861234567"_s << false << QString() << 1;
        QTest::newRow("stored inquiry") << u"cxDBButtonEdit2"_s << u"10861234567"_s << false << QString() << 1;
        QTest::newRow("guard refuses the save") << u"cxDBButtonEdit1"_s << u"10861234567"_s << true << kLocked << 0;
        QTest::newRow("guard refuses, stored") << u"cxDBButtonEdit2"_s << u"10861234567"_s << true << kLocked << 0;
        QTest::newRow("no buyer's id") << u"cxDBButtonEdit1"_s << QString() << false << kNoBuyer << 0;
    }
    void ellipsisSavesFirst()
    {
        QFETCH(QString, button);
        QFETCH(QString, tinb);
        QFETCH(bool, lockedMeanwhile);
        QFETCH(QString, notice);
        QFETCH(int, inquiries);
        const int id = w.invoice(w.a);
        const QString before = w.header(id, u"tinb"_s);
        Started run(w);
        Tfm_header_edit* e = open(run, id);
        QVERIFY(e);
        auto* edit = e->findChild<DbButtonEdit*>(button);
        QVERIFY(edit);
        replaceText(editorOf(e, u"tinb"_s), tinb);
        if (lockedMeanwhile)
            w.s->run(u"update tbl_page_header set status_id = 5 where id = ?"_s, {id});
        edit->button()->trigger();

        QVERIFY2(run.prog.ui->errors.isEmpty(), qPrintable(run.prog.ui->errors.join(u'\n')));
        QCOMPARE(w.requests(kNationalInquiry), inquiries);
        if (!notice.isEmpty())
            QCOMPARE(run.prog.ui->lastNotice(), notice);
        QCOMPARE(w.header(id, u"tinb"_s), lockedMeanwhile ? before : tinb);
        QCOMPARE(run.prog.header()->editing(), lockedMeanwhile);
        if (inquiries && button == u"cxDBButtonEdit2"_s)
            QCOMPARE(w.header(id, u"inf_coname"_s), u"مؤدی آزمایشی 10861234567"_s);
        if (lockedMeanwhile)
            run.prog.header()->cancel();
    }

    // An invoice saved new in the editor is, once the editor has closed, the list's current row
    // and its only ticked one, wherever the list's order puts it: "ارسال" then sends it. A new
    // row dropped in the editor leaves the ticks as they were.
    void newInvoiceIsTheListsRowAfterClose_data()
    {
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("date");
        QTest::newRow("saved, dated first") << true << u"14020101"_s;
        QTest::newRow("saved, dated last") << true << u"14040101"_s;
        QTest::newRow("dropped") << false << u"14020101"_s;
    }
    void newInvoiceIsTheListsRowAfterClose()
    {
        QFETCH(bool, saved);
        QFETCH(QString, date);
        const int a = w.invoice(w.a);
        const int b = w.invoice(w.a);
        Started run(w);
        run.prog.select({a, b});
        QVERIFY(run.prog.table()->focusKey(b));
        QPointer<Tfm_header_edit> e = open(run);
        QVERIFY(e);
        click(e, DbNavigator::Button::Insert);
        choose(editorOf<QComboBox>(e, u"co_ersal_lo"_s), w.a.id);
        replaceText(editorOf(e, u"tarikh"_s), date);
        replaceText(editorOf(e, u"inf_shomare"_s), u"N-1"_s);
        click(e, saved ? DbNavigator::Button::Post : DbNavigator::Button::Cancel);
        QVERIFY2(run.prog.ui->errors.isEmpty(), qPrintable(run.prog.ui->errors.join(u'\n')));
        QVERIFY2(!run.prog.header()->editing(), qPrintable(run.prog.ui->lastNotice()));
        const int id = saved ? run.prog.currentId() : b;
        QVERIFY(!saved || (id != a && id != b));
        // The clerk looks at another invoice before closing the editor.
        QVERIFY(run.prog.table()->focusKey(a));

        QVERIFY(e->close());
        QTRY_VERIFY(e.isNull());
        GridTableView* t = run.prog.table();
        const QVariantList ticked = saved ? QVariantList{id} : QVariantList{a, b};
        QCOMPARE(t->selectedKeys(), ticked);
        QCOMPARE(run.prog.currentId(), saved ? id : a);
        const QModelIndex focused = t->cells()->currentIndex();
        QVERIFY(focused.isValid());
        QCOMPARE(t->shownValue(focused.row(), u"id"_s).toInt(), saved ? id : a);
    }

    // A double click on an invoice opens the editor over it, and it follows the list; its
    // check and line buttons forward to the main window's commands.
    void opensFromTheListAndForwards()
    {
        const int a = w.invoice(w.a);
        const int b = w.invoice(w.a);
        w.s->run(u"update tbl_page_header set inf_shomare = 'N-' || id"_s);
        Started run(w);
        QVERIFY(run.prog.action(u"b_sorat"_s)->isEnabled());
        QVERIFY(QTest::qWaitForWindowExposed(run.prog.w.get()));
        QVERIFY(run.prog.table()->focusKey(a));
        GridCellView* cells = run.prog.table()->cells();
        // A read-only cell: a double click on an editable one edits it in place.
        const QModelIndex cell =
            run.prog.table()->proxy()->index(cells->currentIndex().row(), run.prog.table()->sourceColumn(u"ins_lo"_s));
        QVERIFY(cell.isValid());
        cells->scrollTo(cell);
        // The first click of the two, then the double click.
        QTest::mouseClick(cells->viewport(), Qt::LeftButton, {}, cells->visualRect(cell).center());
        QTest::mouseDClick(cells->viewport(), Qt::LeftButton, {}, cells->visualRect(cell).center());
        QTRY_VERIFY(fm_header_edit && fm_header_edit->isVisible());
        Tfm_header_edit* e = fm_header_edit;
        QCOMPARE(editorOf<QLineEdit>(e, u"inf_shomare"_s)->text(), u"N-%1"_s.arg(a));
        QVERIFY(run.prog.table()->focusKey(b));
        QCOMPARE(editorOf<QLineEdit>(e, u"inf_shomare"_s)->text(), u"N-%1"_s.arg(b));

        const QList<DbNavigator::Button> shown{DbNavigator::Button::Refresh, DbNavigator::Button::Cancel,
                                               DbNavigator::Button::Post, DbNavigator::Button::Edit,
                                               DbNavigator::Button::Insert};
        QCOMPARE(e->navigator()->buttons(), shown);

        // Both open the line-items window of the current invoice.
        QTest::mouseClick(e->findChild<QPushButton*>(u"b_rizer"_s), Qt::LeftButton);
        QTest::mouseClick(e->findChild<QPushButton*>(u"cxButton2"_s), Qt::LeftButton);
        QTRY_COMPARE(run.prog.w->findChildren<Tfm_riz*>().size(), 2);
        for (Tfm_riz* r : run.prog.w->findChildren<Tfm_riz*>()) {
            QVERIFY(r->isVisible());
            r->deleteLater();
        }

        // The check of the current invoice, whose total is wrong, with its findings shown.
        w.s->run(u"update tbl_page_header set tbill = '1' where id = ?"_s, {b});
        QTest::mouseClick(e->findChild<QPushButton*>(u"cxButton1"_s), Qt::LeftButton);
        QVERIFY2(run.prog.ui->errors.isEmpty(), qPrintable(run.prog.ui->errors.join(u'\n')));
        QTRY_VERIFY(run.prog.w->findChild<Tfm_debugger*>());
        const int findings = w.s->count(u"select count(*) from tbl_debugger where header_id = ?"_s, {b});
        QVERIFY(findings > 0);
        QCOMPARE(run.prog.d->tbl_debugger->recordCount(), findings);
    }
};

TAVRIX_TEST_MAIN(TestHeaderEdit)
#include "test_header_edit.moc"
