// Dataset: editing, posting and deleting rows.
#include "foundation/dataset.h"

#include "foundation/connection.h"
#include "foundation/core/errors.h"
#include "foundation/dataset_sql.h"

#include <QSqlQuery>
#include <QSet>
#include <QSqlRecord>

using namespace Qt::StringLiterals;
using namespace dataset_sql;

namespace {
// Another workstation may have deleted the row since it was read.
const QString kSaveFoundNoRow =
    QStringLiteral("این رکورد در پایگاه داده پیدا نشد (شاید از جای دیگری حذف شده است)؛ تغییرات ذخیره نشد");
// The message remove() throws when its DELETE returns no row. kSaveFoundNoRow above plays the same
// part for post() and postFrom().
const QString kDeleteFoundNoRow =
    QStringLiteral("این رکورد در پایگاه داده پیدا نشد (شاید از جای دیگری حذف شده است)؛ حذف انجام نشد");
} // namespace

// Ends any edit in progress. A changed buffer is posted. An unchanged one is cancelled, which also
// drops a freshly inserted row whose fields were never touched, because startInsert resets
// modified_ after onNewRecord.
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

// Does nothing while already editing. On an empty dataset it starts an insert instead, so callers
// can always call edit() before setting fields.
void Dataset::edit()
{
    requireActive();
    if (editing())
        return;
    if (isEmpty()) {
        insert();
        return;
    }
    if (cur_ < 0)
        throw RuntimeError(u"%1: no current row"_s.arg(objectName()));
    // readOnly_ is checked again after each handled error, so a handler can clear it and let the
    // edit go on. The edit stops with a throw once handleError returns false.
    while (readOnly_) {
        const QString msg = u"%1: Cannot modify a read-only dataset"_s.arg(objectName());
        if (!handleError(onEditError, msg))
            throw RuntimeError(msg);
    }
    fire(beforeEdit);
    // The edit works on a copy of the stored row. The stored row stays untouched until endPost
    // writes the buffer back, and cancel() simply drops the copy.
    buf_ = rows_.row(at(cur_));
    changed_ = QVector<bool>(fields_.size(), false);
    modified_ = false;
    state_ = State::Edit;
    emit stateChanged();
    fire(afterEdit);
}

// Posts or cancels any pending edit first. It then opens a blank buffer at the clamped position
// and emits the model's insert-row pair around the shown row.
void Dataset::startInsert(int at)
{
    requireActive();
    checkBrowseMode();
    if (readOnly_)
        throw RuntimeError(u"%1: Cannot modify a read-only dataset"_s.arg(objectName()));
    fire(beforeInsert);
    fire(beforeScroll);
    // Clamped into [0, recordCount()]. For example, with 5 rows an index of 9 becomes 5 (an
    // append) and -3 becomes 0.
    at = qBound(0, at, recordCount());
    // The key index is dropped only when existing rows shift. An append leaves every existing row
    // at its position.
    if (at < recordCount())
        invalidateKeyIndex(); // the rows below move down
    // The announce comes before the row is shown and rowInserted after, matching the model's
    // beginInsertRows/endInsertRows pairing.
    announceInsert(at);
    insertShownRow(at);
    cur_ = at;
    buf_ = Row(fields_.size());
    changed_ = QVector<bool>(fields_.size(), false);
    state_ = State::Insert;
    bof_ = eof_ = false;
    invalidateLookupCache();
    if (!viewsQuiet()) {
        emit rowInserted(at);
        emit currentChanged(at);
    }
    emit stateChanged();
    // If an onNewRecord handler throws, the blank row is removed again before the error is passed
    // on, so no half-built row remains.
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
    // Inserts before the current row, or at the top when there is none.
    startInsert(cur_ < 0 ? 0 : cur_);
}

void Dataset::append()
{
    startInsert(recordCount());
}

// Every statement passed here ends in RETURNING. An empty result therefore means no row matched.
// That yields false, which callers turn into their own "row not found" error.
bool Dataset::runWrite(const QString& sql, const QVariantList& values, Row* returned)
{
    QSqlQuery q = runQuery(con_, sql, values, objectName());
    if (!q.next())
        return false;
    if (returned)
        takeReturned(q, *returned);
    return true;
}

// Matches returned columns to fields by name. Only Data fields take the returned value, so fields
// of other kinds keep what the buffer held.
void Dataset::takeReturned(const QSqlQuery& q, Row& into) const
{
    const QSqlRecord rec = q.record();
    for (int j = 0; j < rec.count(); ++j) {
        const int f = fieldIndex(rec.fieldName(j));
        if (f >= 0 && fields_[f].kind == FieldKind::Data)
            into[f] = dbValue(q.value(j));
    }
}

// The INSERT or UPDATE that writes the edit buffer's changed data fields, returning the row;
// empty when an edit changed none.
Statement Dataset::writeStatement() const
{
    const QString table = updatingTable();
    if (!isPlainTableName(table))
        throw RuntimeError(u"%1: no table to save the row into"_s.arg(objectName()));
    QStringList cols;
    QVariantList values;
    for (int i = 0; i < fields_.size(); ++i) {
        // Only fields flagged in changed_ that are of kind Data and have a column name are
        // written. Untouched columns keep their database values.
        if (changed_[i] && fields_[i].kind == FieldKind::Data && !columnNames_.value(i).isEmpty()) {
            cols << quotedIdentifier(columnNames_[i]);
            values << dbValue(buf_[i]);
        }
    }
    if (state_ == State::Insert) {
        // An insert with nothing changed still creates a row and takes every column from the
        // table's defaults.
        if (cols.isEmpty())
            return {u"insert into %1 default values returning *"_s.arg(table), {}};
        QStringList marks;
        for (qsizetype i = 0; i < cols.size(); ++i)
            marks << u"?"_s;
        // For example, two changed fields yield "insert into T (a,b) values (?,?) returning *"
        // with their two buffered values as the parameters.
        return {u"insert into %1 (%2) values (%3) returning *"_s.arg(table, cols.join(u','), marks.join(u',')),
                values};
    }
    // An edit that changed nothing gives an empty statement. post() then skips the database, and
    // postStatement() falls back to a refresh.
    if (cols.isEmpty())
        return {};
    const int k = fieldIndex(keyField_);
    if (k < 0)
        throw RuntimeError(u"%1: Field '%2' not found"_s.arg(objectName(), keyField_));
    QStringList sets;
    for (const auto& c : cols)
        sets << c + u" = ?"_s;
    // The key comes from the stored row, not the buffer, so an edit that changes the key still
    // finds the original row. It is appended last to match the WHERE placeholder.
    values << rows_.value(at(cur_), k);
    return {u"update %1 set %2 where %3 = ? returning *"_s.arg(table, sets.join(u", "_s),
                                                               quotedIdentifier(columnNames_[k])),
            values};
}

// beforePost runs first so its handlers can still fill fields. Only after that are required Data
// fields that are not read-only checked, and only when requiredFields_ is set.
void Dataset::startPost()
{
    fire(beforePost);
    for (int i = 0; requiredFields_ && i < fields_.size(); ++i) {
        const FieldDef& d = fields_[i];
        if (d.required && !d.readOnly && d.kind == FieldKind::Data && dbValue(buf_[i]).isNull())
            throw RuntimeError(u"Field '%1' must have a value"_s.arg(d.displayName()));
    }
}

void Dataset::post()
{
    requireActive();
    if (!editing())
        return;
    startPost();
    // saved starts as the buffer. The RETURNING row then overwrites its Data fields, so values set
    // by the database (defaults, triggers) reach the stored row.
    Row saved = buf_;
    if (!inMemory_) {
        const Statement write = writeStatement();
        // The same statement is retried each time handleError reports the error handled. An empty
        // statement, meaning nothing changed, skips the loop.
        while (!write.sql.isEmpty()) {
            try {
                if (!runWrite(write.sql, write.params, &saved))
                    throw RuntimeError(kSaveFoundNoRow);
                break;
            } catch (const RuntimeError& e) {
                if (!handleError(onPostError, e.message()))
                    throw;
            }
        }
    }
    endPost(saved);
}

// Runs the pre-post checks and hands back the statement without running it or leaving edit state.
// The caller executes it and passes the query to postFrom().
Statement Dataset::postStatement()
{
    requireActive();
    if (!editing() || inMemory_)
        throw RuntimeError(u"%1: no row to save"_s.arg(objectName()));
    startPost();
    Statement write = writeStatement();
    // With nothing to write, the refresh SELECT is returned instead, so postFrom() still gets a
    // row to read.
    if (write.sql.isEmpty())
        write = refreshStatement();
    return write;
}

void Dataset::postFrom(QSqlQuery& q)
{
    requireActive();
    if (!editing())
        throw RuntimeError(u"%1: no row to save"_s.arg(objectName()));
    // The query must stand before its first row. Its first row is taken as the saved row.
    if (!q.next())
        throw RuntimeError(kSaveFoundNoRow);
    Row saved = buf_;
    takeReturned(q, saved);
    endPost(saved);
}

// Writes the saved row into the stored rows and returns to Browse. It then notifies the views, or
// defers a reset while they are quiet.
void Dataset::endPost(Row& saved)
{
    calcRow(saved);
    const int k = fieldIndex(keyField_);
    // The old key is read before setRow overwrites it, so keyWritten can move the row's entry from
    // the old key to the new one.
    const QVariant oldKey = k < 0 ? QVariant() : rows_.value(at(cur_), k);
    rows_.setRow(at(cur_), saved);
    keyWritten(cur_, oldKey);
    buf_.clear();
    state_ = State::Browse;
    modified_ = false;
    invalidateLookupCache();
    if (viewsQuiet())
        deferReset();
    else
        emit rowChanged(cur_);
    emit stateChanged();
    fire(afterPost);
}

// Only undoes buffered work. An edit just drops the buffer and redraws the untouched stored row,
// while an insert also removes its blank row.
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
        // Rows below the removed one move up, so the key index goes stale. Removing the last row
        // leaves the other positions unchanged.
        if (row < recordCount() - 1)
            invalidateKeyIndex();
        announceRemove(row);
        removeShownRow(row);
        // The current row becomes the row that moved into the position, or the new last row. For
        // example, cancelling an insert at index 2 of 3 rows leaves 2 rows, and cur_ = min(2, 1) =
        // 1.
        cur_ = isEmpty() ? -1 : qMin(row, recordCount() - 1);
        eof_ = isEmpty();
        if (!viewsQuiet()) {
            emit rowRemoved(row);
            emit currentChanged(cur_);
        }
    } else if (viewsQuiet()) {
        deferReset();
    } else {
        emit rowChanged(cur_);
    }
    emit stateChanged();
    fire(afterCancel);
}

// During an insert, deleting just cancels the unsaved row. Otherwise the row is deleted in the
// database by its stored key unless the dataset is in memory, and then it is removed from the
// shown rows.
void Dataset::remove()
{
    requireActive();
    if (state_ == State::Insert) {
        cancel();
        return;
    }
    if (isEmpty() || cur_ < 0)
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
        const QString key_col = quotedIdentifier(columnNames_[k]);
        // The statement returns the key so runWrite can tell whether a row was actually deleted.
        const QString sql = u"delete from %1 where %2 = ? returning %2"_s.arg(table, key_col);
        for (;;) {
            try {
                if (!runWrite(sql, {rows_.value(at(cur_), k)}, nullptr))
                    throw RuntimeError(kDeleteFoundNoRow);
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
    // Deleting from any position can shift later rows, so the key index is always dropped here,
    // unlike in cancel().
    invalidateKeyIndex();
    announceRemove(row);
    removeShownRow(row);
    cur_ = isEmpty() ? -1 : qMin(row, recordCount() - 1);
    eof_ = isEmpty();
    // bof_ holds both when the first row becomes current and when no row is left (cur_ is -1).
    bof_ = cur_ <= 0;
    invalidateLookupCache();
    if (!viewsQuiet()) {
        emit rowRemoved(row);
        emit currentChanged(cur_);
    }
    emit stateChanged();
    fire(afterDelete);
    fire(afterScroll);
}

// Rereads the current row from the database. It does nothing when there is no current row or the
// dataset is in memory.
void Dataset::refreshRecord()
{
    requireActive();
    if (cur_ < 0 || inMemory_)
        return;
    const Statement read = refreshStatement();
    QSqlQuery q = runQuery(con_, read.sql, read.params, objectName());
    refreshRecordFrom(q);
}

// Wraps the dataset's own SQL as a subquery. Its params_ therefore bind first, and the key, for
// the outer WHERE, binds last.
Statement Dataset::refreshStatement() const
{
    requireActive();
    const int k = fieldIndex(keyField_);
    if (k < 0)
        throw RuntimeError(u"%1: Field '%2' not found"_s.arg(objectName(), keyField_));
    if (cur_ < 0 || inMemory_)
        throw RuntimeError(u"%1: no row to refresh"_s.arg(objectName()));
    QVariantList values = params_;
    values << rows_.value(at(cur_), k);
    return {u"select * from (%1) as refreshed where %2 = ?"_s.arg(sql_, quotedIdentifier(columnNames_[k])), values};
}

void Dataset::refreshRecordFrom(QSqlQuery& q)
{
    const int k = fieldIndex(keyField_);
    const QVariant key = rows_.value(at(cur_), k);
    // An empty result from the dataset's query is not yet a failure. The row is read again
    // straight from the updating table by key, and only a second empty result throws.
    if (!q.next()) {
        // The row has left the dataset's own query (its status changed, say): read it from its table.
        const QString table = updatingTable();
        if (!isPlainTableName(table))
            throw RuntimeError(u"%1: Refresh failed. Found 0 records"_s.arg(objectName()));
        q = runQuery(con_, u"select * from %1 where %2 = ?"_s.arg(table, quotedIdentifier(columnNames_[k])), {key},
                     objectName());
        if (!q.next())
            throw RuntimeError(u"%1: Refresh failed. Found 0 records"_s.arg(objectName()));
    }
    takeFreshRow(cur_, q);
}

// Starts from the stored row, so fields absent from the result, and fields not of kind Data, keep
// their values. calcRow then runs over the merged row before it is stored.
void Dataset::takeFreshRow(int row, const QSqlQuery& q)
{
    // The key is read before the row is replaced, so keyWritten can update the index if the fresh
    // row carries a different key.
    const QVariant key = rows_.value(at(row), fieldIndex(keyField_));
    Row fresh = rows_.row(at(row));
    const QSqlRecord rec = q.record();
    for (int j = 0; j < rec.count(); ++j) {
        const int f = fieldIndex(rec.fieldName(j));
        if (f >= 0 && fields_[f].kind == FieldKind::Data)
            fresh[f] = dbValue(q.value(j));
    }
    calcRow(fresh);
    rows_.setRow(at(row), fresh);
    keyWritten(row, key);
    invalidateLookupCache();
    if (viewsQuiet())
        deferReset();
    else
        emit rowChanged(row);
}

namespace {

// The keys as one PostgreSQL array of texts, each element quoted.
QString textArray(const QVariantList& keys)
{
    QStringList items;
    for (const QVariant& k : keys) {
        QString t = k.toString();
        // Backslashes are doubled before quotes are escaped, so the backslash added before a quote
        // is not doubled again. For example, keys 1 and a"b give {"1","a\"b"}.
        t.replace(u'\\', u"\\\\"_s).replace(u'"', u"\\\""_s);
        items << u'"' + t + u'"';
    }
    return u'{' + items.join(u',') + u'}';
}

} // namespace

// Refreshes many rows in one query. Keys not present in the dataset are skipped, and nothing is
// run when none remain.
void Dataset::refreshRecords(const QVariantList& keys)
{
    requireActive();
    const int k = fieldIndex(keyField_);
    if (k < 0)
        throw RuntimeError(u"%1: Field '%2' not found"_s.arg(objectName(), keyField_));
    if (inMemory_)
        return;
    QVariantList wanted;
    for (const QVariant& key : keys)
        if (rowOfKey(key) >= 0)
            wanted << key;
    if (wanted.isEmpty())
        return;
    const QString keyColumn = quotedIdentifier(columnNames_[k]);
    QVariantList values = params_;
    // Keys are sent as one text array and compared as text on both sides, so key columns of any
    // type can be matched through a single parameter.
    values << textArray(wanted);
    QSqlQuery q = runQuery(con_, u"select * from (%1) as refreshed where %2::text = any(?::text[])"_s.arg(sql_, keyColumn),
                           values, objectName());
    QSet<QString> found;
    auto take = [&](QSqlQuery& rows) {
        const int at = rows.record().indexOf(columnNames_[k]);
        while (rows.next()) {
            const QString key = rows.value(at).toString();
            const int row = rowOfKey(key);
            // found keeps a key from being taken twice, both when a query returns it more than
            // once and across the second query.
            if (row >= 0 && !found.contains(key)) {
                found.insert(key);
                takeFreshRow(row, rows);
            }
        }
    };
    take(q);
    // Wanted keys that the dataset's query did not return are looked up directly in the updating
    // table, when the dataset has one.
    QVariantList gone;
    for (const QVariant& key : wanted)
        if (!found.contains(key.toString()))
            gone << key;
    const QString table = updatingTable();
    if (!gone.isEmpty() && isPlainTableName(table)) {
        // Rows that have left the dataset's query (their status changed, say): from their table.
        QSqlQuery left = runQuery(con_, u"select * from %1 where %2::text = any(?::text[])"_s.arg(table, keyColumn),
                                  {textArray(gone)}, objectName());
        take(left);
    }
    // Rows that were found have already been updated when this throws. It throws if any wanted key
    // was found by neither query.
    if (found.size() < wanted.size())
        throw RuntimeError(u"%1: Refresh failed. Found 0 records"_s.arg(objectName()));
}
