// Tpatern: tab order, control positions, the currency keys, the date pickers' focus colours
// and the editor that holds the focus.
#include "foundation/upatern.h"

#include "dormant_services/selection_style.h"
#include "dormant_services/tab_order.h"
#include "foundation/core/errors.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

QWidget* placedControl(QObject* acmpt)
{
    auto* w = qobject_cast<QWidget*>(acmpt);
    if (!w)
        throw RuntimeError(u"'%1' is not a windowed control"_s.arg(acmpt ? acmpt->objectName() : QString()));
    if (w->isWindow() || !w->parentWidget())
        throw RuntimeError(u"Control '%1' has no parent window"_s.arg(w->objectName()));
    return w;
}

// A currency editor is a double spin box; calculator editors (vclKind "TcxCalcEdit" or
// "TcxDBCalcEdit") keep their values under these keys.
QDoubleSpinBox* currencyEditor(QObject* o)
{
    auto* e = qobject_cast<QDoubleSpinBox*>(o);
    if (!e)
        return nullptr;
    const QString kind = e->property("vclKind").toString();
    return kind.contains(u"CalcEdit"_s) ? nullptr : e;
}

void setBase(QObject* Sender, const QColor& colour)
{
    auto* w = qobject_cast<QWidget*>(Sender);
    if (!w)
        return;
    QPalette p = w->palette();
    p.setColor(QPalette::Base, colour);
    w->setPalette(p);
}

// The system window colour of the picker's kind of widget.
QColor windowColour(QObject* Sender)
{
    auto* w = qobject_cast<QWidget*>(Sender);
    return QApplication::palette(w).color(QPalette::Base);
}

bool isEditor(const QWidget* w)
{
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
           qobject_cast<const QTextEdit*>(w) || qobject_cast<const QCheckBox*>(w);
}

} // namespace

void Tpatern::Taborders(QWidget* Parent)
{
    if (!Parent)
        return;
    const QList<QWidget*> chain = tab_order::fix(Parent);
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

int Tpatern::win_control_y(QObject* acmpt)
{
    QWidget* w = placedControl(acmpt);
    return w->screen()->geometry().height() - w->mapToParent(QPoint(0, 0)).y();
}

int Tpatern::win_control_x(QObject* acmpt)
{
    QWidget* w = placedControl(acmpt);
    return w->screen()->geometry().width() - w->mapToParent(QPoint(0, 0)).x();
}

void Tpatern::curKeyDown(QObject* Sender, int& key, Qt::KeyboardModifiers shift)
{
    QDoubleSpinBox* edit = currencyEditor(Sender);
    if (!edit)
        return;
    const double value = edit->value();
    if (!(value > 0))
        return;
    // Only the keypad's keys: the main keyboard's "*" and "/" are typed as they are.
    if (!shift.testFlag(Qt::KeypadModifier))
        return;
    if (key == Qt::Key_Asterisk && value < 1e12)
        edit->setValue(value * 1000);
    // Rounded half to even, a value of 999.5 or more is at least a thousand.
    if (key == Qt::Key_Slash && std::nearbyint(value) >= 1000.0)
        edit->setValue(value / 1000);
}

void Tpatern::sh_p_enter(QObject* Sender)
{
    setBase(Sender, selectionColour());
}

void Tpatern::sh_p_exit(QObject* Sender)
{
    setBase(Sender, windowColour(Sender));
}

void Tpatern::sh_db_p_enter(QObject* Sender)
{
    sh_p_enter(Sender);
}

void Tpatern::sh_db_p_exit(QObject* Sender)
{
    sh_p_exit(Sender);
}

QString Tpatern::cureditformat()
{
    return u"0,"_s;
}

QWidget* Tpatern::GetEditor()
{
    QWidget* w = QApplication::focusWidget();
    if (!w)
        return nullptr;
    // The inner line edit of a spin box or combo box stands for the editor around it.
    QWidget* owner = w->parentWidget();
    if (owner && (qobject_cast<QAbstractSpinBox*>(owner) || qobject_cast<QComboBox*>(owner)))
        return owner;
    return isEditor(w) ? w : nullptr;
}
