#include "foundation/db_field_link.h"

#include "foundation/core/errors.h"
#include "foundation/field_value.h"
#include "foundation/guard.h"
#include "foundation/patern_texts.h"
#include "foundation/upatern.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHash>
#include <QScopedValueRollback>
#include <QTimer>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

const QString kRefusedValue = u"این مقدار در این فیلد پذیرفته نیست"_s;
const char* const kPostCheckMark = "dbFieldLinkPostCheck";
const QColor kRefusedBase(255, 222, 222);

// The links of each dataset, for the check before a post.
QHash<const Dataset*, QList<DbFieldLink*>>& registry()
{
    static QHash<const Dataset*, QList<DbFieldLink*>> links;
    return links;
}

// Once per dataset: a post first asks its editors whether one holds a refused value, before
// the dataset's own BeforePost handler runs (an editor writes its value before that handler,
// as a form over a dataset does).
void installPostCheck(Dataset* ds)
{
    if (ds->property(kPostCheckMark).toBool())
        return;
    ds->setProperty(kPostCheckMark, true);
    Dataset::Event before = ds->beforePost;
    ds->beforePost = [before](Dataset& d) {
        DbFieldLink::checkPending(d);
        if (before)
            before(d);
    };
}

} // namespace

DbFieldLink::DbFieldLink(QWidget* editor) : QObject(editor), editor_(editor)
{
    editor->installEventFilter(this);
}

DbFieldLink::~DbFieldLink()
{
    // The editor is going: nothing is shown or restored any more.
    unregister();
}

void DbFieldLink::unregister()
{
    for (const auto& c : std::as_const(connections_))
        disconnect(c);
    connections_.clear();
    auto it = registry().find(registered_);
    if (it != registry().end()) {
        it->removeAll(this);
        if (it->isEmpty())
            registry().erase(it);
    }
    registered_ = nullptr;
}

void DbFieldLink::bind(Dataset* ds, const QString& field)
{
    unregister();
    clearRefusal();
    ds_ = field.isEmpty() ? nullptr : ds;
    field_ = ds_ ? field : QString();
    if (ds_) {
        registered_ = ds;
        registry()[registered_].append(this);
        installPostCheck(ds);
        follow();
    }
    emit valueChanged();
    emit readOnlyChanged();
}

void DbFieldLink::follow()
{
    Dataset* ds = ds_;
    connections_ << connect(ds, &Dataset::reset, this, &DbFieldLink::sync)
                 << connect(ds, &Dataset::currentChanged, this, &DbFieldLink::sync)
                 << connect(ds, &Dataset::stateChanged, this, &DbFieldLink::sync)
                 << connect(ds, &Dataset::rowChanged, this, [this](int row) {
                        if (ds_ && row == ds_->recNo())
                            sync();
                    })
                 << connect(ds, &QObject::destroyed, this, [this] {
                        unregister();
                        field_.clear();
                        // Often the window itself is being torn down: show the loss later,
                        // when the editor still exists.
                        QTimer::singleShot(0, this, [this] {
                            clearRefusal();
                            emit valueChanged();
                            emit readOnlyChanged();
                        });
                    });
}

void DbFieldLink::sync()
{
    if (writing_)
        return;
    // A refused value stays while its row is still being edited.
    if (!refusal_.isEmpty()) {
        if (ds_ && ds_->editing() && ds_->recNo() == refusedRow_) {
            emit readOnlyChanged();
            return;
        }
        clearRefusal();
    }
    emit valueChanged();
    emit readOnlyChanged();
}

bool DbFieldLink::hasField() const
{
    return ds_ && ds_->active() && ds_->fieldIndex(field_) >= 0;
}

const FieldDef& DbFieldLink::def() const
{
    return ds_->fieldDef(ds_->fieldIndex(field_));
}

QVariant DbFieldLink::value() const
{
    return hasField() ? ds_->field(field_).value() : QVariant();
}

QString DbFieldLink::text() const
{
    if (!hasField() || ds_->recNo() < 0)
        return {};
    // A secret (a private key) is never shown: only whether one is held.
    if (def().secret)
        return field_value::secretText(value());
    return ds_->field(field_).asString();
}

void DbFieldLink::setControlReadOnly(bool on)
{
    controlReadOnly_ = on;
    emit readOnlyChanged();
}

bool DbFieldLink::writesKeyField() const
{
    return def().kind == FieldKind::Lookup && !def().keyField.isEmpty();
}

bool DbFieldLink::readOnly() const
{
    if (controlReadOnly_ || !hasField() || ds_->readOnly())
        return true;
    // Rows to edit but none current: there is nothing to change.
    if (ds_->recNo() < 0 && !ds_->isEmpty())
        return true;
    const FieldDef& d = def();
    if (d.secret)
        return true;
    if (d.kind == FieldKind::Lookup) {
        const int k = ds_->fieldIndex(d.keyField);
        if (k < 0)
            return true;
        const FieldDef& key = ds_->fieldDef(k);
        return key.readOnly || key.kind != FieldKind::Data;
    }
    return d.readOnly || d.kind != FieldKind::Data;
}

bool DbFieldLink::startEdit()
{
    if (!ds_)
        return false;
    if (ds_->editing() && !readOnly())
        return true;
    bool ok = false;
    {
        // The typed text stays in the editor while the dataset enters the edit state (an
        // insert into an empty dataset shows the new row).
        QScopedValueRollback<bool> writing(writing_, true);
        guard([&] {
            if (ds_ && ds_->active() && ds_->readOnly() && patern)
                patern->checkreadonly(*ds_);
            if (readOnly())
                return;
            ds_->edit();
            ok = ds_->editing();
        });
    }
    if (!ok) {
        emit valueChanged();
        emit readOnlyChanged();
    }
    return ok;
}

bool DbFieldLink::write(const std::function<void(Field)>& set)
{
    if (!startEdit())
        return false;
    QScopedValueRollback<bool> writing(writing_, true);
    try {
        set(ds_->field(writesKeyField() ? def().keyField : field_));
        clearRefusal();
        return true;
    } catch (...) {
        refuse(failureText(std::current_exception()));
    }
    return false;
}

void DbFieldLink::refuse(const QString& message)
{
    if (refusal_.isEmpty() && editor_) {
        palette_ = editor_->palette();
        QPalette marked = palette_;
        marked.setColor(QPalette::Base, kRefusedBase);
        editor_->setPalette(marked);
        editor_->setProperty("refused", true);
    }
    refusal_ = message.trimmed().isEmpty() ? kRefusedValue : message;
    refusedRow_ = ds_ ? ds_->recNo() : -1;
}

void DbFieldLink::clearRefusal()
{
    if (refusal_.isEmpty())
        return;
    refusal_.clear();
    refusedRow_ = -1;
    if (editor_) {
        editor_->setPalette(palette_);
        editor_->setProperty("refused", false);
    }
}

void DbFieldLink::showRefusal()
{
    if (refusal_.isEmpty())
        return;
    if (patern)
        patern->traybaloon(refusal_, patern_texts::kAttention);
}

void DbFieldLink::checkPending(Dataset& ds)
{
    for (DbFieldLink* link : registry().value(&ds)) {
        if (!link->refusal_.isEmpty() && link->refusedRow_ == ds.recNo()) {
            if (link->editor_)
                link->editor_->setFocus(Qt::OtherFocusReason);
            throw RuntimeError(link->refusal_);
        }
    }
}

bool DbFieldLink::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == editor_) {
        if (event->type() == QEvent::FocusIn) {
            // The dataset's read-only switch has no signal: look again when the user comes in.
            emit readOnlyChanged();
        } else if (event->type() == QEvent::FocusOut) {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            // A menu or another window taking the focus leaves the typing unfinished.
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                showRefusal();
        }
    }
    return QObject::eventFilter(watched, event);
}
