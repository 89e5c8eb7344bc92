/*
 * Builds one tool button per entry of kButtons, in enum order, and lays out only the ones
 * setButtons names, followed by the info label and a stretch. setDataset or setGrid chooses what
 * is followed. follow() reconnects the dataset's signals, and setGrid also watches the grid's
 * proxy, its filter and the application's focus. Each such change runs updateState, which enables
 * the buttons and rewrites the info text. A click first settles any open cell editor, then run()
 * calls the dataset, or over a grid moves by shown position, and the state is computed again.
 */
#include "foundation/db_navigator.h"

#include "foundation/data_grid.h"
#include "foundation/grid_cell_view.h"
#include "foundation/dataset.h"
#include "foundation/dataset_model.h"
#include "foundation/grid_filter_proxy.h"
#include "foundation/guard.h"
#include "foundation/upatern.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QTransform>

using namespace Qt::StringLiterals;

namespace {

using Button = DbNavigator::Button;

// Asked through patern->checkermsg before the Delete button removes the current row.
const QString kDeleteAsk = u"آیا رکورد جاری حذف شود؟"_s;

// One row of the button table: the button's object name, caption, tooltip and standard icon.
struct ButtonText {
    Button button;
    const char16_t* name;
    const char16_t* caption;
    const char16_t* hint;
    QStyle::StandardPixmap icon;
    bool mirrored; // points along the rows: turned round in a right-to-left window
};

// Rows are in the order of the Button enum, since textOf and button() index by int(b); a new
// button goes into both at the same place.
const ButtonText kButtons[] = {
    {Button::First, u"nb_first", u"اولین", u"رفتن به اولین رکورد", QStyle::SP_MediaSkipBackward, true},
    {Button::Prior, u"nb_prior", u"قبلی", u"رفتن به رکورد قبلی", QStyle::SP_ArrowLeft, true},
    {Button::Next, u"nb_next", u"بعدی", u"رفتن به رکورد بعدی", QStyle::SP_ArrowRight, true},
    {Button::Last, u"nb_last", u"آخرین", u"رفتن به آخرین رکورد", QStyle::SP_MediaSkipForward, true},
    {Button::Insert, u"nb_insert", u"جدید", u"درج رکورد جدید", QStyle::SP_FileIcon, false},
    {Button::Delete, u"nb_delete", u"حذف", u"حذف رکورد جاری", QStyle::SP_TrashIcon, false},
    {Button::Edit, u"nb_edit", u"ویرایش", u"ویرایش رکورد جاری", QStyle::SP_FileDialogDetailedView, false},
    {Button::Post, u"nb_post", u"ذخیره", u"ذخیره تغییرات", QStyle::SP_DialogSaveButton, false},
    {Button::Cancel, u"nb_cancel", u"انصراف", u"لغو تغییرات ذخیره نشده", QStyle::SP_DialogCancelButton, false},
    {Button::Refresh, u"nb_refresh", u"بازخوانی", u"بازخوانی اطلاعات از بانک اطلاعاتی", QStyle::SP_BrowserReload, false},
    {Button::Filter, u"nb_filter", u"فیلتر", u"فیلتر سطرهای جدول", QStyle::SP_FileDialogContentsView, false},
};

const ButtonText& textOf(Button b)
{
    return kButtons[int(b)];
}

// Takes the style's standard icon as it is, unless the button is mirrored and the widget is
// right-to-left; then it builds a new icon from horizontally flipped pixmaps at 16, 24 and 32
// pixels.
QIcon iconFor(const QWidget* w, const ButtonText& t)
{
    QIcon icon = w->style()->standardIcon(t.icon, nullptr, w);
    if (!t.mirrored || !w->isRightToLeft())
        return icon;
    QIcon turned;
    for (int size : {16, 24, 32})
        turned.addPixmap(icon.pixmap(size).transformed(QTransform().scale(-1, 1)));
    return turned;
}

} // namespace

DbNavigator::DbNavigator(QWidget* parent) : QWidget(parent)
{
    layout_ = new QHBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(1);
    // Every button is created once, in enum order, so all_[int(b)] is the button for b; setButtons
    // only shows, hides and re-lays them.
    for (const ButtonText& t : kButtons) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromUtf16(t.name));
        b->setText(QString::fromUtf16(t.caption));
        b->setToolTip(QString::fromUtf16(t.hint));
        b->setIcon(iconFor(this, t));
        b->setAutoRaise(true);
        // The buttons never take focus, so an open cell editor keeps it during a click and click()
        // can still find it through openCellEditor().
        b->setFocusPolicy(Qt::NoFocus);
        const Button which = t.button;
        connect(b, &QToolButton::clicked, this, [this, which] { click(which); });
        all_ << b;
    }
    info_ = new QLabel(this);
    info_->setObjectName(u"nb_info"_s);
    info_->hide();
    // The default set leaves out Filter.
    setButtons({Button::First, Button::Prior, Button::Next, Button::Last, Button::Insert, Button::Delete,
                Button::Edit, Button::Post, Button::Cancel, Button::Refresh});
}

DbNavigator::~DbNavigator() = default;

Dataset* DbNavigator::dataset() const
{
    return ds_;
}

QString DbNavigator::caption(Button b)
{
    return QString::fromUtf16(textOf(b).caption);
}

QString DbNavigator::hint(Button b)
{
    return QString::fromUtf16(textOf(b).hint);
}

QToolButton* DbNavigator::button(Button b) const
{
    // QList::value gives nullptr for an index past the end of all_.
    return all_.value(int(b));
}

void DbNavigator::setButtons(const QList<Button>& buttons)
{
    shown_ = buttons;
    // Empties the layout, including the info label and the stretch added last time, so both can be
    // added again after the chosen buttons.
    while (QLayoutItem* item = layout_->takeAt(0))
        delete item; // the layout's item, not the button
    for (QToolButton* b : std::as_const(all_))
        b->hide();
    // Buttons follow the order of the list; any button not named stays hidden.
    for (Button b : buttons) {
        layout_->addWidget(button(b));
        button(b)->show();
    }
    layout_->addWidget(info_);
    layout_->addStretch();
    updateState();
}

void DbNavigator::setButtonStyle(Qt::ToolButtonStyle style)
{
    for (QToolButton* b : std::as_const(all_))
        b->setToolButtonStyle(style);
}

void DbNavigator::setInfoPattern(const QString& pattern)
{
    infoPattern_ = pattern;
    info_->setVisible(!pattern.isEmpty());
    updateState();
}

QString DbNavigator::infoText() const
{
    return info_->text();
}

void DbNavigator::setDataset(Dataset* ds)
{
    // Choosing a dataset directly drops any grid: its connections go, and the navigator moves
    // through the dataset's own order.
    for (const auto& c : std::as_const(gridConnections_))
        disconnect(c);
    gridConnections_.clear();
    grid_ = nullptr;
    follow(ds);
}

void DbNavigator::setGrid(GridTableView* grid)
{
    // Clears the previous grid's and dataset's connections before the new grid's are made.
    setDataset(nullptr);
    grid_ = grid;
    if (!grid) {
        updateState();
        return;
    }
    GridFilterProxy* proxy = grid->proxy();
    auto update = [this] { updateState(); };
    gridConnections_ << connect(proxy, &QAbstractItemModel::rowsInserted, this, update)
                     << connect(proxy, &QAbstractItemModel::rowsRemoved, this, update)
                     << connect(proxy, &QAbstractItemModel::modelReset, this, update)
                     << connect(proxy, &QAbstractItemModel::layoutChanged, this, update)
                     << connect(grid, &GridTableView::filterChanged, this, update)
                     // A cell editor opening or closing: typing in a cell is editing the row.
                     << connect(qApp, &QApplication::focusChanged, this, update)
                     // The grid takes another dataset (the list gets its dataset at login).
                     << connect(proxy, &QAbstractProxyModel::sourceModelChanged, this,
                                [this] { follow(grid_ ? grid_->dataset() : nullptr); });
    follow(grid->dataset());
}

void DbNavigator::follow(Dataset* ds)
{
    // Old dataset signals are dropped first, so a dataset followed before no longer updates the
    // buttons.
    for (const auto& c : std::as_const(dsConnections_))
        disconnect(c);
    dsConnections_.clear();
    ds_ = ds;
    if (ds) {
        auto update = [this] { updateState(); };
        dsConnections_ << connect(ds, &Dataset::reset, this, update)
                       << connect(ds, &Dataset::currentChanged, this, update)
                       << connect(ds, &Dataset::stateChanged, this, update)
                       << connect(ds, &Dataset::rowInserted, this, update)
                       << connect(ds, &Dataset::rowRemoved, this, update);
    }
    updateState();
}

int DbNavigator::count() const
{
    if (!ds_ || !ds_->active())
        return 0;
    // Over a grid only the rows the grid shows are counted, so a filter lowers the count.
    return grid_ ? grid_->shownRowCount() : ds_->recordCount();
}

int DbNavigator::position() const
{
    // -1 when there is no open dataset or no current row.
    if (!ds_ || !ds_->active() || ds_->recNo() < 0)
        return -1;
    if (!grid_)
        return ds_->recNo();
    const int src = ds_->recNo();
    DatasetModel* model = grid_->model();
    // With columns, the proxy maps the source row straight to its shown row; a current row that
    // the filter hides maps to an invalid index and gives -1.
    if (model && model->columnCount() > 0) {
        const QModelIndex shown = grid_->proxy()->mapFromSource(model->index(src, 0));
        return shown.isValid() ? shown.row() : -1;
    }
    // Without columns nothing can be mapped, so the shown rows are scanned for the one whose
    // source row is current.
    for (int r = 0; r < grid_->shownRowCount(); ++r)
        if (grid_->sourceRowOf(r) == src)
            return r;
    return -1;
}

void DbNavigator::moveToPosition(int pos)
{
    // Only called over a grid, since grid_ is used without a check. An out-of-range position is
    // clamped: Prior on shown row 0 asks for -1 and lands on 0, and Next on the last of 5 rows
    // asks for 5 and lands on 4.
    const int n = count();
    if (n == 0)
        return;
    const int src = grid_->sourceRowOf(qBound(0, pos, n - 1));
    if (src >= 0)
        ds_->moveTo(src);
}

QWidget* DbNavigator::openCellEditor() const
{
    QWidget* f = QApplication::focusWidget();
    return grid_ && f && grid_->cells()->viewport()->isAncestorOf(f) ? f : nullptr;
}

void DbNavigator::updateState()
{
    const bool active = ds_ && ds_->active();
    const bool canModify = active && !ds_->readOnly();
    // Typing in an open cell editor counts as editing even before the dataset enters the edit
    // state, so Post and Cancel are enabled for it.
    const bool editing = active && (ds_->editing() || (canModify && openCellEditor()));
    const bool hasRow = active && ds_->recNo() >= 0;
    const int n = count();
    const int pos = position();
    // With pos -1 (current row hidden by the filter) neither test fails, so both directions stay
    // enabled; a single row at position 0 disables all four move buttons.
    const bool back = n > 0 && pos != 0;
    const bool forward = n > 0 && pos != n - 1;
    const std::pair<Button, bool> states[] = {
        {Button::First, back},
        {Button::Prior, back},
        {Button::Next, forward},
        {Button::Last, forward},
        {Button::Insert, canModify},
        {Button::Delete, canModify && hasRow},
        {Button::Edit, canModify && hasRow && !editing},
        {Button::Post, editing},
        {Button::Cancel, editing},
        // A refresh while editing would save the row unasked.
        {Button::Refresh, active && !editing && !ds_->inMemory()},
        {Button::Filter, active && grid_},
    };
    for (const auto& [b, on] : states)
        button(b)->setEnabled(on);
    QString info = infoPattern_;
    info.replace(u"[RecordCount]"_s, QString::number(n));
    // pos + 1 shows the current row counted from 1, and 0 when there is none.
    info.replace(u"[RecordIndex]"_s, QString::number(pos + 1));
    info_->setText(info);
}

void DbNavigator::click(Button b)
{
    // What is typed in a cell of the grid goes into the row first (the buttons take no focus,
    // so the cell's editor is still open); a cancel closes the editor without it.
    if (QWidget* editor = openCellEditor()) {
        // Sending Escape, rather than only moving the focus away, keeps the typed text out of the
        // row.
        if (b == Button::Cancel) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(editor, &escape);
        } else {
            grid_->cells()->setFocus(Qt::OtherFocusReason);
        }
    }
    guard([&] { run(b); });
    updateState();
}

void DbNavigator::run(Button b)
{
    // With no dataset a click does nothing, even for Filter.
    if (!ds_)
        return;
    Dataset& ds = *ds_;
    switch (b) {
    case Button::First:
        // Over a grid the moves go by shown position, so they follow the grid's sort and filter;
        // otherwise the dataset moves in its own order.
        grid_ ? moveToPosition(0) : ds.first();
        break;
    case Button::Prior:
        grid_ ? moveToPosition(position() - 1) : ds.prior();
        break;
    case Button::Next:
        grid_ ? moveToPosition(position() + 1) : ds.next();
        break;
    case Button::Last:
        grid_ ? moveToPosition(count() - 1) : ds.last();
        break;
    case Button::Insert:
        ds.insert();
        break;
    case Button::Delete:
        // Never without asking; without the services there is no one to ask.
        if (!patern)
            return;
        // The row is removed only if checkermsg returns. The QPointer ds_ is read again, rather
        // than ds, because it is null if the dataset was destroyed meanwhile.
        patern->checkermsg(kDeleteAsk);
        if (ds_)
            ds_->remove();
        break;
    case Button::Edit:
        ds.edit();
        break;
    case Button::Post:
        // With patern the save goes through its datasetpost; without it the dataset posts
        // directly.
        if (patern)
            patern->datasetpost(ds);
        else
            ds.post();
        break;
    case Button::Cancel:
        ds.cancel();
        break;
    case Button::Refresh:
        ds.refresh();
        break;
    case Button::Filter:
        if (grid_)
            grid_->focusFilterRow();
        break;
    }
}

void DbNavigator::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The dataset's read-only switch has no signal.
    updateState();
}
