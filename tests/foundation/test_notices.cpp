/*
 * Tests how the program reports failures and asks questions. One Tpatern is created for the whole
 * run, and a ScriptedUi installed into it records every notice, question and error and supplies
 * scripted answers. init wipes those records and LAST_EROR before each test, so each test starts
 * with no previous message. raiser and showeror post a notice, record LAST_EROR and end the
 * current command with SilentAbort. A blank message does nothing at all. The later tests use the
 * real QtUiProvider, with timers that operate the modal boxes it opens, and check how AlertManager
 * places and expires its windows.
 */
#include "foundation/alert_window.h"
#include "foundation/core/errors.h"
#include "foundation/core/text_rules.h"
#include "foundation/guard.h"
#include "foundation/upatern.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <stdexcept>

using namespace Qt::StringLiterals;

// A window whose buttons end their commands in the three ways a handler can.
class Clicker : public QWidget {
public:
    // Not owned, and it must be set before abortClick runs because that method dereferences it.
    Tpatern* p = nullptr;
    int done = 0;
    // raiser throws SilentAbort, so the increment after it never runs and the test expects done to
    // stay 0.
    void abortClick()
    {
        p->raiser(u"ended"_s);
        ++done;
    }
    // This is not a SilentAbort, so the test expects it to reach ui->errors instead of the
    // notices.
    void failClick() { throw RuntimeError(u"run time says no"_s); }
    void okClick() { ++done; }
};

class TestNotices : public QObject {
    Q_OBJECT
    std::unique_ptr<Tpatern> p;
    // Null until initTestCase runs; every test afterwards reads its notices, questions and answers
    // from here.
    ScriptedUi* ui = nullptr;

private slots:
    void initTestCase()
    {
        p = std::make_unique<Tpatern>();
        p->loadSettings();
        // The scripted UI is installed only after loadSettings, into the same shared Tpatern.
        ui = ScriptedUi::install(*p);
    }
    void init()
    {
        ui->clear();
        // This reset matters because showeror with an empty text repeats LAST_EROR; a message left
        // by an earlier test would give showerorAtStartDoesNothing a notice.
        p->LAST_EROR.clear();
    }

    void blankMessagesChangeNothing_data()
    {
        QTest::addColumn<QString>("msg");
        // A null string, spaces only and a lone carriage return all count as blank.
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks") << u"   "_s;
        QTest::newRow("carriage return") << u"\r"_s;
    }
    void blankMessagesChangeNothing()
    {
        QFETCH(QString, msg);
        p->LAST_EROR = u"before"_s;
        // On blank input neither raiser nor traybaloon touches LAST_EROR or posts a notice.
        p->raiser(msg); // returns normally
        p->traybaloon(msg, u"توجه"_s);
        QCOMPARE(p->LAST_EROR, u"before"_s);
        QVERIFY(ui->notices.isEmpty());
    }

    void failureExit()
    {
        // raiser stores the text in LAST_EROR and posts exactly one notice headed توجه before
        // throwing.
        QVERIFY_THROWS_EXCEPTION(SilentAbort, p->raiser(u"خطا"_s));
        QCOMPARE(p->LAST_EROR, u"خطا"_s);
        QCOMPARE(ui->notices.size(), 1);
        QCOMPARE(ui->notices[0].header, u"توجه"_s);
        // An empty text repeats the previous message.
        QVERIFY_THROWS_EXCEPTION(SilentAbort, p->showeror(QString()));
        QCOMPARE(ui->notices.size(), 2);
        QCOMPARE(ui->lastNotice(), u"خطا"_s);
        // With the error-dialog switch on the same happens.
        p->regwrite(p->reg_addr, u"err_dialog"_s, u"true"_s);
        QVERIFY_THROWS_EXCEPTION(SilentAbort, p->raiser(u"again"_s));
        p->regwrite(p->reg_addr, u"err_dialog"_s, u"false"_s);
        QCOMPARE(ui->lastNotice(), u"again"_s);
    }

    // The failure's text travels with its abort, whatever LAST_EROR holds by the time the
    // abort is caught; a declined question ends with no text at all.
    void theAbortCarriesItsMessage()
    {
        // Turns whatever fn throws into its failure text, or into "no failure" if fn returns
        // normally.
        const auto caught = [](const std::function<void()>& fn) {
            try {
                fn();
            } catch (...) {
                return failureText(std::current_exception());
            }
            return u"no failure"_s;
        };
        QCOMPARE(caught([&] { p->raiser(u"اول"_s); }), u"اول"_s);
        p->LAST_EROR = u"دوم"_s;
        // Here the repeated text is whatever LAST_EROR holds at the time of the call, دوم, and not
        // the earlier اول.
        QCOMPARE(caught([&] { p->showeror(QString()); }), u"دوم"_s);
        QCOMPARE(caught([&] { p->showeror(u"سوم"_s); }), u"سوم"_s);
        ui->answers = {false};
        // A declined question throws an abort that carries an empty text and does not overwrite
        // LAST_EROR.
        QCOMPARE(caught([&] { p->checkermsg(u"q"_s); }), QString());
        QCOMPARE(p->LAST_EROR, u"سوم"_s);
        QCOMPARE(caught([] { throw RuntimeError(u"run time says no"_s); }), u"run time says no"_s);
        QCOMPARE(caught([] { throw std::runtime_error("plain"); }), u"plain"_s);
        // A thrown value that is not an exception gets the fixed text "Unknown error".
        QCOMPARE(caught([] { throw 7; }), u"Unknown error"_s);
    }

    void showerorAtStartDoesNothing()
    {
        // LAST_EROR is empty after init, so there is nothing to repeat: no notice is posted and
        // nothing is thrown.
        p->showeror(QString());
        QVERIFY(ui->notices.isEmpty());
    }

    void questions()
    {
        // Answers are used in order: chmsg returns the yes for q1, then checkermsg throws on the
        // no for q2.
        ui->answers = {true, false};
        QVERIFY(p->chmsg(u"q1"_s));
        QVERIFY_THROWS_EXCEPTION(SilentAbort, p->checkermsg(u"q2"_s));
        QCOMPARE(ui->questions, (QStringList{u"q1"_s, u"q2"_s}));
        ui->answers = {true};
        p->checkermsg(u"q3"_s);
    }

    void requiredFieldAndCloseGuard()
    {
        // The field's third argument, نام کالا, is the label that the missing-value notice quotes.
        Dataset ds(u"mem"_s);
        ds.setInMemory(true);
        ds.addField(FieldDef::data(u"name"_s, FieldType::WideText, u"نام کالا"_s));
        ds.open();
        ds.append();
        // The appended row leaves name null, so the check fails and the notice names the field by
        // its label.
        QVERIFY_THROWS_EXCEPTION(SilentAbort, p->checkfield_val(ds.field(u"name"_s)));
        QCOMPARE(ui->lastNotice(), u" فيلد نام کالا حاوي مقدار نيست "_s);
        ds.post();
        ds.edit();
        ds.field(u"name"_s).setAsString(u"x"_s);
        ui->answers = {false};
        // Answering no discards the edit, as the null field below shows, yet the call still aborts
        // the close.
        QVERIFY_THROWS_EXCEPTION(SilentAbort, p->formcl(ds));
        QCOMPARE(ui->questions.last(), u"اطلاعات ذخيره نشده است آيا عمليات ذخيره انجام شود؟"_s);
        QVERIFY(!ds.editing());
        QVERIFY(ds.field(u"name"_s).isNull());
        // With no edit pending, formcl neither asks nor throws.
        p->formcl(ds); // nothing pending: the window may close
        ds.edit();
        ds.field(u"name"_s).setAsString(u"kept"_s);
        ui->answers = {true};
        // Answering yes posts "kept" and leaves edit mode, but the call still throws.
        QVERIFY_THROWS_EXCEPTION(SilentAbort, p->formcl(ds));
        QCOMPARE(ds.field(u"name"_s).asString(), u"kept"_s);
        QVERIFY(!ds.editing());
    }

    void buttonHandlersNeverEndTheProgram()
    {
        Clicker w;
        w.p = p.get();
        auto* abort = new QPushButton(u"a"_s, &w);
        auto* fail = new QPushButton(u"f"_s, &w);
        auto* ok = new QPushButton(u"o"_s, &w);
        // The clicks below show that a handler's SilentAbort ends only that handler and leaves
        // only its notice, while other exceptions land in ui->errors.
        onSignal(abort, &QPushButton::clicked, &w, &Clicker::abortClick);
        onSignal(fail, &QPushButton::clicked, &w, &Clicker::failClick);
        onSignal(ok, &QPushButton::clicked, &w, &Clicker::okClick);
        w.show();
        // The window must be exposed before the simulated clicks reach the buttons.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::mouseClick(abort, Qt::LeftButton);
        QCOMPARE(w.done, 0); // the rest of the handler was skipped
        QCOMPARE(ui->lastNotice(), u"ended"_s);
        QVERIFY(ui->errors.isEmpty());
        QTest::mouseClick(fail, Qt::LeftButton);
        QCOMPARE(ui->errors, QStringList{u"run time says no"_s});
        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(w.done, 1);
    }

    void confirmationClosedIsNo()
    {
        QtUiProvider real;
        // The timer fires while ask's modal box is open; closing it without pressing a button
        // counts as no.
        QTimer::singleShot(100, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->close();
        });
        QVERIFY(!real.ask(u"؟"_s));
        QTimer::singleShot(100, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->button(QMessageBox::Yes)->click();
        });
        QVERIFY(real.ask(u"؟"_s));
    }

    void alertWindows()
    {
        QtUiProvider real;
        real.notify(u"توجه"_s, u"first"_s, false);
        real.notify(u"توجه"_s, u"second"_s, false);
        auto shown = AlertManager::instance().windows();
        QCOMPARE(shown.size(), 2);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // The first window sits at the bottom-left corner of the available screen area, and the
        // second is stacked above it.
        QCOMPARE(shown[0]->geometry().left(), screen.left());
        QCOMPARE(shown[0]->geometry().bottom(), screen.bottom());
        QVERIFY(shown[1]->geometry().bottom() < shown[0]->geometry().top());
        QCOMPARE(shown[1]->caption(), u"توجه"_s);
        // Alert windows must not take focus from the window the user is working in.
        QVERIFY(!shown[0]->isActiveWindow());
        // A new window closes the others first.
        real.notify(u"توجه"_s, u"alone"_s, true);
        QTRY_COMPARE(AlertManager::instance().windows().size(), 1);
        AlertWindow* alone = AlertManager::instance().windows().first();
        QCOMPARE(alone->text(), text::isolateLeftToRight(u"alone"_s));
        // Its pin and close buttons are drawn icons, not symbols the program's font may lack.
        for (const char16_t* name : {u"pin", u"close"}) {
            auto* b = alone->findChild<QToolButton*>(QString::fromUtf16(name));
            QVERIFY(b && !b->icon().isNull() && b->text().isEmpty());
            QVERIFY(!b->icon().pixmap(16, 16).toImage().isNull());
        }
        // The program's notices stay 8 seconds; here a shorter time shows the same behaviour.
        QCOMPARE(alone->displayMs(), 8000);
        alone->setPinned(true);
        // The scope guard puts the 8000 ms default back even if a check fails, so later notices
        // are not affected.
        AlertManager::instance().setDisplayMs(300);
        const auto restore = qScopeGuard([] { AlertManager::instance().setDisplayMs(AlertWindow::kDisplayMs); });
        real.notify(u"توجه"_s, u"fades"_s, false);
        QCOMPARE(AlertManager::instance().windows().last()->displayMs(), 300);
        // Unpinned notices close themselves when their time is up; a pinned one stays.
        QTRY_COMPARE(AlertManager::instance().windows().size(), 1);
        QCOMPARE(AlertManager::instance().windows().first()->text(), text::isolateLeftToRight(u"alone"_s));
        // closeAll also removes the pinned window, which otherwise would stay open.
        AlertManager::instance().closeAll();
        QTRY_VERIFY(AlertManager::instance().windows().isEmpty());
    }

    // Left-to-right runs of a notice (paths, names, English words with the signs between them)
    // are isolated, each line on its own, so a path keeps its "/" in front on a right-to-left
    // line; Persian words, numbers alone and signs at a run's ends stay outside.
    void leftToRightRunsIsolated_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown"); // [ and ] for the isolates
        QTest::newRow("path alone") << u"/var/backups/my db/x.bak"_s << u"[/var/backups/my db/x.bak]"_s;
        QTest::newRow("path after a sentence")
            << u"فایل بک آپ در سرور ذخیره شد: /tmp/a.bak ."_s << u"فایل بک آپ در سرور ذخیره شد: [/tmp/a.bak] ."_s;
        QTest::newRow("words and a sign between") << u"بهینه سازی winddows & sql server"_s
                                                  << u"بهینه سازی [winddows & sql server]"_s;
        QTest::newRow("name inside a sentence") << u"پایگاه tavrix_2 ساخته شد"_s << u"پایگاه [tavrix_2] ساخته شد"_s;
        // Each carriage-return line is handled separately; the space before the first \r stays
        // outside any isolate.
        QTest::newRow("lines each on their own")
            << u"حجم لاک \rtavrix\r12MB"_s << u"حجم لاک \r[tavrix]\r[12MB]"_s;
        // 12 stands alone as a number and stays outside, while the date with its slashes counts as
        // a left-to-right run.
        QTest::newRow("Persian and numbers") << u"تعداد 12 از 1402/01/01"_s << u"تعداد 12 از [1402/01/01]"_s;
        QTest::newRow("only Persian") << u"انجام شد"_s << u"انجام شد"_s;
        // Text that already has isolate marks is not wrapped a second time.
        QTest::newRow("already isolated") << u"فایل \u2066/a\u2069"_s << u"فایل [/a]"_s;
        QTest::newRow("empty") << QString() << QString();
    }
    void leftToRightRunsIsolated()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        // [ becomes U+2066, the left-to-right isolate, and ] becomes U+2069, which closes it.
        shown.replace(u'[', QChar(0x2066)).replace(u']', QChar(0x2069));
        QCOMPARE(text::isolateLeftToRight(text), shown);
    }

    // Questions and error boxes show each carriage return as a line break, and a server's
    // text as plain text, never as markup.
    void messageBoxesKeepLines_data()
    {
        QTest::addColumn<bool>("question");
        QTest::newRow("question") << true;
        QTest::newRow("error") << false;
    }
    void messageBoxesKeepLines()
    {
        QFETCH(bool, question);
        QtUiProvider real;
        QString shown;
        Qt::TextFormat format = Qt::AutoText;
        // The text and format are read from the live box before it closes, so the checks below see
        // exactly what was displayed.
        QTimer::singleShot(100, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown = box->text();
                format = box->textFormat();
                box->close();
            }
        });
        // Both \r and \r\n become \n in the box, and the <b> tags must show literally because the
        // box uses plain text.
        const QString msg = u"server says <b>no</b>\rsecond line\r\nthird"_s;
        if (question)
            QVERIFY(!real.ask(msg));
        else
            real.showError(msg);
        QCOMPARE(shown, text::isolateLeftToRight(u"server says <b>no</b>\nsecond line\nthird"_s));
        QCOMPARE(format, Qt::PlainText);
    }

    void pausesKeepEventsFlowing()
    {
        int fired = 0;
        QTimer::singleShot(50, [&] { ++fired; });
        // The 50 ms timer fires during the pause, which shows the pause keeps running the event
        // loop.
        p->sys_sleep(3, true);
        QCOMPARE(fired, 1);
        QTimer::singleShot(10, [&] { ++fired; });
        // A bounded number of calls, so a sys_waiter that never delivers the event fails the
        // comparison instead of hanging the test.
        for (int i = 0; i < 5 && fired < 2; ++i)
            p->sys_waiter(false); // returns with or without an event, never hangs
        QCOMPARE(fired, 2);
    }
};

TAVRIX_TEST_MAIN(TestNotices)
#include "test_notices.moc"
