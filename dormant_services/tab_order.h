#pragma once
// The tab order of a window by the position of its controls: rows from top to bottom by
// their exact top edge, and within a row ascending by width minus left edge, so that among
// controls of equal width the rightmost comes first. Equal keys keep the parent's order.
#include <QList>

class QWidget;

namespace tab_order {

// Numbers the controls inside `parent` at every depth, each among its siblings from 0 (read
// back with orderOf), and returns the focus chain they make: each control that takes the
// focus, followed by the chain of the controls inside it.
QList<QWidget*> fix(QWidget* parent);

// The number fix() gave the control among its siblings; -1 when it gave none.
int orderOf(const QWidget* control);

} // namespace tab_order

// The numbering step of Tpatern::Taborders.
void FixTabOrder(QWidget* Parent);
