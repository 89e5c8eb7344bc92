/*
 * Gives each Qt object of a window the name of a classic component class, and reads or changes the
 * one caption that kind carries. componentsOf walks the form's named children and tags each with
 * kindOf. After each Dataset it adds one entry per field, whose kind comes from fieldKind. textOf
 * and setTextOf both branch on carrierOf(kind), so the stored kind string picks the Qt accessor,
 * and textOf also checks the object's real class. setTextOf calls textOf first and only writes
 * when that check passed.
 */
#include "dormant_services/component_kind.h"

#include "foundation/dataset.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTabWidget>

using namespace Qt::StringLiterals;

namespace component_kind {

namespace {

// How a kind's caption is read and written; None marks a kind that carries no text textOf can
// read.
enum class Carrier { None,
                     Label,
                     Button,
                     Group,
                     Tab,
                     Action,
                     Menu,
                     FieldLabel };

// The kind recorded for a dataset field of type `t`. The empty result after the switch is reached
// only for a value outside the listed enumerators. TFloatField and TDateField are produced here
// but are absent from carrierOf's table, so float and date fields carry no text.
QString fieldKind(FieldType t)
{
    switch (t) {
    case FieldType::WideText: return u"TWideStringField"_s;
    case FieldType::Text: return u"TStringField"_s;
    case FieldType::Integer: return u"TIntegerField"_s;
    case FieldType::LargeInt: return u"TLargeintField"_s;
    case FieldType::Boolean: return u"TBooleanField"_s;
    case FieldType::Currency: return u"TCurrencyField"_s;
    case FieldType::Float: return u"TFloatField"_s;
    case FieldType::DateTime: return u"TDateTimeField"_s;
    case FieldType::Date: return u"TDateField"_s;
    case FieldType::Blob: return u"TBlobField"_s;
    }
    return {};
}

// A page of a tab widget (its pages sit in the tab widget's own stack).
QTabWidget* tabOwner(const QObject* o)
{
    // Actions, timers and datasets fail the QWidget cast and give null. A tab page's parent is the
    // QStackedWidget inside the QTabWidget, so the owner sits two parents up. A page of a bare
    // QStackedWidget gives null because the grandparent cast fails.
    const auto* w = qobject_cast<const QWidget*>(o);
    if (!w || !qobject_cast<QStackedWidget*>(w->parentWidget()))
        return nullptr;
    return qobject_cast<QTabWidget*>(w->parentWidget()->parentWidget());
}

// How a kind carries its text.
Carrier carrierOf(const QString& kind)
{
    // Built once on first call; any kind not listed here, such as the editors, grids and timers
    // kindOf names, maps to Carrier::None.
    static const QHash<QString, Carrier> kinds = {
        {u"TcxDBCheckBox"_s, Carrier::Button},
        {u"TcxCheckBox"_s, Carrier::Button},
        {u"TcxButton"_s, Carrier::Button},
        {u"TcxDBLabel"_s, Carrier::Label},
        {u"TLabel"_s, Carrier::Label},
        {u"TcxLabel"_s, Carrier::Label},
        {u"TcxRadioGroup"_s, Carrier::Group},
        {u"TcxGroupBox"_s, Carrier::Group},
        {u"TcxTabSheet"_s, Carrier::Tab},
        {u"TdxBarButton"_s, Carrier::Action},
        {u"TdxBarSubItem"_s, Carrier::Menu},
        {u"TWideStringField"_s, Carrier::FieldLabel},
        {u"TIntegerField"_s, Carrier::FieldLabel},
        {u"TBlobField"_s, Carrier::FieldLabel},
        {u"TBooleanField"_s, Carrier::FieldLabel},
        {u"TShDateTimeField"_s, Carrier::FieldLabel},
        {u"TShDateField"_s, Carrier::FieldLabel},
        {u"TDateTimeField"_s, Carrier::FieldLabel},
        {u"TTimeField"_s, Carrier::FieldLabel},
        {u"TStringField"_s, Carrier::FieldLabel},
        {u"TLargeintField"_s, Carrier::FieldLabel},
        {u"TCurrencyField"_s, Carrier::FieldLabel},
    };
    return kinds.value(kind, Carrier::None);
}

} // namespace

// The kind of `o`, taken from a property override or else from the object's exact class name.
QString kindOf(const QObject* o)
{
    if (!o)
        return {};
    // A valid "vclKind" property wins even when it holds an empty text, and then no class lookup
    // happens.
    if (const QVariant k = o->property("vclKind"); k.isValid())
        return k.toString();
    static const QHash<QString, QString> byClass = {
        {u"QLabel"_s, u"TLabel"_s},
        {u"QPushButton"_s, u"TcxButton"_s},
        {u"QCheckBox"_s, u"TcxCheckBox"_s},
        {u"DbCheckBox"_s, u"TcxDBCheckBox"_s},
        {u"QGroupBox"_s, u"TcxGroupBox"_s},
        {u"QAction"_s, u"TdxBarButton"_s},
        {u"QMenu"_s, u"TdxBarSubItem"_s},
        // the editors, lists, grids, timers and queries the form styling walks
        {u"QLineEdit"_s, u"TcxTextEdit"_s},
        {u"DbEdit"_s, u"TcxDBTextEdit"_s},
        {u"DbNumberEdit"_s, u"TcxDBCalcEdit"_s},
        {u"DbButtonEdit"_s, u"TcxDBButtonEdit"_s},
        {u"QPlainTextEdit"_s, u"TcxMemo"_s},
        {u"DbMemo"_s, u"TcxDBMemo"_s},
        {u"QComboBox"_s, u"TcxComboBox"_s},
        {u"GridLookupBox"_s, u"TcxLookupComboBox"_s},
        {u"DbLookupCombo"_s, u"TcxDBLookupComboBox"_s},
        {u"QSpinBox"_s, u"TcxSpinEdit"_s},
        {u"QDoubleSpinBox"_s, u"TcxCurrencyEdit"_s},
        {u"QTimeEdit"_s, u"TcxTimeEdit"_s},
        {u"ShDateEdit"_s, u"TExShDatePicker"_s},
        {u"DbDateEdit"_s, u"TDBExShDatePicker"_s},
        {u"QCalendarWidget"_s, u"TShMonthCalendar"_s},
        {u"QFrame"_s, u"TPanel"_s},
        {u"GridTableView"_s, u"TcxGridDBTableView"_s},
        {u"QTreeView"_s, u"TcxDBTreeList"_s},
        {u"QTimer"_s, u"TTimer"_s},
        {u"Dataset"_s, u"TUniQuery"_s},
    };
    // className() is that of the most derived class declaring Q_OBJECT. A subclass with its own
    // Q_OBJECT is therefore not found in the table and gets an empty kind.
    const QString cls = QString::fromLatin1(o->metaObject()->className());
    // Only a plain QWidget that is a page of a tab widget becomes a tab sheet; every other plain
    // QWidget has no entry and gets an empty kind.
    if (cls == u"QWidget"_s && tabOwner(o))
        return u"TcxTabSheet"_s;
    return byClass.value(cls);
}

// An unset or non-numeric "tag" property converts to 0, as does a null object.
int tagOf(const QObject* o)
{
    return o ? o->property("tag").toInt() : 0;
}

QList<Component> componentsOf(QWidget* form)
{
    QList<Component> out;
    if (!form)
        return out;
    // findChildren searches recursively, so nested widgets, actions and datasets are all listed,
    // not only direct children.
    for (QObject* o : form->findChildren<QObject*>()) {
        const QString name = o->objectName();
        // Qt's own parts of a widget are not components of the window.
        if (name.isEmpty() || name.startsWith(u"qt_"_s))
            continue;
        // field -1 marks the object itself rather than one of its fields.
        out.append({o, -1, name, kindOf(o)});
        // A dataset's fields follow it directly. A dataset named "qryOrders" with a field "Total"
        // gives the name "qryOrdersTotal", and the kind comes from the field's type.
        if (auto* ds = qobject_cast<Dataset*>(o))
            for (int i = 0; i < ds->fieldCount(); ++i)
                out.append({o, i, name + ds->fieldDef(i).name, fieldKind(ds->fieldDef(i).type)});
    }
    return out;
}

// Writes `*text` only when it returns true. It returns false for a destroyed object (the QPointer
// is null) and for a kind whose carrier does not match the object's class. For example, kind
// "TcxButton" on a QLabel fails the QAbstractButton cast.
bool textOf(const Component& c, QString* text)
{
    QObject* o = c.object;
    if (!o)
        return false;
    switch (carrierOf(c.kind)) {
    case Carrier::None: return false;
    case Carrier::Label:
        if (auto* l = qobject_cast<QLabel*>(o))
            return *text = l->text(), true;
        return false;
    case Carrier::Button:
        if (auto* b = qobject_cast<QAbstractButton*>(o))
            return *text = b->text(), true;
        return false;
    case Carrier::Group:
        if (auto* g = qobject_cast<QGroupBox*>(o))
            return *text = g->title(), true;
        return false;
    case Carrier::Tab:
        if (QTabWidget* t = tabOwner(o))
            return *text = t->tabText(t->indexOf(static_cast<QWidget*>(o))), true;
        return false;
    case Carrier::Action:
        if (auto* a = qobject_cast<QAction*>(o))
            return *text = a->text(), true;
        return false;
    case Carrier::Menu:
        if (auto* m = qobject_cast<QMenu*>(o))
            return *text = m->title(), true;
        return false;
    case Carrier::FieldLabel:
        // The field index is checked against the dataset's present field count, so an entry whose
        // field is gone reads as false.
        if (auto* ds = qobject_cast<Dataset*>(o); ds && c.field >= 0 && c.field < ds->fieldCount())
            return *text = ds->fieldDef(c.field).displayName(), true;
        return false;
    }
    return false;
}

// textOf runs first to check the object's class, the tab owner and the field range for this
// carrier. The static_casts below therefore only see objects it has already matched, and the old
// text itself is unused.
bool setTextOf(const Component& c, const QString& text)
{
    QString old;
    if (!textOf(c, &old))
        return false;
    QObject* o = c.object;
    switch (carrierOf(c.kind)) {
    case Carrier::Label: static_cast<QLabel*>(o)->setText(text); break;
    case Carrier::Button: static_cast<QAbstractButton*>(o)->setText(text); break;
    case Carrier::Group: static_cast<QGroupBox*>(o)->setTitle(text); break;
    case Carrier::Tab: {
        // Not null here, because textOf found the same owner a moment before.
        QTabWidget* t = tabOwner(o);
        t->setTabText(t->indexOf(static_cast<QWidget*>(o)), text);
        break;
    }
    case Carrier::Action: static_cast<QAction*>(o)->setText(text); break;
    case Carrier::Menu: static_cast<QMenu*>(o)->setTitle(text); break;
    // Assigns the field definition's label; textOf reads it back through displayName.
    case Carrier::FieldLabel: static_cast<Dataset*>(o)->fieldDef(c.field).label = text; break;
    // Not reached in practice, since textOf already returned false for Carrier::None.
    case Carrier::None: return false;
    }
    return true;
}

} // namespace component_kind
