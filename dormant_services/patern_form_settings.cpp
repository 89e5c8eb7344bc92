// Tpatern: the "form" and "controls" parts of a window's layout files, and deleting them all.
#include "foundation/upatern.h"

#include "foundation/core/errors.h"
#include "foundation/core/ini_file.h"
#include "foundation/core/process_setup.h"
#include "foundation/core/text_rules.h"
#include "foundation/sh_date_edit.h"

#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QWidgetAction>

using namespace Qt::StringLiterals;

namespace {

// An existing file's contents; an empty file when there is none yet.
IniFile openIni(const QString& file)
{
    IniFile ini;
    // A missing file is not an error; saving later creates it.
    if (!QFileInfo::exists(file))
        return ini;
    QString error;
    // A file that exists but cannot be read throws its error rather than being overwritten.
    if (!ini.load(file, &error))
        throw RuntimeError(error);
    return ini;
}

void writeIni(const IniFile& ini, const QString& file)
{
    QString error;
    if (!ini.save(file, &error))
        throw RuntimeError(error);
    // The saved file is made private after each save.
    process_setup::makePrivate(file);
}

int readInt(const IniFile& ini, const QString& section, const QString& key, int fallback)
{
    bool ok = false;
    // The text is trimmed before parsing; a missing key or text such as "abc" gives the fallback.
    const int n = ini.value(section, key).trimmed().toInt(&ok);
    return ok ? n : fallback;
}

bool readBool(const IniFile& ini, const QString& section, const QString& key, bool fallback)
{
    bool ok = false;
    // A value toSwitch cannot read gives the fallback.
    const bool b = text::toSwitch(ini.value(section, key), &ok);
    return ok ? b : fallback;
}

QString boolText(bool b)
{
    return b ? u"1"_s : u"0"_s;
}

// The kinds of controls whose values the "controls" part keeps, by exact class: a derived
// class (a data-aware editor) is not one of them. The dynamic property "vclKind" names the
// kinds that no Qt class stands for alone.
enum class Kind { None,
                  Panel,
                  GroupBox,
                  TextEdit,
                  ComboBox,
                  CheckBox,
                  RadioGroup,
                  DatePicker,
                  MonthCalendar,
                  SpinEdit,
                  ShellComboBox,
                  BarButton,
                  BarEditItem };

template <typename T>
bool isExactly(const QObject* o)
{
    // Compares meta-objects by identity, so a subclass never matches its base class.
    return o->metaObject() == &T::staticMetaObject;
}

Kind kindOf(const QObject* o)
{
    // The vclKind tests come first: a plain QGroupBox or QComboBox carrying such a marker would
    // otherwise be taken as a GroupBox or ComboBox.
    const QString vcl = o->property("vclKind").toString();
    if (isExactly<QGroupBox>(o) && vcl == u"TcxRadioGroup"_s)
        return Kind::RadioGroup;
    if (isExactly<QComboBox>(o) && vcl == u"TcxShellComboBox"_s)
        return Kind::ShellComboBox;
    if (isExactly<QFrame>(o))
        return Kind::Panel;
    if (isExactly<QGroupBox>(o))
        return Kind::GroupBox;
    if (isExactly<QLineEdit>(o))
        return Kind::TextEdit;
    if (isExactly<QComboBox>(o))
        return Kind::ComboBox;
    if (isExactly<QCheckBox>(o))
        return Kind::CheckBox;
    if (isExactly<ShDateEdit>(o))
        return Kind::DatePicker;
    if (isExactly<QCalendarWidget>(o))
        return Kind::MonthCalendar;
    if (isExactly<QSpinBox>(o))
        return Kind::SpinEdit;
    if (isExactly<QAction>(o))
        return Kind::BarButton;
    if (isExactly<QWidgetAction>(o))
        return Kind::BarEditItem;
    return Kind::None;
}

QList<QRadioButton*> radios(QGroupBox* g)
{
    // Only direct children are counted, in the order findChildren returns them; the stored index
    // depends on that order.
    return g->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
}

int radioIndex(QGroupBox* g)
{
    const QList<QRadioButton*> r = radios(g);
    for (qsizetype i = 0; i < r.size(); ++i)
        if (r[i]->isChecked())
            return int(i);
    // No checked button gives -1.
    return -1;
}

void setRadioIndex(QGroupBox* g, int index)
{
    const QList<QRadioButton*> r = radios(g);
    // An index out of range, -1 included, leaves the buttons as they are.
    if (index >= 0 && index < r.size())
        r[index]->setChecked(true);
}

// The bar check box of an edit item, when it may be selected.
QCheckBox* barCheckBox(QWidgetAction* item)
{
    return item->isEnabled() ? qobject_cast<QCheckBox*>(item->defaultWidget()) : nullptr;
}

} // namespace

void Tpatern::ini_forms(const QString& afile, QWidget* aobj, const QString& act)
{
    // A null window, or an act other than "load" or "save", does nothing.
    if (!aobj)
        return;
    if (act == u"load"_s) {
        // Each value falls back to the window's current geometry when the file lacks it.
        const IniFile ini = openIni(afile);
        // The keys share one section: section names are compared without regard to case.
        const int w = readInt(ini, u"p"_s, u"width"_s, aobj->width());
        const int h = readInt(ini, u"P"_s, u"height"_s, aobj->height());
        const int left = readInt(ini, u"P"_s, u"left"_s, aobj->x());
        aobj->resize(w, h);
        // Only the horizontal position is restored; y stays where it is.
        aobj->move(left, aobj->y());
    } else if (act == u"save"_s) {
        // The existing file is read first, so sections written by other parts survive the save.
        IniFile ini = openIni(afile);
        ini.setValue(u"p"_s, u"width"_s, QString::number(aobj->width()));
        ini.setValue(u"P"_s, u"height"_s, QString::number(aobj->height()));
        ini.setValue(u"P"_s, u"left"_s, QString::number(aobj->x()));
        writeIni(ini, afile);
    }
}

void Tpatern::ini_conrols(const QString& afile, QWidget* aobj, const QString& act)
{
    if (!aobj)
        return;
    const bool load = act == u"load"_s;
    if (!load && act != u"save"_s)
        return;
    // A stored date is Gregorian, in the program's short date format when that keeps the
    // century (a two-digit year would not read back), else in ISO form.
    const QString dateFormat =
        formats.set && formats.shortDate.contains(u"yyyy"_s) ? formats.shortDate : u"yyyy-MM-dd"_s;
    // Tries the program's format, then ISO, then slash form; a text none of them reads keeps the
    // control's current date.
    const auto readDate = [&](const IniFile& ini, const QString& s, const QDate& fallback) {
        const QString t = ini.value(s, u"date"_s).trimmed();
        for (const QString& f : {dateFormat, u"yyyy-MM-dd"_s, u"yyyy/MM/dd"_s}) {
            const QDate d = QDate::fromString(t, f);
            if (d.isValid())
                return d;
        }
        return fallback;
    };

    IniFile ini = openIni(afile);
    // All descendants are walked, not only direct children.
    for (QObject* o : aobj->findChildren<QObject*>()) {
        const QString s = o->objectName();
        // Sections are named after the components; Qt's own inner parts have no place there.
        if (s.isEmpty() || s.startsWith(u"qt_"_s))
            continue;
        switch (kindOf(o)) {
        case Kind::None: break;
        case Kind::Panel:
        case Kind::GroupBox: {
            auto* w = static_cast<QWidget*>(o);
            if (load)
                w->setVisible(readBool(ini, s, u"Visible"_s, !w->isHidden()));
            else
                ini.setValue(s, u"Visible"_s, boolText(!w->isHidden()));
            break;
        }
        case Kind::TextEdit: {
            auto* e = static_cast<QLineEdit*>(o);
            // A password typed into a window never goes into a layout file in clear.
            if (e->echoMode() != QLineEdit::Normal)
                break;
            if (load)
                e->setText(ini.value(s, u"text"_s, e->text()));
            else
                ini.setValue(s, u"text"_s, e->text());
            break;
        }
        case Kind::ComboBox: {
            auto* c = static_cast<QComboBox*>(o);
            if (load) {
                const int i = readInt(ini, s, u"itemindex"_s, c->currentIndex());
                // -1 is accepted, since it clears the selection; any other index outside the list
                // is ignored.
                if (i >= -1 && i < c->count())
                    c->setCurrentIndex(i);
            } else {
                ini.setValue(s, u"itemindex"_s, QString::number(c->currentIndex()));
            }
            break;
        }
        case Kind::ShellComboBox: {
            auto* c = static_cast<QComboBox*>(o);
            if (load)
                c->setCurrentText(ini.value(s, u"path"_s, c->currentText()));
            else
                ini.setValue(s, u"path"_s, c->currentText());
            break;
        }
        case Kind::CheckBox: {
            auto* c = static_cast<QCheckBox*>(o);
            if (load)
                c->setChecked(readBool(ini, s, u"checked"_s, c->isChecked()));
            else
                ini.setValue(s, u"checked"_s, boolText(c->isChecked()));
            break;
        }
        case Kind::RadioGroup: {
            auto* g = static_cast<QGroupBox*>(o);
            if (load)
                setRadioIndex(g, readInt(ini, s, u"itemindex"_s, radioIndex(g)));
            else
                ini.setValue(s, u"itemindex"_s, QString::number(radioIndex(g)));
            break;
        }
        case Kind::DatePicker: {
            auto* d = static_cast<ShDateEdit*>(o);
            if (load)
                d->setDate(readDate(ini, s, d->date()));
            else
                ini.setValue(s, u"date"_s, d->date().toString(dateFormat));
            break;
        }
        case Kind::MonthCalendar: {
            auto* c = static_cast<QCalendarWidget*>(o);
            if (load)
                c->setSelectedDate(readDate(ini, s, c->selectedDate()));
            else
                ini.setValue(s, u"date"_s, c->selectedDate().toString(dateFormat));
            break;
        }
        case Kind::SpinEdit: {
            auto* e = static_cast<QSpinBox*>(o);
            if (load)
                e->setValue(readInt(ini, s, u"value"_s, e->value()));
            else
                ini.setValue(s, u"value"_s, QString::number(e->value()));
            break;
        }
        case Kind::BarButton: {
            auto* b = static_cast<QAction*>(o);
            // Only checkable, visible buttons are read or written.
            if (!b->isCheckable() || !b->isVisible())
                break;
            // Only a stored "pressed" presses it: a stored false leaves the button as it is.
            if (load) {
                if (readBool(ini, s, u"down"_s, b->isChecked()))
                    b->setChecked(true);
            } else {
                ini.setValue(s, u"down"_s, boolText(b->isChecked()));
            }
            break;
        }
        case Kind::BarEditItem: {
            QCheckBox* c = barCheckBox(static_cast<QWidgetAction*>(o));
            if (!c)
                break;
            if (load) {
                // A value that is no Boolean leaves the item as it is.
                bool ok = false;
                // A missing key reads as "0", so this item is unchecked, unlike the other kinds,
                // which keep their current value.
                const bool b = text::toSwitch(ini.value(s, u"checked"_s, u"0"_s), &ok);
                if (ok)
                    c->setChecked(b);
            } else {
                ini.setValue(s, u"checked"_s, boolText(c->isChecked()));
            }
            break;
        }
        }
    }
    // The whole file is written once, after every control was visited.
    if (!load)
        writeIni(ini, afile);
}

void Tpatern::ini_del(const QString& fm)
{
    // A part that has no file is passed over; a failed removal raises no error.
    for (const QString& part : {u"form"_s, u"planer"_s, u"bar"_s, u"grid"_s, u"chart"_s, u"pivot"_s, u"tree"_s,
                                u"layout"_s, u"filter"_s, u"controls"_s})
        QFile::remove(f_say_ininame(fm, part));
}
