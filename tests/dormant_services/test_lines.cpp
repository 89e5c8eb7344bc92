// The line services over an AT modem: call and line states against a scripted modem on a
// pseudo-terminal, capabilities, the list of lines and the number to dial.
#include "dormant_services/at_modem_phone.h"
#include "foundation/core/errors.h"
#include "foundation/upatern.h"
#include "scripted_modem.h"
#include "tests/support/run_command.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Splits on newlines and drops empty pieces, so a cleared memo compares equal to an empty list and
// a trailing newline adds no blank entry.
QStringList lines(const QPlainTextEdit& memo)
{
    return memo.toPlainText().split(u'\n', Qt::SkipEmptyParts);
}

// A voice modem with caller id, speaker, microphone and handset selections and speaker gain.
void voiceModem(ScriptedModem& m)
{
    // Each query command is keyed to the reply lines given for it. properties() expects a modem
    // with these four answers to match its voice row, and a modem with only a class list of "0,1"
    // to match its data row.
    m.answers.insert("AT+FCLASS=?", {"0,1,2,8"});
    m.answers.insert("AT+VCID=?", {"(0-2)"});
    m.answers.insert("AT+VLS=?", {"0,2,4,6,7"});
    m.answers.insert("AT+VGS=?", {"(120-134)"});
}

} // namespace

// A single Tpatern, with the ScriptedUi installed on it, is shared by every test. Each test builds
// its own phone, modem and memo, so no call or line state carries over from one test to the next.
class TestLines : public QObject {
    Q_OBJECT
    std::unique_ptr<Tpatern> p;
    // Set once in initTestCase from the install call, and used only to read and clear recorded
    // notices.
    ScriptedUi* ui = nullptr;

private slots:
    void initTestCase()
    {
        p = std::make_unique<Tpatern>();
        ui = ScriptedUi::install(*p);
    }
    // Clears the notices before each test, so lastNotice() reflects only what the current test
    // produced.
    void init() { ui->clear(); }

    // Each row gives the codes the modem sends unprompted, the memo lines expected from them, and
    // whether the phone must end the call with ATH. For example, "ring" sends RING twice and
    // expects the new-call line followed by ring counts 1 and 2.
    void callStatesFromTheModem_data()
    {
        QTest::addColumn<QList<QByteArray>>("codes");
        QTest::addColumn<QStringList>("memo");
        QTest::addColumn<bool>("hungUp");
        QTest::newRow("ring") << QList<QByteArray>{"RING", "RING"}
                              << QStringList{u"تماس جديد"_s, u"زنگ: 1"_s, u"زنگ: 2"_s} << false;
        QTest::newRow("busy") << QList<QByteArray>{"BUSY"} << QStringList{u"مشغول"_s} << true;
        // The code is written as two adjacent literals so the hex escape ends after 0x10; written
        // as "\x10d" it would be read as a single escape.
        QTest::newRow("dial tone") << QList<QByteArray>{"\x10"
                                                        "d"}
                                   << QStringList{u"خط پيدا شد"_s} << false;
        QTest::newRow("no dial tone") << QList<QByteArray>{"NO DIALTONE"} << QStringList{u"خط پيدا نشد"_s} << true;
        QTest::newRow("connected") << QList<QByteArray>{"CONNECT 9600"} << QStringList{u"تماس متصل شد"_s} << false;
        QTest::newRow("remote hung up") << QList<QByteArray>{"NO CARRIER"} << QStringList{u"تماس از مقصد قطع شد"_s} << true;
        QTest::newRow("ring back") << QList<QByteArray>{"\x10"
                                                        "r"}
                                   << QStringList{u"زنگ شناسايي شد"_s} << false;
        QTest::newRow("no answer") << QList<QByteArray>{"NO ANSWER"} << QStringList{u"قطع شد"_s} << false;
        QTest::newRow("error") << QList<QByteArray>{"ERROR"} << QStringList{u"خطا: مودم فرمان را نپذيرفت"_s} << false;
        QTest::newRow("fax") << QList<QByteArray>{"+FCON"} << QStringList{u"منتظر فرمان فکس"_s} << false;
    }
    void callStatesFromTheModem()
    {
        QFETCH(QList<QByteArray>, codes);
        QFETCH(QStringList, memo);
        QFETCH(bool, hungUp);
        ScriptedModem modem;
        AtModemPhone phone({modem.port()});
        QPlainTextEdit text;
        connect(&phone, &PhoneLine::callStateChanged, this,
                [&](TCallState st, int par) { p->kd_state(st, &text, par, phone); });
        connect(&phone, &PhoneLine::lineStateChanged, this,
                [&](TLineState st, int par) { p->kd_linestate(st, &text, par, phone); });
        // Index 0 selects the first entry in the port list given to the constructor.
        phone.activate(0);
        QCOMPARE(lines(text), QStringList{u"خط ارتباطي فعال شد"_s});
        text.clear();
        for (const QByteArray& code : codes)
            modem.say(code);
        // Polled rather than compared at once, because the modem's codes reach the phone only as
        // events are processed.
        QTRY_COMPARE_WITH_TIMEOUT(lines(text), memo, 10000);
        if (hungUp)
            QTRY_COMPARE_WITH_TIMEOUT(modem.commands().last(), u"ATH"_s, 10000);
        else
            QCOMPARE(modem.commands(), QStringList{u"ATE0"_s});
        phone.deactivate();
        // Compared immediately and expected alone: the deactivation report replaces the call lines
        // that were in the memo, rather than being appended to them.
        QCOMPARE(lines(text), QStringList{u"خط ارتباطي غير فعال شد"_s});
    }

    // These states are fed straight to kd_state, with no modem involved. "On hold" and "in
    // conference" are expected to leave the memo empty.
    void callStatesNoModemGives_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("memo");
        QTest::newRow("dialing") << int(TCallState::csDialing) << u"شماره گيري..."_s;
        QTest::newRow("offered call dropped") << int(TCallState::csOfferedCallDropped) << u"تماس قطع شد"_s;
        QTest::newRow("waiting disconnection") << int(TCallState::csWaitingDisconnection) << u"انتظار براي قطع شدن"_s;
        QTest::newRow("disconnected") << int(TCallState::csDisconnected) << u"قطع شد"_s;
        QTest::newRow("on hold") << int(TCallState::csOnHold) << QString();
        QTest::newRow("conference") << int(TCallState::csInConference) << QString();
    }
    // With an empty port list the phone has no lines. The memo is compared as whole text rather
    // than split into lines, so an empty expectation means kd_state wrote nothing at all.
    void callStatesNoModemGives()
    {
        QFETCH(int, state);
        QFETCH(QString, memo);
        AtModemPhone phone(QStringList{});
        QPlainTextEdit text;
        p->kd_state(TCallState(state), &text, 0, phone);
        QCOMPARE(text.toPlainText(), memo);
    }

    void silentModemIsALineError()
    {
        // Activating against this modem must report a line error instead of the activation line.
        ScriptedModem modem(true);
        AtModemPhone phone({modem.port()});
        QPlainTextEdit text;
        connect(&phone, &PhoneLine::lineStateChanged, this,
                [&](TLineState st, int par) { p->kd_linestate(st, &text, par, phone); });
        phone.activate(0);
        QCOMPARE(lines(text), QStringList{u"خطا: مودم پاسخ نداد"_s});
        // -1 is the value activeLine() reports when no line became active after a failed
        // activation.
        QCOMPARE(phone.activeLine(), -1);
    }

    void properties_data()
    {
        QTest::addColumn<bool>("voice");
        QTest::addColumn<QStringList>("memo");
        QTest::newRow("voice modem") << true
                                     << QStringList{
                                            u"Caller ID - فعال"_s,
                                            u"Digit pulse detection - غيرفعال"_s,
                                            u"Digit tone detection - فعال"_s,
                                            u"Play and record wave - فعال"_s,
                                            u"Serial port device  - فعال"_s,
                                            u"Auxiliary microphone and speaker capabilities:"_s,
                                            u"   -Turning on the mic only - فعال"_s,
                                            u"   -Turning on the speaker only - فعال"_s,
                                            u"   -Turning on the microphone and the speaker simultaneously - فعال"_s,
                                            u"   -Mic gain adjusting - غيرفعال"_s,
                                            u"   -Speaker volume adjusting - فعال"_s,
                                            u"Local phone handset capabilities:"_s,
                                            u"   -Turning on the mic only - غيرفعال"_s,
                                            u"   -Turning on the speaker only - غيرفعال"_s,
                                            u"   -Turning on the microphone and the speaker simultaneously - فعال"_s,
                                            u"   -Mic gain adjusting - غيرفعال"_s,
                                            u"   -Speaker volume adjusting - غيرفعال"_s,
                                        };
        QTest::newRow("data modem") << false
                                    << QStringList{
                                           u"Caller ID - غيرفعال"_s,
                                           u"Digit pulse detection - غيرفعال"_s,
                                           u"Digit tone detection - غيرفعال"_s,
                                           u"Play and record wave - غيرفعال"_s,
                                           u"Serial port device  - فعال"_s,
                                           u"Auxiliary microphone and speaker - غيرفعال"_s,
                                           u"Local phone handset - غيرفعال"_s,
                                       };
    }
    // The memo starts with "old line", and the expected lists do not contain it, so kd_property
    // replaces the memo rather than appending. runCommand returns an empty string when the call
    // completes and "abort" when it stops early. kd_wavecapi aborts only for the data modem, and
    // then leaves a notice explaining why.
    void properties()
    {
        QFETCH(bool, voice);
        QFETCH(QStringList, memo);
        ScriptedModem modem;
        if (voice)
            voiceModem(modem);
        else
            modem.answers.insert("AT+FCLASS=?", {"0,1"});
        AtModemPhone phone({modem.port()});
        QPlainTextEdit text(u"old line"_s);
        p->kd_property(phone, &text, 0);
        QCOMPARE(lines(text), memo);
        QCOMPARE(runCommand([&] { p->kd_wavecapi(phone, 0); }), voice ? QString() : u"abort"_s);
        if (!voice)
            QCOMPARE(ui->lastNotice(), u"قابليت پخش و ضبط فايل صوتي در اين مودم نيست"_s);
    }

    void unknownLine()
    {
        AtModemPhone phone(QStringList{});
        QPlainTextEdit text(u"old line"_s);
        p->kd_property(phone, &text, 0);
        QCOMPARE(lines(text), QStringList{u"خطا: خط ارتباطي نامعتبر است"_s});
        QCOMPARE(runCommand([&] { p->kd_wavecapi(phone, 3); }), u"abort"_s);
        QCOMPARE(ui->lastNotice(), u"خطا: خط ارتباطي نامعتبر است"_s);
    }

    // The port list holds a regular file, the scripted modem's port and a /dev path that does not
    // exist; only the modem's port is listed. kd_list replaces the combo's items but keeps the
    // text the user typed in its edit field.
    void listAndFindLines()
    {
        ScriptedModem modem;
        QTemporaryDir dir;
        QFile plain(dir.filePath(u"not_a_port"_s));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        // Only character devices under /dev/ are lines; the others have no name.
        AtModemPhone phone({dir.filePath(u"not_a_port"_s), modem.port(), u"/dev/tavrix_no_such_port"_s});
        QComboBox combo;
        combo.setEditable(true);
        combo.setEditText(u"typed"_s);
        p->kd_list(&combo, phone);
        QCOMPARE(combo.count(), 1);
        QCOMPARE(combo.itemText(0), modem.port());
        QCOMPARE(combo.currentText(), u"typed"_s);
        // The id is the position in the constructor's list, so the skipped regular file still
        // counts: the modem is 1 here even though it is row 0 of the combo. The match is
        // case-sensitive, and an empty name finds nothing.
        QCOMPARE(Tpatern::kd_line_id(phone, modem.port()), 1);
        QCOMPARE(Tpatern::kd_line_id(phone, modem.port().toUpper()), -1);
        QCOMPARE(Tpatern::kd_line_id(phone, QString()), -1);

        // An empty port list empties the combo but still keeps its typed text.
        AtModemPhone none(QStringList{});
        p->kd_list(&combo, none);
        QCOMPARE(combo.count(), 0);
        QCOMPARE(combo.currentText(), u"typed"_s);
    }

    // A number is returned only when the line edit has focus. Text starting with a plus sign or a
    // digit comes back unchanged, while a leading letter or empty text gives an empty result. A
    // focused grid or button gives an empty result even though the button's caption is digits.
    void numberToDial_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("number");
        QTest::newRow("plus") << u"edit"_s << u"+98 21 5555"_s << u"+98 21 5555"_s;
        QTest::newRow("digit") << u"edit"_s << u"09121234567"_s << u"09121234567"_s;
        QTest::newRow("letter") << u"edit"_s << u"a0912"_s << QString();
        QTest::newRow("empty") << u"edit"_s << QString() << QString();
        QTest::newRow("grid") << u"grid"_s << u"0912"_s << QString();
        QTest::newRow("button") << u"button"_s << u"0912"_s << QString();
    }
    // A real window is shown and activated, because QApplication reports a focus widget only for
    // the active window. The focus check is polled because the focus change arrives through the
    // event loop. activecontroltext() is static and reads the application's current focus rather
    // than this window.
    void numberToDial()
    {
        QFETCH(QString, focus);
        QFETCH(QString, text);
        QFETCH(QString, number);
        QWidget w;
        auto* layout = new QVBoxLayout(&w);
        auto* edit = new QLineEdit(text);
        auto* grid = new QTableView;
        auto* button = new QPushButton(u"0912"_s);
        layout->addWidget(edit);
        layout->addWidget(grid);
        layout->addWidget(button);
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // The static_cast gives both branches of the conditional the same pointer type.
        QWidget* target = focus == u"edit"_s ? static_cast<QWidget*>(edit) : focus == u"grid"_s ? static_cast<QWidget*>(grid)
                                                                                                : button;
        target->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), target);
        QCOMPARE(Tpatern::activecontroltext(), number);
    }
};

TAVRIX_TEST_MAIN(TestLines)
#include "test_lines.moc"
