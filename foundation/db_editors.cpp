/*
 * Implements data-aware Qt widgets that each own a DbFieldLink parented to the widget. The link's
 * valueChanged signal leads to the widget's showValue, which reads the field's text or value into
 * the widget. A user change goes through link_->write with a lambda that sets the Field; when the
 * write fails, most editors show the stored value again. readOnlyChanged switches the widget's
 * read-only state. Every editor except the check box starts read-only until its link says
 * otherwise. bindEditors walks a widget tree and binds each editor to the field named in its
 * dataField property.
 */
#include "foundation/db_editors.h"

#include "foundation/core/display_format.h"
#include "foundation/core/errors.h"
#include "foundation/field_value.h"

#include <QAction>
#include <QDynamicPropertyChangeEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace {

// Three dots: the ellipsis button's face, drawn so it needs no icon theme.
QIcon ellipsisIcon()
{
    // The dots sit 4.5 pixels apart, with centres at x 3.5, 8 and 12.5, near the bottom of a
    // 16-pixel face.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 60, 60));
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QPointF(3.5 + 4.5 * i, 11.5), 1.5, 1.5);
    return QIcon(pm);
}

bool wholeNumberType(FieldType t)
{
    return t == FieldType::Integer || t == FieldType::LargeInt;
}

} // namespace

void bindEditors(QWidget* root, Dataset* ds)
{
    // findChildren searches recursively. A widget that is not a DbEditor, or has an empty
    // dataField property, is skipped.
    for (QWidget* w : root->findChildren<QWidget*>()) {
        auto* e = dynamic_cast<DbEditor*>(w);
        const QString field = w->property("dataField").toString();
        if (e && !field.isEmpty())
            e->bind(ds, field);
    }
}

// ---------------------------------------------------------------- line edits

DbEdit::DbEdit(QWidget* parent) : QLineEdit(parent)
{
    link_ = new DbFieldLink(this);
    // showValue is virtual, so DbNumberEdit's version runs for number edits.
    connect(link_, &DbFieldLink::valueChanged, this, [this] { showValue(); });
    connect(link_, &DbFieldLink::readOnlyChanged, this, [this] { setReadOnly(link_->readOnly()); });
    // textEdited fires only for user typing, not for setText. Showing a value therefore never
    // writes it back.
    connect(this, &QLineEdit::textEdited, this, &DbEdit::writeText);
    setReadOnly(true);
}

void DbEdit::showValue()
{
    const QString t = link_->text();
    // Skipping an equal text leaves the caret and the undo history alone.
    if (text() != t)
        setText(t);
}

void DbEdit::writeText(const QString& t)
{
    link_->write([&](Field f) { f.setAsString(t); });
}

DbNumberEdit::DbNumberEdit(QWidget* parent) : DbEdit(parent)
{
    setLayoutDirection(Qt::LeftToRight);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void DbNumberEdit::showValue()
{
    const bool whole = link_->hasField() && wholeNumberType(link_->def().type);
    // Thousands separators may stand among the digits: typed, pasted or shown.
    static const QRegularExpression kWhole(u"[-+]?[0-9,]*"_s), kDecimal(u"[-+]?[0-9,]*\\.?[0-9]*"_s);
    auto* v = qobject_cast<const QRegularExpressionValidator*>(validator());
    const QRegularExpression& wanted = whole ? kWhole : kDecimal;
    // The validator is replaced only when the wanted pattern differs. This happens when the field
    // switches between whole and decimal types.
    if (!v || v->regularExpression() != wanted)
        setValidator(new QRegularExpressionValidator(wanted, this));
    const QString format = property("DisplayFormat").toString();
    QString shown = link_->text();
    bool number = false;
    // Formatting applies only when the text parses as a number and a format is set. Otherwise the
    // link's text is shown as it is.
    if (const double d = shown.toDouble(&number); number && !format.isEmpty())
        shown = display_format::formatNumber(format, d);
    if (text() == shown)
        return;
    // Without focus there is no caret to keep, so the text is simply replaced.
    if (!hasFocus()) {
        setText(shown);
        return;
    }
    // The caret stays after the same digit while separators come and go around it.
    const auto digits = [](QStringView t) { return t.size() - t.count(u','); };
    const qsizetype before = digits(QStringView(text()).left(cursorPosition()));
    setText(shown);
    qsizetype at = 0;
    while (at < shown.size() && digits(QStringView(shown).left(at)) < before)
        ++at;
    setCursorPosition(int(at));
}

void DbNumberEdit::writeText(const QString& t)
{
    // Separators are stripped so the field receives a plain number.
    const QString plain = QString(t).remove(u',');
    // The field does not echo its writer: a value it took is shown in the format here. A text
    // it refused (a sign alone) stays as typed.
    if (link_->write([&](Field f) { f.setAsString(plain); }) && !property("DisplayFormat").toString().isEmpty())
        showValue();
}

bool DbNumberEdit::event(QEvent* e)
{
    // A display format given after the value was shown shows it anew.
    if (e->type() == QEvent::DynamicPropertyChange &&
        static_cast<QDynamicPropertyChangeEvent*>(e)->propertyName() == "DisplayFormat")
        showValue();
    return DbEdit::event(e);
}

DbButtonEdit::DbButtonEdit(QWidget* parent) : DbEdit(parent)
{
    // The action sits at the trailing edge, and its triggered signal is forwarded as
    // buttonClicked.
    button_ = addAction(ellipsisIcon(), QLineEdit::TrailingPosition);
    button_->setObjectName(u"button"_s);
    connect(button_, &QAction::triggered, this, &DbButtonEdit::buttonClicked);
}

// ---------------------------------------------------------------- memo

DbMemo::DbMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    link_ = new DbFieldLink(this);
    connect(link_, &DbFieldLink::valueChanged, this, &DbMemo::showValue);
    connect(link_, &DbFieldLink::readOnlyChanged, this, [this] { setReadOnly(link_->readOnly()); });
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        // textChanged also fires for setPlainText. loading_ keeps showValue's own updates from
        // being written back.
        if (loading_)
            return;
        const QString t = toPlainText();
        link_->write([&](Field f) { f.setAsString(t); });
    });
    setReadOnly(true);
}

void DbMemo::showValue()
{
    const QString t = link_->text();
    if (toPlainText() == t)
        return;
    loading_ = true;
    setPlainText(t);
    loading_ = false;
}

// ---------------------------------------------------------------- check box

DbCheckBox::DbCheckBox(QWidget* parent) : QCheckBox(parent)
{
    link_ = new DbFieldLink(this);
    connect(link_, &DbFieldLink::valueChanged, this, &DbCheckBox::showValue);
}

void DbCheckBox::showValue()
{
    bool on = false;
    const QVariant v = link_->value();
    // An invalid or null value shows as off. Any other value is converted as if the field were
    // Boolean.
    if (v.isValid() && !v.isNull()) {
        try {
            on = field_value::convert(FieldDef::data(link_->fieldName(), FieldType::Boolean), v).toBool();
        } catch (const RuntimeError&) {
            on = false; // a text that is no switch shows as off
        }
    }
    setChecked(on);
}

void DbCheckBox::nextCheckState()
{
    // This replaces the built-in toggle. A read-only link ignores the click, and the box changes
    // only when the write succeeds; otherwise the stored value is shown again.
    if (link_->readOnly())
        return;
    const bool wanted = !isChecked();
    if (link_->write([&](Field f) { f.setValue(wanted); }))
        setChecked(wanted);
    else
        showValue();
}

// ---------------------------------------------------------------- lookup combo

DbLookupCombo::DbLookupCombo(QWidget* parent) : GridLookupBox(parent)
{
    link_ = new DbFieldLink(this);
    connect(link_, &DbFieldLink::valueChanged, this, [this] {
        // The list is brought in line with the field's lookup dataset before the current value is
        // looked up in it.
        followList();
        showValue();
    });
    connect(this, &QComboBox::activated, this, [this](int i) {
        const QVariant key = itemData(i);
        // activated comes only from the user. A refused key puts the combo back on the stored
        // value.
        if (!link_->write([&](Field f) { f.setValue(key); }))
            showValue();
    });
}

void DbLookupCombo::followList()
{
    Dataset* wanted = link_->hasField() ? link_->def().lookupDataset : nullptr;
    // When the lookup dataset changes, the old connections are dropped so the previous list stops
    // refilling this combo.
    if (wanted == list_)
        return;
    for (const auto& c : std::as_const(listConnections_))
        disconnect(c);
    listConnections_.clear();
    list_ = wanted;
    if (wanted) {
        auto refill = [this] {
            fillList();
            showValue();
        };
        listConnections_ << connect(wanted, &Dataset::reset, this, refill)
                         << connect(wanted, &Dataset::rowChanged, this, refill)
                         << connect(wanted, &Dataset::rowInserted, this, refill)
                         << connect(wanted, &Dataset::rowRemoved, this, refill);
    }
    // This runs even when there is no lookup dataset, which leaves the combo empty.
    fillList();
}

void DbLookupCombo::fillList()
{
    // Clearing and refilling under the blocker raise no signals from the combo.
    const QSignalBlocker quiet(this);
    clear();
    if (!list_ || !list_->active() || !link_->hasField())
        return;
    const FieldDef& d = link_->def();
    // Each item's text is the result field's text, and its data is the row's key value.
    const int key = list_->fieldIndex(d.lookupKey), result = list_->fieldIndex(d.lookupResult);
    if (key < 0 || result < 0)
        return;
    const FieldDef& resultDef = list_->fieldDef(result);
    for (int r = 0; r < list_->recordCount(); ++r)
        addItem(field_value::toText(resultDef, list_->valueAt(r, result)), list_->valueAt(r, key));
}

void DbLookupCombo::showValue()
{
    int at = -1;
    if (link_->hasField() && link_->dataset()->recNo() >= 0) {
        Dataset* ds = link_->dataset();
        // The key comes from the key field when the definition names one, otherwise from the bound
        // field. It is compared as text with each item's data, and the first match is selected; no
        // match leaves index -1.
        const QVariant key = ds->field(link_->def().keyField.isEmpty() ? link_->fieldName() : link_->def().keyField).value();
        if (key.isValid() && !key.isNull()) {
            const QString wanted = key.toString();
            for (int i = 0; i < count() && at < 0; ++i)
                if (itemData(i).toString() == wanted)
                    at = i;
        }
    }
    const QSignalBlocker quiet(this);
    setCurrentIndex(at);
}

void DbLookupCombo::showPopup()
{
    if (!link_->readOnly())
        GridLookupBox::showPopup();
}

void DbLookupCombo::keyPressEvent(QKeyEvent* event)
{
    // An ignored event propagates to the parent, so a read-only combo cannot change through the
    // keyboard.
    if (link_->readOnly()) {
        event->ignore();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void DbLookupCombo::wheelEvent(QWheelEvent* event)
{
    if (link_->readOnly()) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

// ---------------------------------------------------------------- Solar Hijri date

DbDateEdit::DbDateEdit(QWidget* parent) : ShDateEdit(parent)
{
    link_ = new DbFieldLink(this);
    connect(link_, &DbFieldLink::valueChanged, this, &DbDateEdit::showValue);
    connect(link_, &DbFieldLink::readOnlyChanged, this, [this] { setReadOnly(link_->readOnly()); });
    connect(this, &QLineEdit::textEdited, this, [this] {
        // A date that is not yet valid only starts the edit and writes nothing.
        if (!date().isValid()) {
            // Unfinished: the edit begins (the guard may refuse it), nothing is written yet.
            link_->startEdit();
            return;
        }
        const QString t = dateText();
        // setHeldText gets the text only after the field has taken it.
        if (link_->write([&](Field f) { f.setAsString(t); }))
            setHeldText(t);
    });
    setReadOnly(true);
}

void DbDateEdit::showValue()
{
    setHeldText(link_->text());
}
