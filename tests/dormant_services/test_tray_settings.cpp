/*
 * Exercises Tpatern's tray icon handling and its registry and INI settings helpers: balloon
 * notices, forwarding of icon clicks, switches and timer periods read from stored strings, window
 * size and control values kept in INI files, and deletion of one window's layout files. All tests
 * share one Tpatern with a scripted UI, and init clears the recorded notices between them.
 * ControlsWindow builds one named control of each kind; fill sets known values and scramble
 * changes every one, so after a save, scramble and load each restored value shows. Registry values
 * are set through setReg just before the method that reads them.
 */
#include "dormant_services/tray_icon.h"
#include "foundation/core/app_paths.h"
#include "foundation/core/errors.h"
#include "foundation/core/ini_file.h"
#include "foundation/db_editors.h"
#include "foundation/sh_date_edit.h"
#include "foundation/upatern.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/test_env.h"

#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QWidgetAction>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Creates any missing parent folders first, so a layout file can be placed where f_say_ininame
// points even when that folder does not exist yet. Truncate drops earlier content.
void writeFile(const QString& path, const QString& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

// The parent owns the new widget. The object name matters: the controls file uses it as the
// section name, as the checks on data_aware and password below show.
template <typename T>
T* named(QWidget* parent, const QString& name)
{
    auto* w = new T(parent);
    w->setObjectName(name);
    return w;
}

// A window with one control of every kind whose value the "controls" part keeps.
struct ControlsWindow {
    // Declared first, so it exists before the member initialisers below make it the parent of each
    // control. Members are destroyed in reverse order, so w goes last and deletes the children
    // those raw pointers refer to.
    QWidget w;
    QFrame* panel = named<QFrame>(&w, u"panel"_s);
    QGroupBox* group = named<QGroupBox>(&w, u"group"_s);
    QLineEdit* text = named<QLineEdit>(&w, u"text"_s);
    QComboBox* combo = named<QComboBox>(&w, u"combo"_s);
    QCheckBox* check = named<QCheckBox>(&w, u"check"_s);
    QGroupBox* radios = named<QGroupBox>(&w, u"radios"_s);
    ShDateEdit* date = named<ShDateEdit>(&w, u"date"_s);
    QCalendarWidget* calendar = named<QCalendarWidget>(&w, u"calendar"_s);
    QSpinBox* spin = named<QSpinBox>(&w, u"spin"_s);
    QComboBox* folder = named<QComboBox>(&w, u"folder"_s);
    DbEdit* dataAware = named<DbEdit>(&w, u"data_aware"_s);
    QLineEdit* password = named<QLineEdit>(&w, u"password"_s);
    QAction* pressed = new QAction(u"pressed"_s, &w);
    QWidgetAction* barCheck = new QWidgetAction(&w);
    // Parented to w, but shown through barCheck as its default widget. The bar check value is read
    // back through this box.
    QCheckBox* barBox = new QCheckBox(&w);
    QList<QRadioButton*> radio;

    ControlsWindow()
    {
        combo->addItems({u"a"_s, u"b"_s, u"c"_s});
        // The vclKind property makes the controls part treat this group box as a radio group, so
        // which button is checked gets kept. The folder combo below is marked the same way with
        // its own kind.
        radios->setProperty("vclKind", u"TcxRadioGroup"_s);
        for (int i = 0; i < 3; ++i)
            radio << new QRadioButton(radios);
        spin->setRange(0, 1000);
        folder->setProperty("vclKind", u"TcxShellComboBox"_s);
        folder->setEditable(true);
        password->setEchoMode(QLineEdit::Password);
        pressed->setObjectName(u"pressed"_s);
        pressed->setCheckable(true);
        barCheck->setObjectName(u"bar_check"_s);
        barCheck->setDefaultWidget(barBox);
    }
    void fill()
    {
        // Hiding the panel here and showing it in scramble, while scramble hides group, shows that
        // visibility is kept in both directions.
        panel->hide();
        // Holds a newline and a backslash, so saving and loading must carry both through the INI
        // file unchanged.
        text->setText(u"سلام\nline two \\ end"_s);
        combo->setCurrentIndex(2);
        check->setChecked(true);
        radio[1]->setChecked(true);
        date->setText(u"1403/12/30"_s);
        // A leap day, so the saved date has to keep the exact day.
        calendar->setSelectedDate(QDate(2024, 2, 29));
        spin->setValue(77);
        folder->setCurrentText(u"/tmp/جا"_s);
        // The data-aware editor and the password get values here, but neither is kept, and
        // controlsRoundTrip expects the scrambled values to survive the load.
        dataAware->setText(u"not kept"_s);
        password->setText(u"secret"_s);
        pressed->setChecked(true);
        barBox->setChecked(true);
    }
    // Sets every control to something other than fill's value, so a load that does nothing would
    // fail every comparison.
    void scramble()
    {
        panel->show();
        group->hide();
        text->setText(u"other"_s);
        combo->setCurrentIndex(0);
        check->setChecked(false);
        radio[2]->setChecked(true);
        date->setText(u"1400/01/01"_s);
        calendar->setSelectedDate(QDate(2000, 1, 1));
        spin->setValue(1);
        folder->setCurrentText(u"/"_s);
        dataAware->setText(u"changed"_s);
        password->setText(u"typed"_s);
        pressed->setChecked(false);
        barBox->setChecked(false);
    }
};

} // namespace

class TestTraySettings : public QObject {
    Q_OBJECT
    std::unique_ptr<Tpatern> p;
    ScriptedUi* ui = nullptr;
    QTemporaryDir dir;

    // A null value removes the entry directly through QSettings, while an empty string is written
    // through regwrite. This is how the "absent" and "empty" data rows differ.
    void setReg(const QString& name, const QString& value)
    {
        if (value.isNull())
            QSettings(QSettings::NativeFormat, QSettings::UserScope, u"belqor"_s, u"tavrix"_s)
                .remove(u"software/belqor/"_s + name);
        else
            p->regwrite(p->reg_addr, name, value);
    }

private slots:
    void initTestCase()
    {
        p = std::make_unique<Tpatern>();
        // The registry path used by regwrite and by the read methods under test.
        p->reg_addr = u"software\\belqor"_s;
        ui = ScriptedUi::install(*p);
        QVERIFY(dir.isValid());
    }
    void init() { ui->clear(); }

    // Where the desktop has no notification area the balloon of the shown icon is one of the
    // program's notices; a hidden icon shows none, and an empty message neither shows nor beeps.
    void balloonsWithoutANotificationArea()
    {
        // Only the fallback path is checked; on a desktop with a real notification area the
        // balloon does not go through the scripted UI.
        if (TrayIcon::available())
            QSKIP("this desktop has a notification area");
        int beeps = 0;
        // tray(false) must still create the icon, hidden. A balloon on a hidden icon makes no
        // notice, but its true third argument still beeps once.
        p->tray(false);
        QVERIFY(p->trayicon);
        // Replaced with a counter so beeps can be counted without sound.
        p->trayicon->beep = [&beeps] { ++beeps; };

        p->balloon(u"hidden icon"_s, u"t"_s, true);
        QVERIFY(ui->notices.isEmpty());
        QCOMPARE(beeps, 1);

        p->tray(true);
        // With the icon shown, the balloon becomes a notice whose header is the title and whose
        // message is the text. The false third argument adds no beep.
        p->balloon(u"پيام"_s, u"عنوان"_s, false);
        QCOMPARE(ui->notices.size(), 1);
        QCOMPARE(ui->notices[0].header, u"عنوان"_s);
        QCOMPARE(ui->notices[0].msg, u"پيام"_s);
        QCOMPARE(beeps, 1);

        // An empty message with beeping asked for: no notice and no beep, so both counts stay as
        // they were.
        p->balloon(QString(), u"t"_s, true);
        QCOMPARE(ui->notices.size(), 1);
        QCOMPARE(beeps, 1);
        // Leaves the icon hidden for the tests that follow.
        p->tray(false);
    }

    void clickOnTheIcon()
    {
        // A null sender while no button is held must neither fail nor click anything.
        p->trayiconClick(nullptr); // no button held
        auto* button = new QPushButton;
        int clicks = 0;
        connect(button, &QPushButton::clicked, this, [&clicks] { ++clicks; });
        // Once a button is held, a click on the icon reaches its clicked signal once.
        p->tray_button = button;
        p->trayiconClick(p->trayicon);
        QCOMPARE(clicks, 1);
        delete button;
        // After the button is deleted, the click must not reach it, so the count stays at 1.
        p->trayiconClick(p->trayicon); // the button is gone
        QCOMPARE(clicks, 1);
    }

    void switches_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<bool>("fails");
        // Absent or empty reads false. Any nonzero number is true. "TRUE" and "false" show that
        // case does not matter. Any other text throws RuntimeError.
        QTest::newRow("absent") << QString() << false << false;
        QTest::newRow("empty") << u""_s << false << false;
        QTest::newRow("1") << u"1"_s << true << false;
        QTest::newRow("0") << u"0"_s << false << false;
        QTest::newRow("other number") << u"7"_s << true << false;
        QTest::newRow("TRUE") << u"TRUE"_s << true << false;
        QTest::newRow("false") << u"false"_s << false << false;
        QTest::newRow("no Boolean") << u"yes"_s << false << true;
    }
    void switches()
    {
        QFETCH(QString, stored);
        QFETCH(bool, expected);
        QFETCH(bool, fails);
        setReg(u"confirm"_s, stored);
        if (fails) {
            QVERIFY_THROWS_EXCEPTION(RuntimeError, p->reg_check_read(u"confirm"_s));
            return;
        }
        QCOMPARE(p->reg_check_read(u"confirm"_s), expected);
    }

    void timerPeriod_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("expected"); // -1: refused
        // Stored seconds become milliseconds, for example 90 gives 90000. Anything under 10,
        // negatives included, falls back to 20000. 99999999 seconds is capped at 2147483000 ms,
        // just under the largest int. Text that is no number throws RuntimeError.
        QTest::newRow("absent") << QString() << 20000;
        QTest::newRow("empty") << u""_s << 20000;
        QTest::newRow("0") << u"0"_s << 20000;
        QTest::newRow("5") << u"5"_s << 20000;
        QTest::newRow("9") << u"9"_s << 20000;
        QTest::newRow("negative") << u"-30"_s << 20000;
        QTest::newRow("10") << u"10"_s << 10000;
        QTest::newRow("90") << u"90"_s << 90000;
        QTest::newRow("too long for a timer") << u"99999999"_s << 2147483000;
        QTest::newRow("no number") << u"1m"_s << -1;
    }
    void timerPeriod()
    {
        QFETCH(QString, stored);
        QFETCH(int, expected);
        setReg(u"timer"_s, stored);
        if (expected < 0) {
            QVERIFY_THROWS_EXCEPTION(RuntimeError, p->timer_val());
            return;
        }
        QCOMPARE(p->timer_val(), expected);
    }

    void formSizeRoundTrip()
    {
        const QString file = dir.filePath(u"fm_x_form.ini"_s);
        QWidget w;
        w.resize(300, 200);
        w.move(50, 60);
        // Saving writes the width, height and left edge that the loads below compare.
        p->ini_forms(file, &w, u"save"_s);
        // One section holds the three keys: "p" and "P" are the same section.
        IniFile ini;
        QVERIFY(ini.load(file));
        // Exactly one section proves that the differently cased section names are read as one.
        QCOMPARE(ini.sections().size(), 1);

        w.resize(120, 90);
        w.move(5, 60);
        // Load puts back the saved 300×200 size and left edge 50 over the changed values.
        p->ini_forms(file, &w, u"load"_s);
        QCOMPARE(w.size(), QSize(300, 200));
        QCOMPARE(w.x(), 50);

        // Only a width: height and left edge stay; a missing file changes nothing.
        writeFile(file, u"[P]\nwidth=410\n"_s);
        // With only a width stored, the result is 410×200 and the left edge stays at 50.
        p->ini_forms(file, &w, u"load"_s);
        QCOMPARE(w.size(), QSize(410, 200));
        QCOMPARE(w.x(), 50);
        p->ini_forms(dir.filePath(u"missing.ini"_s), &w, u"load"_s);
        QCOMPARE(w.size(), QSize(410, 200));
        // A mode other than "save" or "load" changes nothing.
        p->ini_forms(file, &w, u"other"_s);
        QCOMPARE(w.size(), QSize(410, 200));

        // Saving into a folder that does not exist throws RuntimeError rather than failing without
        // a word.
        QVERIFY_THROWS_EXCEPTION(RuntimeError, p->ini_forms(dir.filePath(u"no/such/folder/f.ini"_s), &w, u"save"_s));
    }

    void controlsRoundTrip()
    {
        const QString file = dir.filePath(u"fm_x_controls.ini"_s);
        ControlsWindow c;
        c.fill();
        p->ini_conrols(file, &c.w, u"save"_s);
        c.scramble();
        p->ini_conrols(file, &c.w, u"load"_s);

        QVERIFY(c.panel->isHidden());
        QVERIFY(!c.group->isHidden());
        QCOMPARE(c.text->text(), u"سلام\nline two \\ end"_s);
        QCOMPARE(c.combo->currentIndex(), 2);
        QVERIFY(c.check->isChecked());
        QVERIFY(c.radio[1]->isChecked());
        QCOMPARE(c.date->text(), u"1403/12/30"_s);
        QCOMPARE(c.calendar->selectedDate(), QDate(2024, 2, 29));
        QCOMPARE(c.spin->value(), 77);
        QCOMPARE(c.folder->currentText(), u"/tmp/جا"_s);
        QVERIFY(c.pressed->isChecked());
        QVERIFY(c.barBox->isChecked());
        // A derived (data-aware) editor is not one of the kept kinds; a password is never kept.
        QCOMPARE(c.dataAware->text(), u"changed"_s);
        QCOMPARE(c.password->text(), u"typed"_s);
        IniFile ini;
        QVERIFY(ini.load(file));
        // Neither skipped control gets a section, so nothing of the password reaches the file.
        QVERIFY(!ini.hasSection(u"data_aware"_s));
        QVERIFY(!ini.hasSection(u"password"_s));
    }

    // A stored false never releases a pressed button; a missing entry unchecks a bar check
    // box; values that are no numbers or dates keep what the controls hold.
    void controlsLoadRules()
    {
        const QString file = dir.filePath(u"rules_controls.ini"_s);
        ControlsWindow c;
        c.fill();
        p->ini_conrols(file, &c.w, u"save"_s);
        IniFile edited;
        QVERIFY(edited.load(file));
        // A pressed action is stored as "1" under the key "down".
        QCOMPARE(edited.value(u"pressed"_s, u"down"_s), u"1"_s);
        // Each edit tests one load rule: a stored 0 for the pressed action, an index of 9 for a
        // three-item combo, text where a number or date belongs, and the bar check and text
        // sections removed.
        edited.setValue(u"pressed"_s, u"down"_s, u"0"_s);
        edited.setValue(u"combo"_s, u"itemindex"_s, u"9"_s);
        edited.setValue(u"spin"_s, u"value"_s, u"many"_s);
        edited.setValue(u"date"_s, u"date"_s, u"never"_s);
        edited.removeSection(u"bar_check"_s);
        edited.removeSection(u"text"_s);
        QVERIFY(edited.save(file));
        p->ini_conrols(file, &c.w, u"load"_s);
        // The 0 does not release the action. The missing bar_check section unchecks the box. The
        // missing text section, in contrast, leaves the line edit as it was. The out-of-range
        // index and the unreadable number and date keep the values from fill.
        QVERIFY(c.pressed->isChecked());
        QVERIFY(!c.barBox->isChecked());
        QCOMPARE(c.combo->currentIndex(), 2);
        QCOMPARE(c.spin->value(), 77);
        QCOMPARE(c.date->text(), u"1403/12/30"_s);
        QCOMPARE(c.text->text(), u"سلام\nline two \\ end"_s);

        // A missing file leaves everything; a bar check box that may not be selected is left.
        c.barBox->setChecked(true);
        // A disabled bar check action, together with a missing file, must leave the box checked.
        c.barCheck->setEnabled(false);
        p->ini_conrols(dir.filePath(u"missing.ini"_s), &c.w, u"load"_s);
        QVERIFY(c.barBox->isChecked());
        QCOMPARE(c.combo->currentIndex(), 2);
    }

    void deletingAWindowsLayoutFiles()
    {
        // File names from f_say_ininame depend on the window, the part, the user and the database.
        // This test varies each one to show what ini_del leaves alone.
        p->con.setDatabase(u"db_one"_s);
        p->USER_ID = u"0"_s;
        const QStringList parts{u"form"_s, u"planer"_s, u"bar"_s, u"grid"_s, u"chart"_s,
                                u"pivot"_s, u"tree"_s, u"layout"_s, u"filter"_s, u"controls"_s};
        for (const QString& part : parts)
            writeFile(p->f_say_ininame(u"fm_x"_s, part), u"[a]\nb=1\n"_s);
        // A window whose name merely begins with the target's name must not be matched.
        const QString otherWindow = p->f_say_ininame(u"fm_xy"_s, u"grid"_s);
        // A part outside the ten is kept even for the same window.
        const QString otherPart = p->f_say_ininame(u"fm_x"_s, u"notes"_s);
        writeFile(otherWindow, u"[a]\n"_s);
        writeFile(otherPart, u"[a]\n"_s);
        p->USER_ID = u"1"_s;
        // The same window and part under another user, and below under another database, both
        // survive.
        const QString otherUser = p->f_say_ininame(u"fm_x"_s, u"grid"_s);
        writeFile(otherUser, u"[a]\n"_s);
        p->USER_ID = u"0"_s;
        p->con.setDatabase(u"db_two"_s);
        const QString otherDb = p->f_say_ininame(u"fm_x"_s, u"grid"_s);
        writeFile(otherDb, u"[a]\n"_s);
        p->con.setDatabase(u"db_one"_s);

        // The padding spaces show that the window name is trimmed before any file is matched.
        p->ini_del(u" fm_x "_s);

        for (const QString& part : parts)
            QVERIFY2(!QFile::exists(p->f_say_ininame(u"fm_x"_s, part)), qPrintable(part));
        for (const QString& kept : {otherWindow, otherPart, otherUser, otherDb})
            QVERIFY2(QFile::exists(kept), qPrintable(kept));
        // A second call with no files left must not throw.
        p->ini_del(u"fm_x"_s); // nothing left to delete is no failure
    }
};

TAVRIX_TEST_MAIN(TestTraySettings)
#include "test_tray_settings.moc"
