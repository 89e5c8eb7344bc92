// The program's start on real windows: the connection page with the settings of the registry,
// the login sequence and its failures, the Persian texts, and the invoice list's layout that
// closing the window saves and the next login restores, per database.
#include "foundation/alert_window.h"
#include "foundation/app_style.h"
#include "foundation/core/app_paths.h"
#include "foundation/core/text_rules.h"
#include "foundation/data_grid.h"
#include "foundation/dataset.h"
#include "foundation/grid_cell_view.h"
#include "foundation/registry.h"
#include "foundation/u_dm.h"
#include "foundation/upatern.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/test_env.h"
#include "workspace/u_fm_tavrixl.h"

#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolBar>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// True for a text with letters, none of them Persian: a text left in English.
bool english(const QString& text)
{
    bool letters = false;
    for (QChar c : text) {
        if (!c.isLetter())
            continue;
        if (c.script() == QChar::Script_Arabic)
            return false;
        letters = true;
    }
    return letters;
}

const QString kKey = u"software\\belqor"_s;
const QString kConnectFailed = u":مشکل در ارتباط با بانک اطلاعاتي"_s;

QSettings& store()
{
    static QSettings s(QSettings::NativeFormat, QSettings::UserScope, u"belqor"_s, u"tavrix"_s);
    return s;
}

void clearRegistry()
{
    store().remove(u"software"_s);
    store().sync();
}

void setReg(const QString& name, const QString& value)
{
    store().setValue(u"software/belqor/"_s + name, value);
    store().sync();
}

QString reg(const QString& name)
{
    store().sync();
    return store().value(u"software/belqor/"_s + name).toString();
}

// One start of the program, made in the order of the program's entry.
struct Program {
    std::unique_ptr<Tfm_main> w;
    std::unique_ptr<Tpatern> p;
    std::unique_ptr<Tdm> d;
    ScriptedUi* ui = nullptr;

    Program()
    {
        w = std::make_unique<Tfm_main>();
        p = std::make_unique<Tpatern>();
        ui = ScriptedUi::install(*p);
        p->loadSettings();
        d = std::make_unique<Tdm>();
    }
    ~Program()
    {
        d.reset();
        p->con.close();
        p.reset();
        w.reset();
    }
    void start()
    {
        w->show();
        // The start shows the maker's server message; the clerk reads it and goes to the list.
        if (find<QTabWidget>(u"page_main"_s)->currentWidget() == find<QWidget>(u"page_payam"_s))
            find<QPushButton>(u"cxButton13"_s)->click();
    }

    template <typename T> T* find(const QString& name) const { return w->findChild<T*>(name); }
    QString text(const QString& edit) const { return find<QLineEdit>(edit)->text(); }
    QTabWidget* pages() const { return find<QTabWidget>(u"page_main"_s); }
    bool onConnectionPage() const { return pages()->currentWidget() == find<QWidget>(u"p_con"_s); }
    bool listTabVisible() const { return pages()->isTabVisible(pages()->indexOf(find<QWidget>(u"p_sorat"_s))); }
    bool toolbarsHidden() const
    {
        return find<QToolBar>(u"menu_main"_s)->isHidden() && find<QToolBar>(u"toll_saf"_s)->isHidden();
    }
    GridTableView* table() const { return find<GridTableView>(u"table"_s); }
    bool noticed(const QString& msg) const
    {
        for (const auto& n : ui->notices)
            if (n.msg == msg)
                return true;
        return false;
    }
    // The state of a login that went all the way.
    void verifyLoggedIn() const
    {
        QVERIFY2(ui->errors.isEmpty(), qPrintable(ui->errors.join(u'\n')));
        QVERIFY2(p->con.connected(), qPrintable(p->LAST_EROR));
        QVERIFY(noticed(u"متصل شد"_s));
        // The sequence ends on the maker's server message, or on the list once it is read.
        QWidget* page = pages()->currentWidget();
        QVERIFY2(page == find<QWidget>(u"p_sorat"_s) || page == find<QWidget>(u"page_payam"_s),
                 qPrintable(page->objectName()));
        QVERIFY(listTabVisible());
        QVERIFY(!toolbarsHidden());
        QCOMPARE(p->USER_ID, u"0"_s);
        QVERIFY(d->tbl_sherkat->active());
        QVERIFY(d->tbl_page_header->active()); // the list was refreshed
    }
};

} // namespace

class TestFmMain : public QObject {
    Q_OBJECT

    test_env::PgServer pg;
    QString other;

    // The registry of an earlier successful login to `database`.
    void storeLogin(const QString& database, const QString& password)
    {
        clearRegistry();
        setReg(u"con"_s, u"127.0.0.1"_s);
        setReg(u"port"_s, QString::number(pg.port));
        setReg(u"sql_db"_s, database);
        setReg(u"sql_u"_s, pg.user);
        QVERIFY(registry::writeProtected(kKey, u"sql_p"_s, password));
    }

private slots:
    void initTestCase()
    {
        pg = test_env::pgServer();
        QVERIFY(pg.port > 0);
        QCOMPARE(pg.user, u"parvel"_s); // the installation's default login is the test server's
        // The default database of the program, and another one.
        QString err = test_env::createProgramDatabase(u"tavrixiyat"_s);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        other = test_env::uniqueDatabaseName(u"other"_s);
        err = test_env::createProgramDatabase(other);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QDir().mkpath(app_paths::dataDir());
        QFile::remove(app_paths::dataDir() + u"farsi.qm"_s);
        QVERIFY(QFile::copy(QStringLiteral(TAVRIX_FARSI_QM), app_paths::dataDir() + u"farsi.qm"_s));
    }
    void init() { clearRegistry(); }

    void firstStartWithEmptyRegistry()
    {
        Program prog;
        prog.start();
        QCOMPARE(prog.text(u"econ"_s), u"."_s);
        QCOMPARE(prog.text(u"e_port"_s), u"5432"_s);
        QCOMPARE(prog.text(u"e_db"_s), u"tavrixiyat"_s);
        QCOMPARE(prog.text(u"e_user"_s), u"parvel"_s);
        QCOMPARE(prog.text(u"e_pass"_s), pg.password); // the installation's default password
        QCOMPARE(prog.find<QLineEdit>(u"e_pass"_s)->echoMode(), QLineEdit::Password);
        QCOMPARE(prog.find<QSpinBox>(u"e_min"_s)->value(), 60);
        // It connects at once with these values: this machine, the default port and database.
        QCOMPARE(prog.p->con.host(), u"127.0.0.1"_s);
        QCOMPARE(prog.p->con.port(), 5432);
        QCOMPARE(prog.p->con.database(), u"tavrixiyat"_s);
        QCOMPARE(prog.p->con.user(), u"parvel"_s);
        QCOMPARE(prog.p->reg_addr, kKey);
        if (prog.p->con.connected()) { // a server of the program answers on 5432 here
            prog.verifyLoggedIn();
        } else {
            QVERIFY(prog.onConnectionPage());
            QVERIFY(prog.ui->lastNotice().endsWith(kConnectFailed + u"tavrixiyat"_s));
            QVERIFY(reg(u"con"_s).isEmpty());
        }
    }

    void registryWithOnlyTheServer()
    {
        setReg(u"con"_s, u"127.0.0.1,%1"_s.arg(pg.port));
        setReg(u"timer_sec"_s, u"15"_s);
        QImage(8, 8, QImage::Format_RGB32).save(app_paths::dataDir() + u"intro.jpg"_s, "JPG");
        Program prog;
        prog.start();
        QFile::remove(app_paths::dataDir() + u"intro.jpg"_s);
        prog.verifyLoggedIn();
        QCOMPARE(prog.p->con.database(), u"tavrixiyat"_s);
        QCOMPARE(prog.p->sql_user, u"parvel"_s);
        QCOMPARE(prog.p->main_database, u"tavrixiyat"_s);
        QCOMPARE(prog.find<QSpinBox>(u"e_min"_s)->value(), 15);
        QVERIFY(!prog.find<QLabel>(u"backgrounder"_s)->pixmap().isNull());
        // The five values are stored back, the password protected.
        QCOMPARE(reg(u"con"_s), u"127.0.0.1,%1"_s.arg(pg.port));
        QCOMPARE(reg(u"port"_s), u"5432"_s);
        QCOMPARE(reg(u"sql_db"_s), u"tavrixiyat"_s);
        QCOMPARE(reg(u"sql_u"_s), u"parvel"_s);
        QVERIFY(reg(u"sql_p"_s) != pg.password && !reg(u"sql_p"_s).contains(pg.password));
        QCOMPARE(registry::readProtected(kKey, u"sql_p"_s), pg.password);
        // The invoice page with its list, empty; the Persian texts are loaded.
        QCOMPARE(prog.table()->dataset(), prog.d->tbl_page_header);
        QCOMPARE(prog.table()->shownRowCount(), 0);
        QVERIFY(prog.table()->visibleFields().startsWith(u"inp_lo"_s));
        QVERIFY(!prog.noticed(u"مشکل در فراخواني تنظيمات زبان"_s));
        QCOMPARE(QCoreApplication::translate("GridTableView", "Find"), u"جستجو"_s);
        QTRY_COMPARE(prog.table()->findChild<QLineEdit*>(u"find_edit"_s)->placeholderText(),
                     u"متن جستجو را وارد کنید..."_s);
    }

    void blankPortMeansTheDefault()
    {
        setReg(u"con"_s, u"127.0.0.1"_s);
        setReg(u"port"_s, QString::number(pg.port));
        Program prog;
        prog.start();
        prog.verifyLoggedIn();
        prog.find<QLineEdit>(u"e_port"_s)->setText(u"   "_s);
        prog.find<QPushButton>(u"blogin"_s)->click();
        QCOMPARE(prog.p->con.port(), 5432);
    }

    // A port that is no whole number ends the attempt before any connection is made.
    void badPort_data()
    {
        QTest::addColumn<QString>("port");
        QTest::newRow("blank inside") << u"54 32"_s;
        QTest::newRow("letters") << u"abc"_s;
    }
    void badPort()
    {
        QFETCH(QString, port);
        setReg(u"con"_s, u"127.0.0.1"_s);
        setReg(u"port"_s, port);
        Program prog;
        prog.start();
        QCOMPARE(prog.ui->errors, QStringList{u"'%1' is not a valid integer value"_s.arg(port)});
        QVERIFY(prog.ui->notices.isEmpty());
        QVERIFY(!prog.p->con.connected());
        QVERIFY(prog.p->con.database().isEmpty()); // never tried
        QVERIFY(prog.onConnectionPage());
        QVERIFY(!prog.listTabVisible());
        QVERIFY(prog.toolbarsHidden());
        QCOMPARE(prog.p->sql_user, u"parvel"_s); // the first step had run
        QCOMPARE(reg(u"port"_s), port);
        QVERIFY(reg(u"sql_db"_s).isEmpty());
    }

    void wrongPassword()
    {
        storeLogin(other, u"wrong"_s);
        const QString storedPassword = reg(u"sql_p"_s);
        Program prog;
        prog.start();
        QVERIFY(!prog.p->con.connected());
        QVERIFY(prog.onConnectionPage());
        QVERIFY(!prog.listTabVisible());
        QVERIFY(prog.toolbarsHidden());
        QVERIFY(prog.p->USER_ID.isEmpty());
        QCOMPARE(prog.ui->notices.size(), 1);
        const QString notice = prog.ui->lastNotice();
        QVERIFY2(notice.endsWith(u'\r' + kConnectFailed + other), qPrintable(notice));
        QVERIFY(!notice.contains(u"wrong"_s));
        QCOMPARE(prog.p->LAST_EROR, notice);
        // The registry keeps what it held.
        QCOMPARE(reg(u"sql_p"_s), storedPassword);
        QCOMPARE(reg(u"sql_db"_s), other);
        QCOMPARE(reg(u"port"_s), QString::number(pg.port));
        QCOMPARE(reg(u"con"_s), u"127.0.0.1"_s);

        // The user corrects the password and presses Enter on the same page.
        prog.ui->clear();
        prog.find<QLineEdit>(u"e_pass"_s)->setText(pg.password);
        QTest::keyClick(prog.find<QLineEdit>(u"e_pass"_s), Qt::Key_Return);
        prog.verifyLoggedIn();
        QCOMPARE(registry::readProtected(kKey, u"sql_p"_s), pg.password);
    }

    // A notice of several lines shows each on a line of its own and wraps long ones: the
    // server's message of a wrong password stands above the program's own line.
    void wrongPasswordNoticeKeepsItsLines()
    {
        storeLogin(other, u"wrong"_s);
        AlertManager::instance().closeAll();
        Program prog;
        prog.p->setUi(std::make_unique<QtUiProvider>());
        prog.start();
        QTRY_VERIFY(!AlertManager::instance().windows().isEmpty());
        AlertWindow* alert = AlertManager::instance().windows().last();
        const QString shown = alert->text();
        QVERIFY2(shown.endsWith(text::isolateLeftToRight(u'\n' + kConnectFailed + other)), qPrintable(shown));
        QVERIFY(!shown.contains(u'\r'));
        QVERIFY2(alert->width() <= AlertWindow::kMaxTextWidth + 100, qPrintable(QString::number(alert->width())));
        auto* label = alert->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
        for (QLabel* l : alert->findChildren<QLabel*>())
            if (l->text() == shown)
                label = l;
        QVERIFY(label && label->text() == shown);
        QVERIFY(label->height() >= 2 * label->fontMetrics().height());
        AlertManager::instance().closeAll();
        QTRY_VERIFY(AlertManager::instance().windows().isEmpty());
    }

    // At the window's designed width every command of both toolbars has its own button on
    // screen; none is left behind the toolbar's overflow.
    void toolbarsFitTheDesignedWidth()
    {
        // The program's own font and direction, as the program starts with them.
        const QFont font = QApplication::font();
        const Qt::LayoutDirection direction = QApplication::layoutDirection();
        app_style::apply(*qApp);
        const auto restore = qScopeGuard([&] {
            QApplication::setFont(font);
            QApplication::setLayoutDirection(direction);
        });
        storeLogin(other, pg.password);
        Program prog;
        prog.start();
        prog.verifyLoggedIn();
        QVERIFY(QTest::qWaitForWindowExposed(prog.w.get()));
        // The test's screen is narrower than the window: it opened fitted to it.
        prog.w->resize(1100, prog.w->height());
        QCoreApplication::processEvents();
        QCOMPARE(prog.w->width(), 1100);
        for (const QString& name : {u"toll_saf"_s, u"menu_main"_s}) {
            auto* bar = prog.find<QToolBar>(name);
            for (QAction* a : bar->actions()) {
                if (a->isSeparator())
                    continue;
                QWidget* button = bar->widgetForAction(a);
                QVERIFY2(button, qPrintable(a->objectName()));
                QTRY_VERIFY2(button->isVisible(), qPrintable(name + u": "_s + a->objectName()));
                QVERIFY2(bar->rect().contains(button->geometry()), qPrintable(a->objectName()));
            }
            for (auto* b : bar->findChildren<QToolButton*>(u"qt_toolbar_ext_button"_s))
                QVERIFY2(!b->isVisible(), qPrintable(name));
        }
        QTest::mouseClick(prog.find<QToolBar>(u"toll_saf"_s)->widgetForAction(prog.w->findChild<QAction*>(u"dxBarButton19"_s)),
                          Qt::LeftButton);
        QVERIFY(prog.ui->errors.isEmpty());
    }

    // The progress text can be read from the first step of a run: over the empty part of
    // the bar it is drawn dark, not in the filled part's light colour.
    void progressTextFromTheFirstStep()
    {
        Program prog;
        prog.w->show();
        QVERIFY(QTest::qWaitForWindowExposed(prog.w.get()));
        QProgressBar* bar = prog.find<QProgressBar>(u"e_level"_s);
        prog.p->prog_pos(0, 5, true, u" ارسال "_s);
        QCOMPARE(bar->maximumHeight(), 30);
        QVERIFY(bar->isTextVisible());
        QTRY_COMPARE(bar->height(), 30);
        const QImage img = bar->grab().toImage();
        // The text sits in the middle; right to left the filled fifth is at the right end.
        int dark = 0;
        for (int y = img.height() / 4; y < img.height() * 3 / 4; ++y)
            for (int x = img.width() / 4; x < img.width() * 3 / 4; ++x)
                if (QColor(img.pixel(x, y)).lightness() < 110)
                    ++dark;
        QVERIFY2(dark > 20, qPrintable(QString::number(dark)));
        prog.p->prog_pos(4, 5, true, QString());
        QCOMPARE(bar->maximumHeight(), 10);
    }

    // After login Qt's own texts are Persian: a file dialog, the standard buttons of a
    // question and the context menu of a memo.
    void qtOwnTextsArePersian()
    {
        storeLogin(other, pg.password);
        Program prog;
        prog.start();
        prog.verifyLoggedIn();

        QFileDialog dialog(prog.w.get(), u"*.xlsx"_s, QString(), u"*.xlsx"_s);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QStringList left;
        for (QLabel* l : dialog.findChildren<QLabel*>())
            if (l->isVisible() && english(l->text()))
                left << l->text();
        for (QAbstractButton* b : dialog.findChildren<QAbstractButton*>())
            if (b->isVisible() && (english(b->text()) || english(b->toolTip())))
                left << b->text() + u'/' + b->toolTip();
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u", "_s)));
        dialog.close();

        QMessageBox box(QMessageBox::Question, QString(), u"؟"_s, QMessageBox::Yes | QMessageBox::No);
        QVERIFY(!english(box.button(QMessageBox::Yes)->text()));
        QVERIFY(!english(box.button(QMessageBox::No)->text()));

        auto* memo = prog.find<QPlainTextEdit>(u"log"_s);
        memo->setPlainText(u"x"_s);
        std::unique_ptr<QMenu> menu(memo->createStandardContextMenu());
        for (QAction* a : menu->actions())
            QVERIFY2(!english(a->text()), qPrintable(a->text()));
    }

    void legacyPlainPassword()
    {
        storeLogin(other, QString());
        setReg(u"sql_p"_s, pg.password); // written in plain text by an earlier installation
        Program prog;
        prog.start();
        prog.verifyLoggedIn();
        QVERIFY(reg(u"sql_p"_s) != pg.password);
        QCOMPARE(registry::readProtected(kKey, u"sql_p"_s), pg.password);
    }

    void missingLanguageFile()
    {
        const QString qm = app_paths::dataDir() + u"farsi.qm"_s;
        QVERIFY(QFile::rename(qm, qm + u".away"_s));
        storeLogin(other, pg.password);
        Program prog;
        prog.start();
        QVERIFY(QFile::rename(qm + u".away"_s, qm));
        QVERIFY(prog.noticed(u"مشکل در فراخواني تنظيمات زبان"_s));
        prog.verifyLoggedIn(); // the sequence goes on
    }

    // Closing the window saves the list's layout and filter; the next login to the same
    // database restores them; another database has its own.
    void layoutPerDatabase()
    {
        const auto file = [](const QString& db, const QString& part) -> QString {
            return app_paths::dataDir() + db + u"/forms_ini/0/fm_main_"_s + part + u".ini"_s;
        };
        for (const QString& db : {u"tavrixiyat"_s, other})
            for (const QString& part : {u"grid"_s, u"filter"_s})
                QFile::remove(file(db, part));

        storeLogin(u"tavrixiyat"_s, pg.password);
        int designedWidth = 0;
        {
            Program prog;
            prog.start();
            prog.verifyLoggedIn();
            GridTableView* t = prog.table();
            QHeaderView* h = t->cells()->horizontalHeader();
            designedWidth = h->sectionSize(t->sourceColumn(u"tarikh"_s));
            h->resizeSection(t->sourceColumn(u"tarikh"_s), designedWidth + 77);
            t->setColumnVisible(u"tax_id"_s, false);
            t->setFilterCondition(u"inno"_s, u"14"_s);
            prog.w->close();
        }
        QVERIFY(QFile::exists(file(u"tavrixiyat"_s, u"grid"_s)));
        QVERIFY(QFile::exists(file(u"tavrixiyat"_s, u"filter"_s)));

        {
            Program prog;
            prog.start();
            prog.verifyLoggedIn();
            GridTableView* t = prog.table();
            QCOMPARE(t->cells()->horizontalHeader()->sectionSize(t->sourceColumn(u"tarikh"_s)), designedWidth + 77);
            QVERIFY(!t->visibleFields().contains(u"tax_id"_s));
            QCOMPARE(t->filterCondition(u"inno"_s), u"14"_s);
            QVERIFY(t->filterRowVisible());
        }

        storeLogin(other, pg.password);
        {
            Program prog;
            prog.start();
            prog.verifyLoggedIn();
            GridTableView* t = prog.table();
            QCOMPARE(t->cells()->horizontalHeader()->sectionSize(t->sourceColumn(u"tarikh"_s)), designedWidth);
            QVERIFY(t->visibleFields().contains(u"tax_id"_s));
            QVERIFY(t->filterText().isEmpty());
            prog.w->close(); // no filter: no filter file
        }
        QVERIFY(QFile::exists(file(other, u"grid"_s)));
        QVERIFY(!QFile::exists(file(other, u"filter"_s)));
        QVERIFY(QFile::exists(file(u"tavrixiyat"_s, u"filter"_s)));
    }

    // What the shared services reach of the window.
    void linkToTheServices()
    {
        Program prog;
        QCOMPARE(main_window_link, static_cast<MainWindowLink*>(prog.w.get()));
        QCOMPARE(open_windows::fm_main, prog.w.get());
        prog.find<QLineEdit>(u"e_gpass"_s)->setText(u"key"_s);
        QCOMPARE(main_window_link->developerKeyText(), u"key"_s);
        main_window_link->setCounterCaption(u"c_riz"_s, u"3"_s);
        QCOMPARE(prog.w->findChild<QAction*>(u"c_riz"_s)->text(), u"3"_s);
        QCOMPARE(main_window_link->progressBar(), prog.find<QProgressBar>(u"e_level"_s));
        QCOMPARE(main_window_link->progressBar()->maximumHeight(), 10);
        for (const QString& name : {u"b_srv_notice"_s, u"b_refresh"_s, u"b_other_db"_s, u"c_payams_pro"_s,
                                    u"c_payams_api"_s, u"c_tree"_s})
            QVERIFY2(prog.w->findChild<QAction*>(name), qPrintable(name));
        QVERIFY(prog.find<QPushButton>(u"b_db_up"_s));
        QVERIFY(prog.find<QPushButton>(u"blogin"_s)->isDefault());
        QCOMPARE(prog.w->windowTitle(), u"سامانه ارسال صورت حساب مالیاتی"_s);
    }
};

TAVRIX_TEST_MAIN(TestFmMain)
#include "test_fm_main.moc"
