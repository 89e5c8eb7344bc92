/*
 * A combo box whose open list is narrowed, with grid mode off, by keys typed into it. The event
 * filter on the list view appends printable text to filter_ or removes its last letter, and
 * applyListFilter hides each entry that does not contain the filter. The filter is cleared on a
 * mode change and on both opening and closing, so each popup starts whole.
 */
#include "foundation/grid_lookup_box.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QListView>

GridLookupBox::GridLookupBox(QWidget* parent) : QComboBox(parent)
{
    // The list's own key handling comes after ours.
    view()->installEventFilter(this);
}

void GridLookupBox::setGridMode(bool on)
{
    gridMode_ = on;
    filter_.clear();
    applyListFilter();
}

void GridLookupBox::showPopup()
{
    filter_.clear();
    applyListFilter();
    QComboBox::showPopup();
}

void GridLookupBox::hidePopup()
{
    QComboBox::hidePopup();
    filter_.clear();
    applyListFilter();
}

bool GridLookupBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != view() || event->type() != QEvent::KeyPress || gridMode_)
        return QComboBox::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Shortcut combinations pass to the list untouched.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    if (key->key() == Qt::Key_Backspace && !filter_.isEmpty()) {
        filter_.chop(1);
        applyListFilter();
        return true;
    }
    const QString text = key->text();
    // Keys without printable text, such as Enter, Escape and arrows, go on to the list's own
    // handling.
    if (text.isEmpty() || !text.at(0).isPrint())
        return false;
    filter_ += text;
    applyListFilter();
    return true;
}

void GridLookupBox::applyListFilter()
{
    auto* list = qobject_cast<QListView*>(view());
    if (!list)
        return;
    int firstShown = -1;
    for (int r = 0; r < count(); ++r) {
        const bool hidden = !filter_.isEmpty() && !itemText(r).contains(filter_, Qt::CaseInsensitive);
        list->setRowHidden(r, hidden);
        if (!hidden && firstShown < 0)
            firstShown = r;
    }
    // The highlighted entry is one the list still shows, so Enter picks what the user sees.
    const QModelIndex current = list->currentIndex();
    // When no entry matches, firstShown stays -1 and the current entry is left as it is.
    if (firstShown >= 0 && (!current.isValid() || list->isRowHidden(current.row())))
        list->setCurrentIndex(model()->index(firstShown, modelColumn(), rootModelIndex()));
}
