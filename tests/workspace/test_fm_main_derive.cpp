// The main window's commands over invoices on real windows: each derivation from a sent
// invoice and the derivation tree it forms in the tree window, validation with its findings
// and counters, and the deletions with the edit guard refusing in the middle.
#include "foundation/dataset_tree_model.h"
#include "tests/database/invoice_fixture.h"
#include "tests/workspace/main_window_fixture.h"
#include "workspace/u_debugger.h"
#include "workspace/u_tree.h"

#include <QSortFilterProxyModel>
#include <QTreeView>

using namespace Qt::StringLiterals;
using main_fixture::Program;

namespace {
const QString kDoIt = u"آیا عملیات انجام شود؟ \r تعداد رکورد  "_s;
const QString kLocked = u"این برگه قابلیت حذف و ویرایش ندارد"_s;
} // namespace

class TestFmMainDerive : public QObject {
    Q_OBJECT

    QString db;
    std::unique_ptr<PgSession> s;
    int co = 0;

    // An invoice accepted by the authority: status 1 with its tax id, unique id and reference.
    int sentInvoice()
    {
        const int id = fixture::addInvoice(*s, co);
        s->run(u"update tbl_page_header set status_id = 1, tax_id = 'TAX-' || id, u_id = 'U-' || id, "
               "ref_id = 'R-' || id, inno = '7' where id = ?"_s,
               {id});
        return id;
    }
    QVariantList headerRow(int id)
    {
        return s->rows(u"select p_id, tree_id, ins_id, ir_taxid, status_id, tax_id, u_id from tbl_page_header "
                       "where id = ?"_s,
                       {id})
            .value(0);
    }
    int maxId() { return s->count(u"select coalesce(max(id), 0) from tbl_page_header"_s); }
    int count(const QString& table, int header)
    {
        return s->count(u"select count(*) from %1 where header_id = ?"_s.arg(table), {header});
    }
    void addSend(int header) { s->run(u"insert into tbl_header_sendes (header_id, u_id, ref_id, status_id) "
                                      "values (?, 'U', 'R', 5)"_s,
                                      {header}); }

private slots:
    void initTestCase()
    {
        QString err;
        s = PgSession::onNewDatabase(u"derive"_s, &err, &db);
        QVERIFY2(s, qPrintable(err));
        QDir().mkpath(app_paths::dataDir());
        main_fixture::storeLogin(db);
    }
    void init()
    {
        s->run(u"delete from tbl_request"_s);
        s->run(u"delete from tbl_header_sendes"_s);
        s->run(u"delete from tbl_debugger"_s);
        s->run(u"delete from tbl_page_body"_s);
        s->run(u"delete from tbl_page_header"_s);
        s->run(u"delete from tbl_sherkat"_s);
        co = fixture::addCompany(*s);
    }

    // Each derivation from a sent invoice: the new invoice's place in the tree, its subject
    // and reference, and the list that shows it. Other ticked rows do not matter.
    void derive_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("ownTree");
        QTest::addColumn<int>("ins");
        QTest::addColumn<bool>("refers");
        QTest::newRow("copy") << u"dxBarButton10"_s << true << 1 << false;
        QTest::newRow("copy in tree") << u"dxBarButton16"_s << false << 1 << false;
        QTest::newRow("correction") << u"dxBarButton13"_s << false << 2 << true;
        QTest::newRow("return") << u"dxBarButton12"_s << false << 4 << true;
        QTest::newRow("cancellation") << u"dxBarButton11"_s << false << 3 << true;
    }
    void derive()
    {
        QFETCH(QString, command);
        QFETCH(bool, ownTree);
        QFETCH(int, ins);
        QFETCH(bool, refers);
        const int other = fixture::addInvoice(*s, co);
        const int src = sentInvoice();
        Program prog;
        prog.start();
        prog.select({other});
        QVERIFY(prog.table()->focusKey(src));
        prog.ui->answers = {true};
        prog.trigger(command);
        QVERIFY2(prog.ui->errors.isEmpty(), qPrintable(prog.ui->errors.join(u'\n')));
        QCOMPARE(prog.ui->questions, QStringList{u"آیا عملیات انجام شود ؟"_s});
        QVERIFY(prog.noticed(u"انجام شد "_s));

        const int made = maxId();
        QVERIFY(made > src);
        const QVariantList row = headerRow(made);
        QCOMPARE(row[0].toInt(), ownTree ? -1 : src);
        QCOMPARE(row[1].toInt(), ownTree ? made : src);
        QCOMPARE(row[2].toInt(), ins);
        QCOMPARE(row[3].toString(), refers ? u"TAX-%1"_s.arg(src) : QString());
        QCOMPARE(row[4].toInt(), 0);
        QVERIFY(row[5].isNull() && row[6].isNull());
        QCOMPARE(count(u"tbl_page_body"_s, made), 2);
        QCOMPARE(prog.listed(), (QList<int>{other, src, made})); // the list was refreshed
        QCOMPARE(prog.currentId(), src);
    }

    // No to the question derives nothing; a kind that needs the source's tax id fails with the
    // server's message; without a current invoice nothing is asked.
    void deriveRefused()
    {
        const int plain = fixture::addInvoice(*s, co);
        Program prog;
        prog.start();
        prog.trigger(u"dxBarButton13"_s); // scripted answer: No
        QCOMPARE(prog.ui->questions.size(), 1);
        QCOMPARE(maxId(), plain);

        prog.ui->clear();
        prog.ui->answers = {true};
        prog.trigger(u"dxBarButton11"_s);
        QCOMPARE(maxId(), plain);
        QVERIFY2(prog.ui->lastNotice().contains(u"tax_id"_s), qPrintable(prog.ui->lastNotice()));
        QVERIFY(!prog.noticed(u"انجام شد "_s));

        s->run(u"delete from tbl_page_body"_s);
        s->run(u"delete from tbl_page_header"_s);
        prog.trigger(u"b_refresh"_s);
        prog.ui->clear();
        prog.trigger(u"dxBarButton10"_s);
        QVERIFY(prog.ui->questions.isEmpty());
        QCOMPARE(prog.ui->lastNotice(), u" فيلد شاخص فاکتور حاوي مقدار نيست "_s);
    }

    // Derivations from derivations form one tree; the tree window shows it under its root and
    // the list then holds only that tree. The tree's layout is saved when it closes.
    void treeWindow()
    {
        const int unrelated = fixture::addInvoice(*s, co);
        const int root = sentInvoice();
        Program prog;
        prog.start();
        prog.ui->answers = {true, true, true};
        QVERIFY(prog.table()->focusKey(root));
        prog.trigger(u"dxBarButton16"_s);
        const int sibling = maxId();
        QVERIFY(prog.table()->focusKey(root));
        prog.trigger(u"dxBarButton13"_s);
        const int correction = maxId();
        s->run(u"update tbl_page_header set status_id = 1, tax_id = 'TAX-C' where id = ?"_s, {correction});
        prog.trigger(u"b_refresh"_s);
        QVERIFY(prog.table()->focusKey(correction));
        prog.trigger(u"dxBarButton11"_s);
        const int cancellation = maxId();
        QVERIFY2(prog.ui->errors.isEmpty(), qPrintable(prog.ui->errors.join(u'\n')));
        QCOMPARE(s->count(u"select count(*) from tbl_page_header where tree_id = ?"_s, {root}), 4);

        QVERIFY(prog.table()->focusKey(cancellation));
        QCOMPARE(prog.action(u"c_tree"_s)->text(), u"3"_s);
        // A full tax id on the deepest node and large amounts: their columns show them whole.
        s->run(u"update tbl_page_header set tax_id = 'A111RX04B6400000000123' where id = ?"_s, {cancellation});
        s->run(u"update tbl_page_header set tbill = '987654321098' where tree_id = ?"_s, {root});
        prog.trigger(u"dxBarButton14"_s);
        auto* w = prog.w->findChild<Tfm_tree*>();
        QVERIFY(w && w->isVisible());
        // The contents' width as the view measures it, indentation of the deeper nodes included.
        const QAbstractItemView* view = w->tr();
        for (const QString& field : {u"tax_id"_s, u"tbill"_s}) {
            const int c = w->model()->columnOfField(field);
            QTRY_VERIFY2(w->tr()->columnWidth(c) >= view->sizeHintForColumn(c),
                         qPrintable(u"%1: %2 of %3"_s.arg(field)
                                        .arg(w->tr()->columnWidth(c))
                                        .arg(view->sizeHintForColumn(c))));
        }
        QCOMPARE(w->windowTitle(), u"شاخه جاری"_s);
        QCOMPARE(prog.listed(), (QList<int>{root, sibling, correction, cancellation}));
        Q_UNUSED(unrelated)

        DatasetTreeModel* m = w->model();
        const auto idOf = [&](const QModelIndex& i) {
            return prog.header()->valueAt(m->rowOf(i), prog.header()->fieldIndex(u"id"_s)).toInt();
        };
        QCOMPARE(m->rowCount(), 1);
        const QModelIndex top = m->index(0, 0);
        QCOMPARE(idOf(top), root);
        QCOMPARE(m->rowCount(top), 2);
        QList<int> children{idOf(m->index(0, 0, top)), idOf(m->index(1, 0, top))};
        std::sort(children.begin(), children.end());
        QCOMPARE(children, (QList<int>{sibling, correction}));
        const QModelIndex corr = m->index(children.indexOf(correction) == 0 ? 0 : 1, 0, top);
        QCOMPARE(idOf(corr), correction);
        QCOMPARE(m->rowCount(corr), 1);
        QCOMPARE(idOf(m->index(0, 0, corr)), cancellation);
        QVERIFY(w->tr()->isExpanded(w->proxy()->mapFromSource(corr)));
        QCOMPARE(m->headerData(m->columnOfField(u"tbill"_s), Qt::Horizontal).toString(), u" مبلغ نهایی"_s);
        QVERIFY(w->tr()->isColumnHidden(m->columnOfField(u"id"_s)));
        s->run(u"update tbl_page_header set tbill = '1234567' where id = ?"_s, {root});
        prog.header()->moveTo(prog.header()->rowOfKey(root));
        prog.d->refresh_rec(*prog.header());
        QCOMPARE(m->data(m->index(0, m->columnOfField(u"tbill"_s))).toString(), u"1,234,567"_s);

        // Choosing a node makes its invoice current.
        w->tr()->setCurrentIndex(w->proxy()->mapFromSource(corr));
        QCOMPARE(prog.currentId(), correction);

        // The find keeps the matching node and the way down to it.
        QTest::keyClicks(w->findChild<QLineEdit*>(u"find_edit"_s), u"tax-c"_s);
        const auto shownUnderRoot = [w] { return w->proxy()->rowCount(w->proxy()->index(0, 0)); };
        QTRY_COMPARE(shownUnderRoot(), 1); // the sibling is left out after the delay
        QCOMPARE(w->proxy()->rowCount(), 1);

        const QString file = main_fixture::layoutFile(db, u"fm_tree"_s, u"tree"_s);
        QFile::remove(file);
        w->tr()->setColumnHidden(m->columnOfField(u"ir_taxid"_s), true);
        w->close();
        QVERIFY(QFile::exists(file));
        QTRY_VERIFY(!prog.w->findChild<Tfm_tree*>()); // freed

        prog.trigger(u"dxBarButton14"_s);
        w = prog.w->findChild<Tfm_tree*>();
        QVERIFY(w);
        QVERIFY(w->tr()->isColumnHidden(w->model()->columnOfField(u"ir_taxid"_s)));
        w->close();
    }

    void treeNeedsATreeId()
    {
        const int id = s->value(u"insert into tbl_page_header (sherkat_id, tarikh) values (?, '1403/01/01') "
                                "returning id"_s,
                                {co})
                           .toInt();
        Program prog;
        prog.start();
        QVERIFY(prog.table()->focusKey(id));
        prog.trigger(u"dxBarButton14"_s);
        QCOMPARE(prog.ui->lastNotice(), u" فيلد شاخص شاخه حاوي مقدار نيست "_s);
        QVERIFY(!prog.w->findChild<Tfm_tree*>());
    }

    // Validation of the ticked invoices writes their findings, shows no window and refocuses
    // the first; the single-invoice check always shows the findings window.
    void validation()
    {
        const int good = fixture::addInvoice(*s, co);
        const int bad = fixture::addInvoice(*s, co);
        s->run(u"update tbl_page_header set ins_id = 2 where id = ?"_s, {bad}); // a correction without reference
        const int third = fixture::addInvoice(*s, co);
        Program prog;
        prog.start();
        prog.select({bad, good});
        QVERIFY(prog.table()->focusKey(third));

        prog.w->busy = true; // another batch runs: nothing is asked or done
        prog.trigger(u"b_checker"_s);
        QVERIFY(prog.ui->questions.isEmpty());
        prog.w->busy = false;

        prog.ui->answers = {true};
        prog.trigger(u"b_checker"_s);
        QVERIFY2(prog.ui->errors.isEmpty(), qPrintable(prog.ui->errors.join(u'\n')));
        QCOMPARE(prog.ui->questions, QStringList{kDoIt + u"2"_s});
        QCOMPARE(count(u"tbl_debugger"_s, bad), 1);
        QCOMPARE(count(u"tbl_debugger"_s, good), 0);
        QCOMPARE(count(u"tbl_debugger"_s, third), 0);
        QVERIFY(!prog.w->findChild<Tfm_debugger*>());
        QCOMPARE(prog.currentId(), good < bad ? good : bad); // the first ticked row in the list's order
        QVERIFY(!prog.w->busy);

        QVERIFY(prog.table()->focusKey(bad));
        QCOMPARE(prog.action(u"c_payams_pro"_s)->text(), u"1"_s);
        s->run(u"update tbl_page_header set ir_taxid = 'X' where id = ?"_s, {bad});
        s->run(u"update tbl_page_header set tarikh = '' where id = ?"_s, {bad});
        prog.trigger(u"b_debugger"_s);
        auto* w = prog.w->findChild<Tfm_debugger*>();
        QVERIFY(w && w->isVisible());
        QCOMPARE(w->grid()->shownRowCount(), count(u"tbl_debugger"_s, bad));
        QVERIFY(w->grid()->shownRowCount() >= 1);
        QCOMPARE(prog.action(u"c_payams_pro"_s)->text(), QString::number(count(u"tbl_debugger"_s, bad)));
        QCOMPARE(prog.header()->field(u"tarikh"_s).asString(), QString()); // the row was re-read
        w->close();

        QVERIFY(prog.table()->focusKey(good));
        prog.trigger(u"b_debugger"_s);
        w = prog.w->findChild<Tfm_debugger*>();
        QTRY_COMPARE(prog.w->findChildren<Tfm_debugger*>().size(), 1);
        w = prog.w->findChildren<Tfm_debugger*>().constFirst();
        QCOMPARE(w->grid()->shownRowCount(), 0);
        QCOMPARE(prog.action(u"c_payams_pro"_s)->text(), u"0"_s);
    }

    // A deletion walks the ticked invoices in order; the edit guard refusing one ends it there:
    // the invoices before it are done, those after it untouched.
    void deletionStopsAtALockedInvoice_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("send records") << u"dxBarButton5"_s;
        QTest::newRow("invoices") << u"dxBarButton6"_s;
    }
    void deletionStopsAtALockedInvoice()
    {
        QFETCH(QString, command);
        const bool invoices = command == u"dxBarButton6"_s;
        const int first = fixture::addInvoice(*s, co);
        const int locked = sentInvoice();
        const int last = fixture::addInvoice(*s, co);
        for (int id : {first, locked, last})
            addSend(id);
        Program prog;
        prog.start();
        prog.select({first, locked, last});
        prog.ui->answers = {true, true};
        prog.trigger(command);
        QCOMPARE(prog.ui->lastNotice(), kLocked);
        QCOMPARE(prog.ui->questions.size(), invoices ? 2 : 1);
        QCOMPARE(prog.ui->questions.last(), (invoices ? u"آیا عملیات انجام شود؟ "_s : u"آیا ارسال ها حذف شوند؟"_s) +
                                                u"\r تعداد رکورد  3"_s);
        const int headers = s->count(u"select count(*) from tbl_page_header where id in (?, ?, ?)"_s,
                                     {first, locked, last});
        QCOMPARE(headers, invoices ? 2 : 3);
        QCOMPARE(count(u"tbl_header_sendes"_s, first), 0);
        QCOMPARE(count(u"tbl_header_sendes"_s, locked), 1);
        QCOMPARE(count(u"tbl_header_sendes"_s, last), 1);
        QCOMPARE(prog.listed(), (QList<int>{first, locked, last})); // not refreshed
        QVERIFY(!prog.w->busy);
    }

    void deletion()
    {
        const int a = fixture::addInvoice(*s, co);
        const int b = fixture::addInvoice(*s, co);
        const int c = fixture::addInvoice(*s, co);
        addSend(a);
        Program prog;
        prog.start();
        prog.select({a, b});

        // No to the warning: nothing is deleted and nothing more asked.
        prog.trigger(u"dxBarButton6"_s);
        QCOMPARE(prog.ui->questions.size(), 1);
        QCOMPARE(prog.listed(), (QList<int>{a, b, c}));

        // Send records of invoices that have none: the procedure still runs for each.
        prog.ui->clear();
        prog.ui->answers = {true};
        prog.trigger(u"dxBarButton5"_s);
        QVERIFY2(prog.ui->errors.isEmpty(), qPrintable(prog.ui->errors.join(u'\n')));
        QCOMPARE(count(u"tbl_header_sendes"_s, a), 0);
        QCOMPARE(prog.currentId(), a);

        prog.ui->clear();
        prog.ui->answers = {true, true};
        prog.trigger(u"dxBarButton6"_s);
        QVERIFY2(prog.ui->errors.isEmpty(), qPrintable(prog.ui->errors.join(u'\n')));
        QCOMPARE(prog.listed(), QList<int>{c});
        QCOMPARE(s->count(u"select count(*) from tbl_page_header"_s), 1);
    }
};

TAVRIX_TEST_MAIN(TestFmMainDerive)
#include "test_fm_main_derive.moc"
