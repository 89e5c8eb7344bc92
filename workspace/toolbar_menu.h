// A toolbar's drop-down menu as the windows lay them out.
#pragma once

#include <QList>
#include <QString>

class QAction;
class QMenu;
class QWidget;

// A menu named `name` with `items` in order; a null item stands for a separator.
QMenu* submenu(QWidget* owner, const QString& name, const QString& caption, const QList<QAction*>& items);
