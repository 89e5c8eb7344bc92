#include "foundation/core/errors.h"
#include "foundation/dataset_model.h"
#include "foundation/main_window_link.h"
#include "foundation/u_dm.h"
#include "tests/support/db_fixture.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QtTest>

using namespace Qt::StringLiterals;

// Stands for the main window: the developer-key field and the counters.
class FakeMain final : public MainWindowLink {
public:
    QString keyText;
    QHash<QString, QString> counters;
    QString developerKeyText() const override { return keyText; }
    void setCounterCaption(const QString& item, const QString& caption) override { counters[item] = caption; }
    QProgressBar* progressBar() override { return nullptr; }
};

static const QString kPem = u"-----BEGIN PRIVATE KEY-----\nMIIBVQIBADANBgkqhkiG9w0BAQEFAASC\n-----END PRIVATE KEY-----\n"_s;

class TestDataModule : public QObject {
    Q_OBJECT
    DbFixture db;
    Tpatern* p = nullptr;
    std::unique_ptr<Tdm> d;
    FakeMain main;

    QString one(const QString& sql) { return p->datasetretunstr(sql); }

    // A new invoice of the current list, saved; returns its id.
    QString newInvoice()
    {
        d->tbl_page_header->append();
        p->datasetpost(*d->tbl_page_header);
        return d->tbl_page_header->field(u"id"_s).asString();
    }

private slots:
    void initTestCase()
    {
        const QString err = db.start(test_env::uniqueDatabaseName(u"dm"_s));
        QVERIFY2(err.isEmpty(), qPrintable(err));
        p = db.services.get();
        p->USER_ID = u"0"_s;
        d = std::make_unique<Tdm>();
        main_window_link = &main;
        p->activedataset(d->tbl_sherkat, QString());
        p->activedataset(d->tbl_page_header, QString());
    }
    void cleanupTestCase()
    {
        main_window_link = nullptr;
        d.reset();
        db.stop();
    }
    void init()
    {
        db.ui->clear();
        main.keyText.clear();
        d->alow = false;
    }

    void newInvoiceDefaults()
    {
        d->sherkat_id.clear();
        const QString id = newInvoice();
        Dataset& h = *d->tbl_page_header;
        QVERIFY(h.field(u"sherkat_id"_s).isNull());
        QCOMPARE(h.field(u"tarikh"_s).asString(), p->serverdate());
        QCOMPARE(h.field(u"status_id"_s).asInteger(), 0);
        QCOMPARE(h.field(u"inp_id"_s).asInteger(), 1);
        QCOMPARE(h.field(u"tob_id"_s).asInteger(), 2);
        QCOMPARE(h.field(u"todam"_s).asString(), u"0"_s);
        QVERIFY(!h.field(u"sand_box"_s).asBoolean());
        // The tree procedure ran for the new id and the row was read back.
        QCOMPARE(h.field(u"tree_id"_s).asString(), id);
        QCOMPARE(one(u"select tree_id::text as str from tbl_page_header where id = "_s + id), id);
        // Counted against tree 0 while it had no tree yet; alone in its own tree once saved.
        QCOMPARE(main.counters.value(u"c_tree"_s), u"-1"_s);
        d->det_refresh();
        QCOMPARE(main.counters.value(u"c_tree"_s), u"0"_s);
        QCOMPARE(h.field(u"status_lo"_s).asString(), u"ارسال نشده"_s);
    }

    void newLineDefaults()
    {
        const QString id = newInvoice();
        Dataset& b = *d->tbl_page_body;
        b.append();
        QCOMPARE(b.field(u"header_id"_s).asString(), id);
        QCOMPARE(b.field(u"mu_id"_s).asString(), u"1627"_s);
        QCOMPARE(b.field(u"am"_s).asString(), u"1"_s);
        QCOMPARE(b.field(u"dis"_s).asString(), u"1"_s);
        QCOMPARE(b.field(u"fee"_s).asString(), u"1"_s);
        p->datasetpost(b);
        QCOMPARE(one(u"select count(*)::text as str from tbl_page_body where header_id = "_s + id), u"1"_s);

        // Without a current invoice no line is added.
        d->tbl_page_header->clearCursor();
        QVERIFY_THROWS_EXCEPTION(SilentAbort, b.append());
        QCOMPARE(db.ui->lastNotice(), u" فيلد شاخص فاکتور حاوي مقدار نيست "_s);
        QVERIFY(!b.editing());
        d->tbl_page_header->last();
    }

    void editGuard()
    {
        const QString id = newInvoice();
        p->execsql(u"update tbl_page_header set status_id = 1 where id = "_s + id);
        d->tbl_page_header->refreshRecord();
        QCOMPARE(p->datasetretunadad(u"select dbo.f_edit("_s + id + u") as adad"_s), 0);

        QVERIFY_THROWS_EXCEPTION(SilentAbort, d->tbl_page_header->edit());
        QCOMPARE(db.ui->lastNotice(), u"این برگه قابلیت حذف و ویرایش ندارد"_s);
        QVERIFY(!d->tbl_page_header->editing());

        // The developer key lifts the guard and says so, each time.
        main.keyText = p->settings.devKey;
        d->tbl_page_header->edit();
        QCOMPARE(db.ui->notices.last().header, u"توجه"_s);
        d->tbl_page_header->field(u"inf_sharh"_s).setAsString(u"dev"_s);
        p->datasetpost(*d->tbl_page_header);
        main.keyText = u"wrong"_s;

        // A send lets its own edits pass until the header is saved.
        d->alow = true;
        d->tbl_page_header->edit();
        d->tbl_page_header->field(u"inf_sharh"_s).setAsString(u"send"_s);
        p->datasetpost(*d->tbl_page_header);
        QVERIFY(!d->alow);
        QVERIFY_THROWS_EXCEPTION(SilentAbort, d->tbl_page_header->edit());
        QCOMPARE(one(u"select inf_sharh as str from tbl_page_header where id = "_s + id), u"send"_s);
    }

    void counters()
    {
        const QString root = newInvoice();
        const QString child = newInvoice();
        p->execsql(u"update tbl_page_header set p_id = "_s + root + u", tree_id = "_s + root + u" where id = "_s + child);
        p->execsql(u"insert into tbl_debugger (header_id, param, val) values ("_s + root + u", 'a', 'b'), ("_s + root +
                   u", 'c', 'd')"_s);
        p->execsql(u"insert into tbl_page_body (header_id) values ("_s + root + u"), ("_s + root + u"), ("_s + root +
                   u")"_s);
        p->execsql(u"insert into tbl_header_sendes (header_id, u_id) values ("_s + root + u", 'u')"_s);
        p->activedataset(d->tbl_page_header, QString());
        QVERIFY(d->tbl_page_header->locate(u"id"_s, root));
        QCOMPARE(main.counters.value(u"c_payams_pro"_s), u"2"_s);
        QCOMPARE(main.counters.value(u"c_payams_api"_s), u"1"_s);
        QCOMPARE(main.counters.value(u"c_riz"_s), u"3"_s);
        QCOMPARE(main.counters.value(u"c_tree"_s), u"1"_s);
        QCOMPARE(d->tbl_page_body->recordCount(), 3);
        // Moving with the controls disabled refreshes nothing.
        d->tbl_page_header->disableControls();
        QVERIFY(d->tbl_page_header->locate(u"id"_s, child));
        QCOMPARE(d->tbl_page_body->recordCount(), 3);
        d->tbl_page_header->enableControls();
    }

    void companiesAndKeys()
    {
        Dataset& c = *d->tbl_sherkat;
        c.append();
        c.field(u"co_name"_s).setAsString(u"شرکت نمونه"_s);
        c.field(u"co_shenase_yekta"_s).setAsString(u"A1B2C3"_s);
        c.field(u"co_privatekey"_s).setAsString(kPem);
        c.field(u"read_timer"_s).setValue(30);
        p->datasetpost(c);
        const QString id = c.field(u"id"_s).asString();
        QCOMPARE(c.field(u"read_timer"_s).asInteger(), 30);
        QCOMPARE(c.field(u"token_ver"_s).asString(), u"1"_s);
        QVERIFY(c.field(u"set_inno"_s).asBoolean() && c.field(u"set_opt_jason"_s).asBoolean() &&
                c.field(u"set_opt_vals"_s).asBoolean());
        const QString stored = one(u"select co_privatekey as str from tbl_sherkat where id = "_s + id);
        QVERIFY(stored.startsWith(u"enc1:"_s));
        QVERIFY(!stored.contains(u"PRIVATE"_s));
        QCOMPARE(d->say_val(1, u"pri_key"_s), kPem);
        QCOMPARE(d->say_val(1, u"shenase"_s), u"A1B2C3"_s);
        QCOMPARE(d->say_val(2, u"api"_s), p->settings.sandbox);
        QCOMPARE(d->say_val(1, u"dash"_s), p->settings.productionPortal);
        QCOMPARE(d->say_val(3, u"api"_s), QString());

        // A key stored in plain text by an earlier installation is still read.
        p->execsql(u"insert into tbl_sherkat (co_name, sandbox_privatekey, read_timer) values ('old', ?, 60)"_s, {kPem});
        p->activedataset(&c, QString());
        QVERIFY(c.locate(u"co_name"_s, u"old"_s));
        QCOMPARE(d->say_val(2, u"pri_key"_s), kPem);
        // Grids, their find and filter, and exports see only whether a key is held.
        DatasetModel model(&c);
        const int col = model.columnOfField(u"sandbox_privatekey"_s);
        const QModelIndex cell = model.index(c.recNo(), col);
        for (int role : {int(Qt::DisplayRole), int(Qt::EditRole)})
            QCOMPARE(model.data(cell, role).toString(), u"ثبت شده"_s);
        QCOMPARE(model.data(model.index(c.recNo(), model.columnOfField(u"co_privatekey"_s))).toString(),
                 u"ثبت نشده"_s);
        QVERIFY(!model.setData(cell, u"-----BEGIN PRIVATE KEY-----"_s));
        QCOMPARE(d->say_val(2, u"pri_key"_s), kPem);

        // An invoice of a company that is gone leaves no company current.
        d->sherkat_id = u"999999"_s;
        newInvoice();
        QCOMPARE(d->say_val(1, u"shenase"_s), QString());
        QCOMPARE(d->say_val(2, u"pri_key"_s), QString());
        d->sherkat_id = id;
        newInvoice();
        QCOMPARE(d->say_val(1, u"shenase"_s), u"A1B2C3"_s);
    }
};

TAVRIX_TEST_MAIN(TestDataModule)
#include "test_data_module.moc"
