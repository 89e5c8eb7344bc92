#include "dormant_services/tab_order.h"

#include <QAbstractScrollArea>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBox>

namespace {

const char* const kTabOrder = "TabOrder";

// Widgets that hold the form's controls, as opposed to editors whose children are their own parts.
bool isContainer(const QWidget* w)
{
    const QMetaObject* m = w->metaObject();
    return m == &QWidget::staticMetaObject || m == &QFrame::staticMetaObject || qobject_cast<const QGroupBox*>(w) ||
           qobject_cast<const QTabWidget*>(w) || qobject_cast<const QStackedWidget*>(w) ||
           qobject_cast<const QScrollArea*>(w) || qobject_cast<const QSplitter*>(w) ||
           qobject_cast<const QToolBox*>(w) || qobject_cast<const QDialog*>(w) || qobject_cast<const QMainWindow*>(w);
}

bool takesFocus(const QWidget* w)
{
    return (w->focusPolicy() & Qt::TabFocus) != 0;
}

// Labels stand for the controls that cannot take the focus; windows and Qt's own inner
// parts of a widget ("qt_..." names) are not controls of the form.
bool isWindowed(const QWidget* w)
{
    return !w->isWindow() && !qobject_cast<const QLabel*>(w) && !w->objectName().startsWith(QLatin1String("qt_"));
}

// The controls `parent` holds directly, in its own order.
QList<QWidget*> childControls(QWidget* parent)
{
    QList<QWidget*> out;
    if (auto* tabs = qobject_cast<QTabWidget*>(parent)) {
        for (int i = 0; i < tabs->count(); ++i)
            out << tabs->widget(i);
    } else if (auto* stack = qobject_cast<QStackedWidget*>(parent)) {
        for (int i = 0; i < stack->count(); ++i)
            out << stack->widget(i);
    } else if (auto* box = qobject_cast<QToolBox*>(parent)) {
        for (int i = 0; i < box->count(); ++i)
            out << box->widget(i);
    } else if (auto* scroll = qobject_cast<QScrollArea*>(parent)) {
        if (scroll->widget())
            out << scroll->widget();
    } else if (!qobject_cast<QAbstractScrollArea*>(parent)) {
        // A scroll area's children are its viewport and bars.
        for (QObject* o : parent->children())
            if (o->isWidgetType())
                out << static_cast<QWidget*>(o);
    }
    return out;
}

// True when `c` comes before `e`.
bool before(const QWidget* c, const QWidget* e)
{
    return c->y() < e->y() || (c->y() == e->y() && c->width() - c->x() < e->width() - e->x());
}

} // namespace

namespace tab_order {

QList<QWidget*> fix(QWidget* parent)
{
    struct Entry {
        QWidget* control;
        QList<QWidget*> chain;
    };
    QList<Entry> list;
    for (QWidget* c : childControls(parent)) {
        if (!isWindowed(c))
            continue;
        qsizetype at = list.size();
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (before(c, list[i].control)) {
                at = i;
                break;
            }
        }
        list.insert(at, Entry{c, fix(c)});
    }
    QList<QWidget*> chain;
    for (qsizetype i = 0; i < list.size(); ++i) {
        QWidget* c = list[i].control;
        c->setProperty(kTabOrder, int(i));
        if (takesFocus(c))
            chain << c;
        // An editor's own parts stay in the order the editor gives them.
        if (isContainer(c) || !takesFocus(c))
            chain << list[i].chain;
    }
    return chain;
}

int orderOf(const QWidget* control)
{
    const QVariant v = control->property(kTabOrder);
    return v.isValid() ? v.toInt() : -1;
}

} // namespace tab_order

void FixTabOrder(QWidget* Parent)
{
    tab_order::fix(Parent);
}
