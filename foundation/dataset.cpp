#include "foundation/dataset.h"

#include "foundation/connection.h"
#include "foundation/core/errors.h"
#include "foundation/field_value.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------- Field

const FieldDef& Field::def() const
{
    return ds_->fields_[index_];
}

QVariant Field::value() const
{
    if (ds_->inCalc_ && ds_->calcTarget_)
        return ds_->fields_[index_].kind == FieldKind::Lookup ? QVariant() : (*ds_->calcTarget_)[index_];
    if (ds_->cur_ < 0)
        return {};
    return ds_->valueAt(ds_->cur_, index_);
}

bool Field::isNull() const
{
    const QVariant v = value();
    return !v.isValid() || v.isNull();
}

QString Field::asString() const
{
    return field_value::toText(def(), value());
}

int Field::asInteger() const
{
    const QVariant v = value();
    if (!v.isValid() || v.isNull())
        return 0;
    bool ok = false;
    const int n = v.typeId() == QMetaType::QString ? v.toString().trimmed().toInt(&ok) : v.toInt(&ok);
    if (!ok)
        throw RuntimeError(u"'%1' is not a valid integer value"_s.arg(v.toString()));
    return n;
}

qint64 Field::asLargeInt() const
{
    const QVariant v = value();
    if (!v.isValid() || v.isNull())
        return 0;
    bool ok = false;
    const qint64 n = v.typeId() == QMetaType::QString ? v.toString().trimmed().toLongLong(&ok) : v.toLongLong(&ok);
    if (!ok)
        throw RuntimeError(u"'%1' is not a valid integer value"_s.arg(v.toString()));
    return n;
}

double Field::asFloat() const
{
    const QVariant v = value();
    if (!v.isValid() || v.isNull())
        return 0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok)
        throw RuntimeError(u"'%1' is not a valid floating point value"_s.arg(v.toString()));
    return d;
}

bool Field::asBoolean() const
{
    const QVariant v = value();
    if (!v.isValid() || v.isNull())
        return false;
    return field_value::convert(FieldDef::data(def().name, FieldType::Boolean), v).toBool();
}

void Field::setValue(const QVariant& v)
{
    const FieldDef& d = def();
    if (ds_->inCalc_ && ds_->calcTarget_) {
        if (d.kind != FieldKind::Calculated)
            throw RuntimeError(u"Field '%1' cannot be modified"_s.arg(d.displayName()));
        (*ds_->calcTarget_)[index_] = field_value::convert(d, v);
        return;
    }
    if (!ds_->editing())
        throw RuntimeError(u"Dataset not in edit or insert mode"_s);
    if (d.readOnly || d.kind != FieldKind::Data)
        throw RuntimeError(u"Field '%1' cannot be modified"_s.arg(d.displayName()));
    ds_->setStoredValue(index_, field_value::convert(d, v));
}

void Field::setAsString(const QString& s)
{
    setValue(QVariant(s));
}

// ---------------------------------------------------------------- Dataset: set-up

namespace {

QString quotedIdentifier(const QString& name)
{
    QString q = name;
    q.replace(u'"', u"\"\""_s);
    return u'"' + q + u'"';
}

bool isPlainTableName(const QString& t)
{
    static const QRegularExpression re(u"^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)?$"_s);
    return re.match(t).hasMatch();
}

QVariant dbValue(const QVariant& v)
{
    return (!v.isValid() || v.isNull()) ? QVariant() : v;
}

} // namespace

Dataset::Dataset(const QString& name, QObject* parent) : QObject(parent)
{
    setObjectName(name);
}

Dataset::~Dataset() = default;

void Dataset::setSql(const QString& sql, const QVariantList& params)
{
    sql_ = sql;
    params_ = params;
}

QString Dataset::updatingTable() const
{
    if (!updatingTable_.isEmpty())
        return updatingTable_;
    static const QRegularExpression re(u"\\bfrom\\s+([A-Za-z_][A-Za-z0-9_]*(?:\\.[A-Za-z_][A-Za-z0-9_]*)?)"_s,
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(sql_);
    return m.hasMatch() ? m.captured(1) : QString();
}

void Dataset::addField(const FieldDef& def)
{
    if (active())
        throw RuntimeError(u"Cannot add field '%1' to an open dataset"_s.arg(def.name));
    fields_.resize(persistentCount_);
    fields_.append(def);
    persistentCount_ = int(fields_.size());
}

void Dataset::addFields(std::initializer_list<FieldDef> defs)
{
    for (const auto& d : defs)
        addField(d);
}

int Dataset::fieldIndex(const QString& name) const
{
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

Field Dataset::field(const QString& name)
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw RuntimeError(u"%1: Field '%2' not found"_s.arg(objectName(), name));
    return Field(this, i);
}

// ---------------------------------------------------------------- Dataset: helpers

void Dataset::fire(const Event& e)
{
    if (e)
        e(*this);
}

void Dataset::requireActive() const
{
    if (!active())
        throw RuntimeError(u"%1: Cannot perform this operation on a closed dataset"_s.arg(objectName()));
}

void Dataset::notifyReset()
{
    invalidateLookupCache();
    if (controlsDisabled()) {
        resetPending_ = true;
        return;
    }
    emit reset();
    emit currentChanged(cur_);
}

bool Dataset::handleError(const ErrorHook& hook, const QString& msg)
{
    if (!hook)
        return false;
    switch (hook(*this, msg)) {
    case ErrorAction::Retry:
        return true;
    case ErrorAction::Abort:
        throw SilentAbort();
    case ErrorAction::Fail:
        break;
    }
    return false;
}

QVariant Dataset::storedValue(int i) const
{
    if (editing())
        return buf_[i];
    return cur_ >= 0 ? rows_[cur_][i] : QVariant();
}

void Dataset::setStoredValue(int i, const QVariant& v)
{
    buf_[i] = v;
    changed_[i] = true;
    modified_ = true;
    invalidateLookupCache();
    if (controlsDisabled())
        resetPending_ = true;
    else
        emit rowChanged(cur_);
}

QVariant Dataset::valueAt(int row, int f) const
{
    if (row < 0 || row >= rows_.size() || f < 0 || f >= fields_.size())
        return {};
    const FieldDef& d = fields_[f];
    if (d.kind == FieldKind::Lookup) {
        if (!d.lookupDataset || !d.lookupDataset->active())
            return {};
        const QVariant key = valueAt(row, fieldIndex(d.keyField));
        if (!key.isValid() || key.isNull())
            return {};
        return d.lookupDataset->lookupValue(d.lookupKey, key, d.lookupResult);
    }
    if (editing() && row == cur_)
        return buf_[f];
    return rows_[row][f];
}

QVariant Dataset::keyAt(int row) const
{
    return valueAt(row, fieldIndex(keyField_));
}

int Dataset::rowOfKey(const QVariant& key) const
{
    const int k = fieldIndex(keyField_);
    if (k < 0 || !key.isValid() || key.isNull())
        return -1;
    const QString wanted = key.toString();
    for (int r = 0; r < rows_.size(); ++r)
        if (rows_[r][k].toString() == wanted)
            return r;
    return -1;
}

QVariant Dataset::lookupValue(const QString& key, const QVariant& keyValue, const QString& result) const
{
    const int k = fieldIndex(key), res = fieldIndex(result);
    if (k < 0 || res < 0)
        return {};
    auto it = lookupCache_.find(fields_[k].name);
    if (it == lookupCache_.end()) {
        QHash<QString, int> index;
        for (int r = int(rows_.size()) - 1; r >= 0; --r)
            index.insert(rows_[r][k].toString(), r);
        it = lookupCache_.insert(fields_[k].name, index);
    }
    const int row = it->value(keyValue.toString(), -1);
    return row < 0 ? QVariant() : valueAt(row, res);
}

QVector<int> Dataset::mapColumns(const QSqlRecord& rec)
{
    fields_.resize(persistentCount_);
    QVector<int> map(persistentCount_, -1);
    columnNames_ = QVector<QString>(persistentCount_);
    QVector<bool> used(rec.count(), false);
    for (int i = 0; i < persistentCount_; ++i) {
        if (fields_[i].kind != FieldKind::Data)
            continue;
        int c = -1;
        for (int j = 0; j < rec.count() && c < 0; ++j)
            if (rec.fieldName(j).compare(fields_[i].name, Qt::CaseInsensitive) == 0)
                c = j;
        if (c < 0)
            throw RuntimeError(u"%1: Field '%2' not found"_s.arg(objectName(), fields_[i].name));
        map[i] = c;
        used[c] = true;
        columnNames_[i] = rec.fieldName(c);
    }
    // Columns that no definition names still read and write; a dataset without definitions
    // shows them all.
    for (int j = 0; j < rec.count(); ++j) {
        if (used[j])
            continue;
        FieldDef d = FieldDef::data(rec.fieldName(j), field_value::typeOf(rec.field(j).metaType()));
        d.visible = persistentCount_ == 0;
        d.autoInc = rec.field(j).isAutoValue();
        fields_.append(d);
        map.append(j);
        columnNames_.append(rec.fieldName(j));
    }
    return map;
}

void Dataset::calcRow(Row& row)
{
    if (!onCalcFields)
        return;
    inCalc_ = true;
    calcTarget_ = &row;
    try {
        onCalcFields(*this);
    } catch (...) {
        inCalc_ = false;
        calcTarget_ = nullptr;
        throw;
    }
    inCalc_ = false;
    calcTarget_ = nullptr;
}

void Dataset::readRows(QSqlQuery& q, QVector<Row>& into, QVector<int>& map)
{
    const int n = int(fields_.size());
    while (q.next()) {
        Row r(n);
        for (int i = 0; i < n; ++i)
            if (map[i] >= 0)
                r[i] = dbValue(q.value(map[i]));
        calcRow(r);
        into.append(std::move(r));
    }
}

// Runs a query of this dataset's connection; throws with the server's message.
static QSqlQuery runQuery(Connection* con, const QString& sql, const QVariantList& params, const QString& who)
{
    if (!con)
        throw RuntimeError(u"%1: no connection"_s.arg(who));
    con->ensureOpen();
    QSqlQuery q(con->db());
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    bool ok;
    if (params.isEmpty()) {
        ok = q.exec(sql);
    } else {
        ok = q.prepare(sql);
        for (const auto& p : params)
            q.addBindValue(p);
        ok = ok && q.exec();
    }
    if (!ok) {
        const QString msg = serverMessage(q.lastError());
        con->dropIfBroken();
        throw RuntimeError(msg);
    }
    return q;
}

// ---------------------------------------------------------------- Dataset: open and close

void Dataset::open()
{
    if (active())
        return;
    fire(beforeOpen);
    QVector<Row> rows;
    if (inMemory_) {
        fields_.resize(persistentCount_);
        columnNames_ = QVector<QString>(persistentCount_);
    } else {
        QSqlQuery q = runQuery(con_, sql_, params_, objectName());
        QVector<int> map = mapColumns(q.record());
        // Lookup fields read their source datasets, which open with this one.
        for (const auto& d : std::as_const(fields_))
            if (d.kind == FieldKind::Lookup && d.lookupDataset && d.lookupDataset != this)
                d.lookupDataset->open();
        readRows(q, rows, map);
    }
    rows_ = std::move(rows);
    cur_ = rows_.isEmpty() ? -1 : 0;
    bof_ = true;
    eof_ = rows_.isEmpty();
    state_ = State::Browse;
    modified_ = false;
    notifyReset();
    emit stateChanged();
    fire(afterOpen);
    fire(afterScroll);
}

void Dataset::close()
{
    if (!active())
        return;
    fire(beforeClose);
    rows_.clear();
    buf_.clear();
    cur_ = -1;
    bof_ = eof_ = true;
    state_ = State::Inactive;
    modified_ = false;
    fields_.resize(persistentCount_);
    notifyReset();
    emit stateChanged();
    fire(afterClose);
}

void Dataset::refresh()
{
    requireActive();
    checkBrowseMode();
    fire(beforeRefresh);
    if (!inMemory_) {
        const QVariant key = cur_ >= 0 ? keyAt(cur_) : QVariant();
        QSqlQuery q = runQuery(con_, sql_, params_, objectName());
        QVector<int> map = mapColumns(q.record());
        QVector<Row> rows;
        readRows(q, rows, map);
        rows_ = std::move(rows);
        const int at = rowOfKey(key);
        cur_ = rows_.isEmpty() ? -1 : (at >= 0 ? at : qBound(0, cur_, int(rows_.size()) - 1));
        bof_ = cur_ <= 0;
        eof_ = rows_.isEmpty();
        notifyReset();
    }
    fire(afterRefresh);
}

// ---------------------------------------------------------------- Dataset: navigation

void Dataset::scrollTo(int row)
{
    checkBrowseMode();
    fire(beforeScroll);
    const int before = cur_;
    if (!rows_.isEmpty())
        cur_ = qBound(0, row, int(rows_.size()) - 1);
    if (cur_ != before && !controlsDisabled())
        emit currentChanged(cur_);
    else if (cur_ != before)
        resetPending_ = true;
    fire(afterScroll);
}

void Dataset::first()
{
    requireActive();
    scrollTo(0);
    bof_ = true;
    eof_ = rows_.isEmpty();
}

void Dataset::last()
{
    requireActive();
    scrollTo(int(rows_.size()) - 1);
    eof_ = true;
    bof_ = rows_.isEmpty();
}

void Dataset::next()
{
    requireActive();
    const bool atEnd = cur_ >= int(rows_.size()) - 1;
    scrollTo(atEnd ? cur_ : cur_ + 1);
    eof_ = atEnd;
    bof_ = rows_.isEmpty();
    if (!atEnd)
        bof_ = false;
}

void Dataset::prior()
{
    requireActive();
    const bool atStart = cur_ <= 0;
    scrollTo(atStart ? cur_ : cur_ - 1);
    bof_ = atStart;
    eof_ = rows_.isEmpty();
}

void Dataset::moveTo(int row)
{
    requireActive();
    if (row == cur_ || row < 0 || row >= rows_.size())
        return;
    scrollTo(row);
    bof_ = eof_ = false;
}

bool Dataset::locate(const QString& fieldName, const QVariant& value)
{
    requireActive();
    checkBrowseMode();
    const int f = fieldIndex(fieldName);
    if (f < 0)
        throw RuntimeError(u"%1: Field '%2' not found"_s.arg(objectName(), fieldName));
    const QString wanted = value.toString();
    for (int r = 0; r < rows_.size(); ++r) {
        if (valueAt(r, f).toString() == wanted) {
            if (r != cur_)
                scrollTo(r);
            bof_ = eof_ = false;
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- Dataset: editing

void Dataset::checkBrowseMode()
{
    requireActive();
    if (!editing())
        return;
    if (modified_)
        post();
    else
        cancel();
}

void Dataset::edit()
{
    requireActive();
    if (editing())
        return;
    if (rows_.isEmpty()) {
        insert();
        return;
    }
    if (cur_ < 0)
        throw RuntimeError(u"%1: no current row"_s.arg(objectName()));
    while (readOnly_) {
        const QString msg = u"%1: Cannot modify a read-only dataset"_s.arg(objectName());
        if (!handleError(onEditError, msg))
            throw RuntimeError(msg);
    }
    fire(beforeEdit);
    buf_ = rows_[cur_];
    changed_ = QVector<bool>(fields_.size(), false);
    modified_ = false;
    state_ = State::Edit;
    emit stateChanged();
    fire(afterEdit);
}

void Dataset::startInsert(int at)
{
    requireActive();
    checkBrowseMode();
    if (readOnly_)
        throw RuntimeError(u"%1: Cannot modify a read-only dataset"_s.arg(objectName()));
    fire(beforeInsert);
    fire(beforeScroll);
    at = qBound(0, at, int(rows_.size()));
    rows_.insert(at, Row(fields_.size()));
    cur_ = at;
    buf_ = Row(fields_.size());
    changed_ = QVector<bool>(fields_.size(), false);
    state_ = State::Insert;
    bof_ = eof_ = false;
    invalidateLookupCache();
    if (controlsDisabled()) {
        resetPending_ = true;
    } else {
        emit rowInserted(at);
        emit currentChanged(at);
    }
    emit stateChanged();
    try {
        fire(onNewRecord);
    } catch (...) {
        cancel();
        throw;
    }
    // The defaults of a new row do not count as the user's changes.
    modified_ = false;
    fire(afterInsert);
    fire(afterScroll);
}

void Dataset::insert()
{
    startInsert(cur_ < 0 ? 0 : cur_);
}

void Dataset::append()
{
    startInsert(int(rows_.size()));
}

void Dataset::runWrite(const QString& sql, const QVariantList& values, Row* returned)
{
    QSqlQuery q = runQuery(con_, sql, values, objectName());
    if (!returned || !q.next())
        return;
    const QSqlRecord rec = q.record();
    for (int j = 0; j < rec.count(); ++j) {
        const int f = fieldIndex(rec.fieldName(j));
        if (f >= 0 && fields_[f].kind == FieldKind::Data)
            (*returned)[f] = dbValue(q.value(j));
    }
}

void Dataset::post()
{
    requireActive();
    if (!editing())
        return;
    fire(beforePost);
    for (int i = 0; i < fields_.size(); ++i) {
        const FieldDef& d = fields_[i];
        if (d.required && !d.readOnly && d.kind == FieldKind::Data && dbValue(buf_[i]).isNull())
            throw RuntimeError(u"Field '%1' must have a value"_s.arg(d.displayName()));
    }
    Row saved = buf_;
    if (!inMemory_) {
        const QString table = updatingTable();
        if (!isPlainTableName(table))
            throw RuntimeError(u"%1: no table to save the row into"_s.arg(objectName()));
        QStringList cols;
        QVariantList values;
        for (int i = 0; i < fields_.size(); ++i) {
            if (changed_[i] && fields_[i].kind == FieldKind::Data && !columnNames_.value(i).isEmpty()) {
                cols << quotedIdentifier(columnNames_[i]);
                values << dbValue(buf_[i]);
            }
        }
        QString sql;
        if (state_ == State::Insert) {
            if (cols.isEmpty()) {
                sql = u"insert into %1 default values returning *"_s.arg(table);
            } else {
                QStringList marks;
                for (qsizetype i = 0; i < cols.size(); ++i)
                    marks << u"?"_s;
                sql = u"insert into %1 (%2) values (%3) returning *"_s.arg(table, cols.join(u','), marks.join(u','));
            }
        } else if (!cols.isEmpty()) {
            const int k = fieldIndex(keyField_);
            if (k < 0)
                throw RuntimeError(u"%1: Field '%2' not found"_s.arg(objectName(), keyField_));
            QStringList sets;
            for (const auto& c : cols)
                sets << c + u" = ?"_s;
            sql = u"update %1 set %2 where %3 = ? returning *"_s.arg(table, sets.join(u", "_s),
                                                                    quotedIdentifier(columnNames_[k]));
            values << dbValue(rows_[cur_][k]);
        }
        if (!sql.isEmpty()) {
            for (;;) {
                try {
                    runWrite(sql, values, &saved);
                    break;
                } catch (const RuntimeError& e) {
                    if (!handleError(onPostError, e.message()))
                        throw;
                }
            }
        }
    }
    calcRow(saved);
    rows_[cur_] = std::move(saved);
    buf_.clear();
    state_ = State::Browse;
    modified_ = false;
    invalidateLookupCache();
    if (controlsDisabled())
        resetPending_ = true;
    else
        emit rowChanged(cur_);
    emit stateChanged();
    fire(afterPost);
}

void Dataset::cancel()
{
    if (!editing())
        return;
    fire(beforeCancel);
    const bool wasInsert = state_ == State::Insert;
    state_ = State::Browse;
    buf_.clear();
    modified_ = false;
    invalidateLookupCache();
    if (wasInsert) {
        const int row = cur_;
        rows_.removeAt(row);
        cur_ = rows_.isEmpty() ? -1 : qMin(row, int(rows_.size()) - 1);
        eof_ = rows_.isEmpty();
        if (controlsDisabled()) {
            resetPending_ = true;
        } else {
            emit rowRemoved(row);
            emit currentChanged(cur_);
        }
    } else if (controlsDisabled()) {
        resetPending_ = true;
    } else {
        emit rowChanged(cur_);
    }
    emit stateChanged();
    fire(afterCancel);
}

void Dataset::remove()
{
    requireActive();
    if (state_ == State::Insert) {
        cancel();
        return;
    }
    if (rows_.isEmpty() || cur_ < 0)
        throw RuntimeError(u"%1: Cannot perform this operation on an empty dataset"_s.arg(objectName()));
    if (readOnly_)
        throw RuntimeError(u"%1: Cannot modify a read-only dataset"_s.arg(objectName()));
    fire(beforeDelete);
    fire(beforeScroll);
    if (!inMemory_) {
        const int k = fieldIndex(keyField_);
        const QString table = updatingTable();
        if (k < 0 || !isPlainTableName(table))
            throw RuntimeError(u"%1: no key to delete the row by"_s.arg(objectName()));
        const QString sql = u"delete from %1 where %2 = ?"_s.arg(table, quotedIdentifier(columnNames_[k]));
        for (;;) {
            try {
                runWrite(sql, {dbValue(rows_[cur_][k])}, nullptr);
                break;
            } catch (const RuntimeError& e) {
                if (!handleError(onDeleteError, e.message()))
                    throw;
            }
        }
    }
    const int row = cur_;
    state_ = State::Browse;
    buf_.clear();
    modified_ = false;
    rows_.removeAt(row);
    cur_ = rows_.isEmpty() ? -1 : qMin(row, int(rows_.size()) - 1);
    eof_ = rows_.isEmpty();
    bof_ = cur_ <= 0;
    invalidateLookupCache();
    if (controlsDisabled()) {
        resetPending_ = true;
    } else {
        emit rowRemoved(row);
        emit currentChanged(cur_);
    }
    emit stateChanged();
    fire(afterDelete);
    fire(afterScroll);
}

void Dataset::refreshRecord()
{
    requireActive();
    if (cur_ < 0 || inMemory_)
        return;
    const int k = fieldIndex(keyField_);
    if (k < 0)
        throw RuntimeError(u"%1: Field '%2' not found"_s.arg(objectName(), keyField_));
    const QVariant key = dbValue(rows_[cur_][k]);
    Row fresh = rows_[cur_];
    QVariantList values = params_;
    values << key;
    const QString key_col = quotedIdentifier(columnNames_[k]);
    QSqlQuery q = runQuery(con_, u"select * from (%1) as refreshed where %2 = ?"_s.arg(sql_, key_col), values,
                           objectName());
    if (!q.next()) {
        const QString table = updatingTable();
        if (!isPlainTableName(table))
            throw RuntimeError(u"%1: Refresh failed. Found 0 records"_s.arg(objectName()));
        q = runQuery(con_, u"select * from %1 where %2 = ?"_s.arg(table, key_col), {key}, objectName());
        if (!q.next())
            throw RuntimeError(u"%1: Refresh failed. Found 0 records"_s.arg(objectName()));
    }
    const QSqlRecord rec = q.record();
    for (int j = 0; j < rec.count(); ++j) {
        const int f = fieldIndex(rec.fieldName(j));
        if (f >= 0 && fields_[f].kind == FieldKind::Data)
            fresh[f] = dbValue(q.value(j));
    }
    calcRow(fresh);
    rows_[cur_] = std::move(fresh);
    invalidateLookupCache();
    if (controlsDisabled())
        resetPending_ = true;
    else
        emit rowChanged(cur_);
}

void Dataset::clearCursor()
{
    requireActive();
    checkBrowseMode();
    if (cur_ < 0)
        return;
    cur_ = -1;
    if (controlsDisabled())
        resetPending_ = true;
    else
        emit currentChanged(cur_);
}

void Dataset::disableControls()
{
    ++disabled_;
}

void Dataset::enableControls()
{
    if (disabled_ > 0 && --disabled_ == 0 && resetPending_) {
        resetPending_ = false;
        emit reset();
        emit currentChanged(cur_);
    }
}
