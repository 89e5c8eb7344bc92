#pragma once
// The components of a window as the services that walk them by kind see them: each widget,
// action or menu, and each field of the window's datasets, with the class of the classic
// component it stands for and the one text it carries (a caption, a field's display label).
#include <QList>
#include <QPointer>
#include <QString>

class QObject;
class QWidget;

namespace component_kind {

struct Component {
    QPointer<QObject> object;
    int field = -1; // a dataset's field; -1 for the object itself
    QString name;   // a field's name is its dataset's name followed by the field's
    QString kind;   // the classic class name; empty when it stands for none
};

// The kind of an object: its dynamic property "vclKind" when set, otherwise the kind of its
// exact class (a subclass stands for no kind of its own).
QString kindOf(const QObject* o);

// The component's integer tag: its dynamic property "tag", 0 when unset.
int tagOf(const QObject* o);

// The window's named components in their order, datasets followed by their fields.
QList<Component> componentsOf(QWidget* form);

// The text a component of a captioned kind carries, and its change; false (and nothing
// changed) for any other kind.
bool textOf(const Component& c, QString* text);
bool setTextOf(const Component& c, const QString& text);

} // namespace component_kind
