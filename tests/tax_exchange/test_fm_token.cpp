// The companies-and-keys window on the offscreen platform, over a real database and the
// substitute authority over real TLS: keys shown only as held and entered protected, the
// inquiries of a company, the token panel, the portals and the choice of the list's company.
#include "foundation/data_grid.h"
#include "foundation/dataset.h"
#include "foundation/dataset_model.h"
#include "foundation/grid_cell_view.h"
#include "foundation/grid_filter_proxy.h"
#include "foundation/launcher.h"
#include "foundation/u_dm.h"
#include "tax_exchange/core/rsa_keys.h"
#include "tax_exchange/fm_token_links.h"
#include "tax_exchange/key_cell_delegate.h"
#include "tax_exchange/u_fm_token.h"
#include "tax_exchange/u_sys.h"
#include "tests/support/recording_launcher.h"
#include "tests/support/db_fixture.h"
#include "tests/support/exchange_window_watch.h"
#include "tests/support/fake_authority_process.h"
#include "tests/support/test_env.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QAbstractItemModelTester>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Both fiscal ids are trusted with the same key pair, so one stored private key serves production
// and sandbox.
const QString kFiscal = u"T0KEN1"_s;
const QString kSandboxFiscal = u"T0KSB1"_s;
// Stored as withKeys's co_sehnase_meli; the national id inquiries must send this value.
const QString kNationalId = u"10101010101"_s;

// Every text a window's widgets show, for checks that a secret is in none of them.
QString shownTexts(const QWidget& w)
{
    // Collects text as a user would see it: line edits' text and displayText, plain text edits,
    // labels, and each table cell through its delegate's displayText. A masking delegate is
    // therefore judged by what it shows, not by the cell's data. A cell whose delegate is not a
    // QStyledItemDelegate adds an empty line.
    QStringList out;
    for (const QLineEdit* e : w.findChildren<QLineEdit*>())
        out << e->text() << e->displayText();
    for (const QPlainTextEdit* e : w.findChildren<QPlainTextEdit*>())
        out << e->toPlainText();
    for (const QLabel* l : w.findChildren<QLabel*>())
        out << l->text();
    for (const QTableView* t : w.findChildren<QTableView*>()) {
        // A view without a model adds nothing.
        const QAbstractItemModel* m = t->model();
        for (int r = 0; m && r < m->rowCount(); ++r)
            for (int c = 0; c < m->columnCount(); ++c) {
                const QModelIndex i = m->index(r, c);
                const auto* shown = qobject_cast<QStyledItemDelegate*>(t->itemDelegateForIndex(i));
                out << (shown ? shown->displayText(i.data(Qt::DisplayRole), QLocale()) : QString());
            }
    }
    return out.join(u'\n');
}

} // namespace

class TestFmToken : public QObject {
    Q_OBJECT
    DbFixture db;
    Tpatern* p = nullptr;
    std::unique_ptr<Tdm> d;
    FakeAuthorityProcess authority;
    exchange::RsaKeyPair keys;
    QString pem;
    // Ids as text, returned by the inserts in initTestCase.
    QString withKeys, withoutKeys; // company ids
    // Filled by the RecordingLauncher in place of opening the addresses.
    QList<QUrl> urls;
    // Holds keyFromFile's key file; initTestCase checks that it is valid.
    QTemporaryDir tmp;

    // A new shown window with the company `id` focused.
    QPointer<Tfm_token> window(const QString& id)
    {
        auto* w = new Tfm_token;
        w->show();
        if (!d->tbl_sherkat->locate(u"id"_s, id))
            qWarning("company %s not found", qPrintable(id));
        return w;
    }
    static void closeAndFree(QWidget* w)
    {
        // The guard lets the check run after pending deferred deletes are sent; it passes only if
        // closing the window deleted it. A null w is skipped and also passes.
        QPointer<QWidget> guardPtr(w);
        if (w)
            w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!guardPtr);
    }
    // Reads the column straight from the database rather than from the dataset, so a check sees
    // what was written, not what the grid holds.
    QString stored(const QString& id, const QString& column)
    {
        return p->datasetretunstr(u"select "_s + column + u" as str from tbl_sherkat where id = ?"_s, {id.toInt()});
    }
    // Maps the dataset's current record from the source model through the proxy, so the index
    // follows the grid's sorting and filtering. The column comes from the field's source column.
    QModelIndex cell(Tfm_token& w, const QString& field)
    {
        GridTableView* g = w.table();
        const int row = g->proxy()->mapFromSource(g->model()->index(d->tbl_sherkat->recNo(), 0)).row();
        return g->proxy()->index(row, g->sourceColumn(field));
    }
    // Opens the key editor of the focused company's `field`.
    QLineEdit* openKeyEditor(Tfm_token& w, const QString& field)
    {
        // Focuses and edits the cell, then returns the editor's child named e_key, or null if no
        // such editor opened.
        GridCellView* cells = w.table()->cells();
        const QModelIndex i = cell(w, field);
        cells->setCurrentIndex(i);
        cells->edit(i);
        return cells->findChild<QLineEdit*>(u"e_key"_s);
    }
    void restoreKeys()
    {
        // Writes the protected key back into both key columns and reloads the dataset so the grid
        // sees it. keyFromFile calls this after replacing the sandbox key.
        p->execsql(u"update tbl_sherkat set co_privatekey = ?, sandbox_privatekey = ? where id = ?"_s,
                   {Tdm::protectKey(pem), Tdm::protectKey(pem), withKeys.toInt()});
        p->activedataset(d->tbl_sherkat, QString());
    }
    void emptyTokenCache()
    {
        // Removes the first record until none is left, so the request count in an inquiry does not
        // depend on tokens cached by earlier cases.
        while (!d->token->isEmpty()) {
            d->token->first();
            d->token->remove();
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        const QString err = db.start(test_env::uniqueDatabaseName(u"fm_token"_s));
        QVERIFY2(err.isEmpty(), qPrintable(err));
        p = db.services.get();
        p->USER_ID = u"0"_s;
        p->setLauncher(std::make_unique<RecordingLauncher>(&urls));
        d = std::make_unique<Tdm>();

        const QString started = authority.start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
        // Points the settings at the instance, so the window's requests go to it.
        authority.pointAt(p->settings);
        auto pair = exchange::generateRsaKeyPair(2048);
        QVERIFY(pair);
        keys = std::move(pair).value();
        authority.trust(kFiscal, keys.publicPem);
        authority.trust(kSandboxFiscal, keys.publicPem);
        // The private key as text; the database holds only Tdm::protectKey of it.
        pem = QString::fromUtf8(keys.privatePem.view());

        // withKeys gets a national id, both fiscal ids, both keys in protected form and read_timer
        // 5. withoutKeys gets only a name and a fiscal id, so it has no national id for the
        // inquiries.
        withKeys = p->datasetretunstr(
            u"insert into tbl_sherkat (co_name, co_sehnase_meli, co_shenase_yekta, co_privatekey, "
            u"sandbox_shenase_yekta, sandbox_privatekey, read_timer) values (?, ?, ?, ?, ?, ?, 5) "
            u"returning id::text as str"_s,
            {u"شرکت کلیددار"_s, kNationalId, kFiscal, Tdm::protectKey(pem), kSandboxFiscal, Tdm::protectKey(pem)});
        withoutKeys = p->datasetretunstr(
            u"insert into tbl_sherkat (co_name, co_shenase_yekta) values (?, ?) returning id::text as str"_s,
            {u"شرکت بی کلید"_s, u"NOKEY1"_s});
        // Reloads the dataset so the grid sees both inserted rows.
        p->activedataset(d->tbl_sherkat, QString());
    }
    void cleanupTestCase()
    {
        // The instance stops first, and d is released before the database stops.
        authority.stop();
        d.reset();
        db.stop();
    }
    void init()
    {
        // Clears the notices, hooks, recorded addresses and scripted faults that an earlier case
        // may have left.
        db.ui->clear();
        fm_token_links = {};
        urls.clear();
        QVERIFY(authority.clearFaults().isEmpty());
    }

    // The grid's columns, and key cells that tell only whether a key is held: never the key,
    // not even its protected form, and not through the clipboard.
    void keysShownOnlyAsHeld()
    {
        auto w = window(withKeys);
        GridTableView* g = w->table();
        // The visible columns in their order; both key columns are among them and are shown
        // through a delegate.
        QCOMPARE(g->visibleFields(),
                 (QStringList{u"id"_s, u"co_name"_s, u"co_sehnase_meli"_s, u"co_shenase_yekta"_s, u"set_inno"_s,
                              u"token_ver"_s, u"co_privatekey"_s, u"sandbox_shenase_yekta"_s,
                              u"sandbox_privatekey"_s, u"read_timer"_s, u"set_opt_jason"_s, u"set_opt_vals"_s}));
        QCOMPARE(g->columnCaption(u"sandbox_privatekey"_s), u"کلید خصوصی سند باکس"_s);
        QVERIFY(g->findPanelVisible());
        QVERIFY(g->filterRowVisible());

        auto shown = [&](const QString& field) {
            const QModelIndex i = cell(*w, field);
            auto* del = qobject_cast<QStyledItemDelegate*>(g->cells()->itemDelegateForIndex(i));
            return del->displayText(i.data(Qt::DisplayRole), QLocale());
        };
        // Both held keys show the same text, and the company without a key shows another. Other
        // cells show their data as it is.
        QCOMPARE(shown(u"co_privatekey"_s), u"ثبت شده"_s);
        QCOMPARE(shown(u"sandbox_privatekey"_s), u"ثبت شده"_s);
        QVERIFY(d->tbl_sherkat->locate(u"id"_s, withoutKeys));
        QCOMPARE(shown(u"co_privatekey"_s), u"ثبت نشده"_s);
        QCOMPARE(shown(u"co_name"_s), u"شرکت بی کلید"_s);

        const QString texts = shownTexts(*w);
        // Neither the PEM label nor the protected form's "enc1:" prefix appears anywhere the
        // window shows.
        QVERIFY(!texts.contains(u"PRIVATE KEY"_s));
        QVERIFY(!texts.contains(u"enc1:"_s));

        QVERIFY(d->tbl_sherkat->locate(u"id"_s, withKeys));
        QClipboard* clip = QGuiApplication::clipboard();
        // A known text goes on the clipboard first, so an unchanged clipboard after Copy on the
        // key cell proves the copy was refused. Copy on the name cell then shows that copying
        // itself works.
        clip->setText(u"before"_s);
        g->cells()->setCurrentIndex(cell(*w, u"co_privatekey"_s));
        QTest::keySequence(g->cells(), QKeySequence::Copy);
        QCOMPARE(clip->text(), u"before"_s);
        g->cells()->setCurrentIndex(cell(*w, u"co_name"_s));
        QTest::keySequence(g->cells(), QKeySequence::Copy);
        QCOMPARE(clip->text(), u"شرکت کلیددار"_s);
        closeAndFree(w);
    }

    // A pasted key is stored protected whatever happened to its line breaks; a text that is
    // no usable private key is refused and the stored key stays.
    void pastedKey_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<bool>("accepted");
        // Variants of the same key: line feeds removed, line feeds turned into CR LF with blanks
        // around, and blanks in place of line feeds.
        QString oneLine = pem;
        oneLine.remove(u'\n');
        QString crlf = pem;
        crlf.replace(u"\n"_s, u"\r\n"_s);
        QString spaced = pem;
        spaced.replace(u"\n"_s, u" "_s);
        QTest::newRow("as written") << pem << true;
        QTest::newRow("line breaks lost") << oneLine << true;
        QTest::newRow("CR LF and blanks around") << (u"  "_s + crlf + u"\r\n "_s) << true;
        QTest::newRow("blanks for line breaks") << spaced << true;
        QTest::newRow("not PEM") << u"my secret key"_s << false;
        QTest::newRow("public key") << QString::fromUtf8(keys.publicPem) << false;
        // The first half of the key with an END line added keeps both labels but cuts the body
        // short.
        QTest::newRow("body cut short") << pem.left(pem.size() / 2) + u"\n-----END PRIVATE KEY-----\n"_s << false;
        // Pairs the BEGIN PRIVATE KEY label with an END RSA PRIVATE KEY label.
        QTest::newRow("labels differ") << QString(pem).replace(u"END PRIVATE KEY"_s, u"END RSA PRIVATE KEY"_s)
                                       << false;
    }
    void pastedKey()
    {
        QFETCH(QString, pasted);
        QFETCH(bool, accepted);
        // The key is cleared first, so a refused paste shows up as an empty column.
        p->execsql(u"update tbl_sherkat set co_privatekey = null where id = ?"_s, {withoutKeys.toInt()});
        p->activedataset(d->tbl_sherkat, QString());
        auto w = window(withoutKeys);
        QLineEdit* e = openKeyEditor(*w, u"co_privatekey"_s);
        QVERIFY(e);
        // The editor opens empty in Password mode, without the stored key.
        QCOMPARE(e->echoMode(), QLineEdit::Password);
        QVERIFY(e->text().isEmpty());
        e->setText(pasted);
        // Return commits the editor.
        QTest::keyClick(e, Qt::Key_Return);

        const QString value = stored(withoutKeys, u"co_privatekey"_s);
        if (accepted) {
            QVERIFY2(db.ui->notices.isEmpty(), qPrintable(db.ui->lastNotice()));
            QVERIFY(value.startsWith(u"enc1:"_s));
            // revealKey gives back exactly the key as written, even for pastes whose line breaks
            // were lost or replaced. The key is therefore stored in its original layout.
            QCOMPARE(Tdm::revealKey(value), pem);
            // The dataset is back in Browse, so the edit was posted rather than left open.
            QVERIFY(d->tbl_sherkat->state() == Dataset::State::Browse);
        } else {
            QVERIFY(value.isEmpty());
            QCOMPARE(db.ui->notices.size(), 1);
            // Exactly one notice, and it does not repeat the pasted text.
            QVERIFY(!db.ui->lastNotice().contains(pasted.trimmed()));
        }
        QVERIFY(!shownTexts(*w).contains(u"PRIVATE KEY"_s));
        closeAndFree(w);
    }

    // A key read from a .pem file replaces the stored one; a cancelled picker changes nothing.
    void keyFromFile()
    {
        QString other;
        {
            // A second key, made in its own scope so the pair is released once its text has been
            // taken.
            auto pair = exchange::generateRsaKeyPair(2048);
            QVERIFY(pair);
            other = QString::fromUtf8(pair.value().privatePem.view());
        }
        const QString file = tmp.filePath(u"sandbox.pem"_s);
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(other.toUtf8());
        f.close();

        auto w = window(withKeys);
        const QString before = stored(withKeys, u"sandbox_privatekey"_s);
        QVERIFY(openKeyEditor(*w, u"sandbox_privatekey"_s));
        auto* button = w->table()->cells()->findChild<QToolButton*>(u"b_key_file"_s);
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton); // no answer scripted: cancelled
        QCOMPARE(stored(withKeys, u"sandbox_privatekey"_s), before);
        QVERIFY(db.ui->notices.isEmpty());

        // The next file picker is answered with this file.
        db.ui->fileAnswers << file;
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY2(db.ui->notices.isEmpty(), qPrintable(db.ui->lastNotice()));
        QCOMPARE(Tdm::revealKey(stored(withKeys, u"sandbox_privatekey"_s)), other);
        // Only the sandbox key changes; the production key is still the original.
        QCOMPARE(Tdm::revealKey(stored(withKeys, u"co_privatekey"_s)), pem);
        closeAndFree(w);
        // Puts the original key back for later cases.
        restoreKeys();
    }

    // Each inquiry command runs in a new exchange window, shown with its answer.
    void fiscalInquiry_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("base");
        // Each row names the action and the base that its request must reach.
        QTest::newRow("production") << u"dxBarButton4"_s << u"production"_s;
        QTest::newRow("sandbox") << u"dxBarButton1"_s << u"sandbox"_s;
    }
    void fiscalInquiry()
    {
        QFETCH(QString, command);
        QFETCH(QString, base);
        emptyTokenCache();
        auto w = window(withKeys);
        // The journal size is taken first so that only this command's lines are counted.
        const int before = int(authority.journal().size());
        {
            // The requests run on a session; the window opens only to show the answer.
            const ExchangeWindowWatch watch;
            w->findChild<QAction*>(command)->trigger();
            QVERIFY(watch.looks > 0);
            QCOMPARE(watch.seen, 0);
        }
        QVERIFY2(db.ui->notices.isEmpty(), qPrintable(db.ui->lastNotice()));
        const QList<QJsonObject> lines = authority.journal().mid(before);
        // Three requests; the last is GET_FISCAL_INFORMATION on the row's base, answered with 200.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.last().value(u"endpoint"_s).toString(), u"GET_FISCAL_INFORMATION"_s);
        QCOMPARE(lines.last().value(u"base"_s).toString(), base);
        QCOMPARE(lines.last().value(u"status"_s).toInt(), 200);

        QPointer<Tfm_sys> sys = fm_sys;
        QVERIFY(sys && sys->isVisible());
        // The exchange window opens on the token page, with the p_nat tab current and rows loaded.
        QCOMPARE(sys->findChild<QTabWidget*>(u"pager"_s)->currentWidget()->objectName(), u"page_token"_s);
        QCOMPARE(sys->findChild<QTabWidget*>(u"page_ref"_s)->currentWidget()->objectName(), u"p_nat"_s);
        QVERIFY(sys->session().jas_nat->recordCount() > 0);
        // The fiscal id follows the base: the sandbox id for sandbox, the production id otherwise.
        QCOMPARE(sys->shenase_yekta(), base == u"sandbox"_s ? kSandboxFiscal : kFiscal);
        // The exchange window outlives the companies window.
        closeAndFree(w);
        QVERIFY(sys);
        closeAndFree(sys);
    }

    // A company without a national id runs none of the inquiries, not even the fiscal one.
    void inquiriesNeedNationalId()
    {
        int linked = 0;
        // Counts calls to the main window's hook, which must stay at zero.
        fm_token_links.est_shenase_meli = [&](const QString&, const QString&) { ++linked; };
        auto w = window(withoutKeys);
        const int before = int(authority.journal().size());
        // The two fiscal inquiries, the toolbar's national id inquiry and the ellipsis button of
        // the company name cell.
        const std::function<void()> commands[] = {
            [&] { w->findChild<QAction*>(u"dxBarButton4"_s)->trigger(); },
            [&] { w->findChild<QAction*>(u"dxBarButton1"_s)->trigger(); },
            [&] { w->findChild<QAction*>(u"dxBarButton2"_s)->trigger(); },
            [&] {
                GridCellView* cells = w->table()->cells();
                cells->edit(cell(*w, u"co_name"_s));
                QTest::mouseClick(cells->findChild<QToolButton*>(u"cell_button"_s), Qt::LeftButton);
            },
        };
        for (const auto& run : commands) {
            // Cleared for each command, so each one is seen to give exactly one notice of its own
            // and to open no exchange window.
            db.ui->clear();
            run();
            QCOMPARE(db.ui->notices.size(), 1);
            QVERIFY2(db.ui->lastNotice().contains(u"شناسه ملی"_s), qPrintable(db.ui->lastNotice()));
            QVERIFY(!fm_sys);
        }
        // No request reached the instance, and the hook was not called.
        QCOMPARE(int(authority.journal().size()), before);
        QCOMPARE(linked, 0);
        closeAndFree(w);
    }

    // The ellipsis of the company name asks the authority about the company's national id.
    void nationalIdInquiryOfTheCompany()
    {
        auto w = window(withKeys);
        GridCellView* cells = w->table()->cells();
        cells->setCurrentIndex(cell(*w, u"co_name"_s));
        cells->edit(cell(*w, u"co_name"_s));
        // The name cell's editor carries an ellipsis button named cell_button, enabled here for a
        // company with a national id.
        auto* button = cells->findChild<QToolButton*>(u"cell_button"_s);
        QVERIFY(button && button->isEnabled());
        const int before = int(authority.journal().size());
        {
            const ExchangeWindowWatch watch;
            QTest::mouseClick(button, Qt::LeftButton);
            QCOMPARE(watch.seen, 0);
        }
        const QList<QJsonObject> lines = authority.journal().mid(before);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].value(u"endpoint"_s).toString(), u"GET_ECONOMIC_CODE_INFORMATION"_s);
        QCOMPARE(lines[0].value(u"base"_s).toString(), u"production"_s);
        // The national id must appear as a quoted JSON string, not as part of a longer number.
        QVERIFY(lines[0].value(u"body"_s).toString().contains(u"\""_s + kNationalId + u"\""_s));
        QPointer<Tfm_sys> sys = fm_sys;
        QVERIFY(sys && sys->isVisible());
        // The exchange window shows the id in its value field and opens on page_estelam.
        QCOMPARE(sys->e_val()->text(), kNationalId);
        QCOMPARE(sys->findChild<QTabWidget*>(u"pager"_s)->currentWidget()->objectName(), u"page_estelam"_s);
        closeAndFree(sys);
        closeAndFree(w);
    }

    // The toolbar's national-id inquiry goes through the main window's; without a main window
    // that offers it the command is off.
    void nationalIdThroughTheMainWindow()
    {
        // init reset the hooks, so this window finds no main window hook and the action is off.
        auto off = window(withKeys);
        QVERIFY(!off->findChild<QAction*>(u"dxBarButton2"_s)->isEnabled());
        closeAndFree(off);

        QStringList calls;
        // Records each call's id and header joined by '|'.
        fm_token_links.est_shenase_meli = [&](const QString& shenase, const QString& header) {
            calls << shenase + u'|' + header;
        };
        // A new window, made after the hook is set, enables the action.
        auto w = window(withKeys);
        QAction* a = w->findChild<QAction*>(u"dxBarButton2"_s);
        QVERIFY(a->isEnabled());
        a->trigger();
        // The company's national id with an empty header: "10101010101|".
        QCOMPARE(calls, QStringList{kNationalId + u'|'});
        closeAndFree(w);
    }

    // The token panel: shown with its toggle, the token itself masked, and following the
    // focused company.
    void tokenPanel()
    {
        emptyTokenCache();
        auto w = window(withKeys);
        auto* grid = w->findChild<QTableView*>(u"grid_act_token"_s);
        // Checks the panel's model for consistency while its rows appear.
        QAbstractItemModelTester masked(grid->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        auto* panel = w->findChild<QGroupBox*>(u"g_act_token"_s);
        QAction* toggle = w->findChild<QAction*>(u"b_act_token"_s);
        QVERIFY(!panel->isVisible());
        toggle->trigger();
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->title(), u"توکن های فعال"_s);

        // A production inquiry and then a sandbox one each cache a token, giving the two rows
        // counted below.
        w->findChild<QAction*>(u"dxBarButton4"_s)->trigger();
        w->findChild<QAction*>(u"dxBarButton1"_s)->trigger();
        closeAndFree(fm_sys);
        closeAndFree(fm_sys);
        QCOMPARE(d->token->recordCount(), 2);
        QCOMPARE(grid->model()->rowCount(), 2);
        QStringList headers;
        for (int v = 0; v < grid->horizontalHeader()->count(); ++v)
            headers << grid->model()
                           ->headerData(grid->horizontalHeader()->logicalIndex(v), Qt::Horizontal)
                           .toString();
        // The first two columns in view order.
        QCOMPARE(headers.mid(0, 2), (QStringList{u"شناسه یکتا"_s, u"کلید عمومی"_s}));
        QVERIFY(d->token->locate(u"shenase_yekta"_s, kFiscal));
        const QString token = d->token->field(u"token"_s).asString();
        QVERIFY(!token.isEmpty());
        // The token is in the dataset but appears nowhere the window shows.
        QVERIFY(!shownTexts(*w).contains(token));

        // Focusing the company again moves the panel to its production row.
        QVERIFY(d->token->locate(u"shenase_yekta"_s, kSandboxFiscal));
        QVERIFY(d->tbl_sherkat->locate(u"id"_s, withoutKeys));
        QVERIFY(d->tbl_sherkat->locate(u"id"_s, withKeys));
        QCOMPARE(d->token->field(u"shenase_yekta"_s).asString(), kFiscal);
        // The grid's current row follows the dataset's record number.
        QCOMPARE(grid->currentIndex().row(), d->token->recNo());

        toggle->trigger();
        QVERIFY(!panel->isVisible());
        closeAndFree(w);
    }

    void portals()
    {
        auto w = window(withKeys);
        // Production portal first, then sandbox, each recorded rather than opened.
        w->findChild<QAction*>(u"dxBarButton3"_s)->trigger();
        w->findChild<QAction*>(u"dxBarButton5"_s)->trigger();
        QCOMPARE(urls, (QList<QUrl>{QUrl(p->settings.productionPortal), QUrl(p->settings.sandbox)}));
        closeAndFree(w);
    }

    // The chosen company becomes the list's: the layout is saved, the window closes, and the
    // main window's list is refreshed after that. A new unsaved row cannot be chosen.
    void chooseCompany()
    {
        // Cleared so that a choice shows up as a new id.
        d->sherkat_id.clear();
        QStringList refreshed;
        QPointer<Tfm_token> w = window(withoutKeys);
        // Records the chosen id and whether the window was still open when the list was refreshed.
        // "closed" proves the refresh comes after the window closes.
        fm_token_links.refreshList = [&] {
            refreshed << d->sherkat_id + (w && w->isVisible() ? u" open"_s : u" closed"_s);
        };

        // Down past the last row appends a company; unsaved, it has no id yet.
        GridCellView* cells = w->table()->cells();
        // Key_Down from the last row appends a row and puts the dataset in Insert.
        d->tbl_sherkat->last();
        cells->setCurrentIndex(cell(*w, u"co_name"_s));
        QTest::keyClick(cells, Qt::Key_Down);
        QCOMPARE(d->tbl_sherkat->state(), Dataset::State::Insert);
        // Choosing the unsaved row gives one notice, sets no id, refreshes nothing and leaves the
        // window open.
        w->findChild<QAction*>(u"dxBarButton6"_s)->trigger();
        QCOMPARE(db.ui->notices.size(), 1);
        QVERIFY2(db.ui->lastNotice().contains(u"شاخص شرکت"_s), qPrintable(db.ui->lastNotice()));
        QVERIFY(d->sherkat_id.isEmpty());
        QVERIFY(refreshed.isEmpty());
        QVERIFY(w->isVisible());
        // The new row is dropped before the real choice.
        d->tbl_sherkat->cancel();

        // The layout file is removed first, so its existence afterwards proves the choice saved
        // it.
        const QString layout = p->f_say_ininame(u"fm_token"_s, u"grid"_s);
        QFile::remove(layout);
        QVERIFY(d->tbl_sherkat->locate(u"id"_s, withoutKeys));
        // Hides a column, which the saved layout must then keep hidden.
        w->table()->setColumnVisible(u"token_ver"_s, false);
        w->findChild<QAction*>(u"dxBarButton6"_s)->trigger();
        QCOMPARE(refreshed, QStringList{withoutKeys + u" closed"_s});
        QCOMPARE(d->sherkat_id, withoutKeys);
        QVERIFY(QFile::exists(layout));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The window was deleted once the choice closed it.
        QVERIFY(!w);

        // The next window shows the saved layout.
        auto again = window(withKeys);
        // The next window loads the saved layout: token_ver is hidden while co_name is still
        // shown.
        QVERIFY(!again->table()->visibleFields().contains(u"token_ver"_s));
        QVERIFY(again->table()->visibleFields().contains(u"co_name"_s));
        closeAndFree(again);
        // Removed so later runs start without a saved layout.
        QFile::remove(layout);
    }

    // A company edited in place is saved when the window closes.
    void editSavedOnClose()
    {
        auto w = window(withoutKeys);
        GridTableView* g = w->table();
        // setData through the proxy puts the dataset in Edit without posting the change.
        QVERIFY(g->proxy()->setData(cell(*w, u"co_sehnase_meli"_s), u"14000000000001"_s));
        QCOMPARE(d->tbl_sherkat->state(), Dataset::State::Edit);
        closeAndFree(w);
        // Closing the window posted the edit.
        QCOMPARE(stored(withoutKeys, u"co_sehnase_meli"_s), u"14000000000001"_s);
        // Defaults of the company save.
        QCOMPARE(stored(withoutKeys, u"read_timer"_s), u"60"_s);
        // Clears the national id again, so withoutKeys is back to having no national id, as
        // initTestCase made it.
        p->execsql(u"update tbl_sherkat set co_sehnase_meli = null where id = ?"_s, {withoutKeys.toInt()});
        p->activedataset(d->tbl_sherkat, QString());
    }
};

TAVRIX_TEST_MAIN(TestFmToken)
#include "test_fm_token.moc"
