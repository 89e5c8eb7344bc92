/*
 * Builds a drop-down menu owned by `owner` that holds the given actions in order, with a separator
 * wherever an item is null.
 */
#include "workspace/toolbar_menu.h"

#include <QMenu>

QMenu* submenu(QWidget* owner, const QString& name, const QString& caption, const QList<QAction*>& items)
{
    auto* m = new QMenu(caption, owner);
    m->setObjectName(name);
    for (QAction* a : items) {
        if (a)
            m->addAction(a);
        else
            m->addSeparator();
    }
    return m;
}
