/*
 * Keeps the rows of a SQL query, or rows held in memory only, behind a cursor, with defined,
 * calculated and lookup fields, a text filter and a lazily built key index. open() and refresh()
 * run the query, map its columns onto the fields with mapColumns() and read the rows with
 * readRows(); applyFilter() then lists the stored rows that pass, and the cursor is placed again.
 * Views follow through signals; while views are quiet, every change collapses into one deferred
 * reset that flushHeldReset() sends once enableControls() or releaseViews() lets them hear again.
 * The key index and the lookup caches are dropped whenever the rows change and are rebuilt on
 * demand.
 */
#include "foundation/dataset.h"

#include "foundation/connection.h"
#include "foundation/core/errors.h"
#include "foundation/core/process_setup.h"
#include "foundation/dataset_filter.h"
#include "foundation/dataset_sql.h"
#include "foundation/dataset_sql_result.h"
#include "foundation/field_value.h"

#include <QRegularExpression>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace Qt::StringLiterals;
using namespace dataset_sql;

namespace {

// Rows from which a read hands the heap's free room back to the system; below it the room is
// small and soon used again.
constexpr int kLongRead = 10000;

} // namespace

// ---------------------------------------------------------------- Dataset: set-up


Dataset::Dataset(const QString& name, QObject* parent) : QObject(parent)
{
    // The name is also the prefix of this dataset's error messages.
    setObjectName(name);
}

Dataset::~Dataset() = default;

void Dataset::setSql(const QString& sql, const QVariantList& params)
{
    // Only stored: the next open() or refresh() runs it.
    sql_ = sql;
    params_ = params;
}

QString Dataset::updatingTable() const
{
    // A table set explicitly wins; otherwise the first name after "from", which may carry a
    // schema, so "select * from sales.invoice i" gives "sales.invoice". No match gives an empty
    // string.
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
    // Columns a query added past the defined fields are dropped first, so the defined fields stay
    // in front and persistentCount_ counts only them.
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
    // Letter case folds code unit by code unit, so names of other lengths never match: most
    // fields are passed over without comparing a letter.
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].name.size() == name.size() && fields_[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

Field Dataset::field(const QString& name)
{
    // Unlike fieldIndex(), a missing name throws instead of giving -1.
    const int i = fieldIndex(name);
    if (i < 0)
        throw RuntimeError(u"%1: Field '%2' not found"_s.arg(objectName(), name));
    return Field(this, i);
}

// ---------------------------------------------------------------- Dataset: helpers

void Dataset::fire(const Event& e)
{
    // A handler that was never set is skipped.
    if (e)
        e(*this);
}

void Dataset::requireActive() const
{
    if (!active())
        throw RuntimeError(u"%1: Cannot perform this operation on a closed dataset"_s.arg(objectName()));
}

void Dataset::deferReset()
{
    // Only the first quiet change emits aboutToReset; later ones add nothing, so the views get one
    // aboutToReset and one reset for the whole batch.
    if (!resetPending_) {
        resetPending_ = true;
        emit aboutToReset();
    }
}

void Dataset::announceReset()
{
    // Fine-grained signals cannot be replayed later, so while views are quiet they become the
    // deferred reset.
    if (viewsQuiet())
        deferReset();
    else
        emit aboutToReset();
}

void Dataset::announceInsert(int row)
{
    if (viewsQuiet())
        deferReset();
    else
        emit rowAboutToBeInserted(row);
}

void Dataset::announceRemove(int row)
{
    if (viewsQuiet())
        deferReset();
    else
        emit rowAboutToBeRemoved(row);
}

void Dataset::notifyReset()
{
    // Cached lookups are dropped even while views are quiet, since the rows they point at may have
    // moved.
    invalidateLookupCache();
    if (viewsQuiet()) {
        deferReset();
        return;
    }
    emit reset();
    emit currentChanged(cur_);
    viewsCaughtUp();
}

void Dataset::viewsCaughtUp()
{
    // Only now are the rows read before gone, and what the views kept of them.
    if (std::exchange(longRead_, false))
        process_setup::returnFreeMemory();
}

bool Dataset::handleError(const ErrorHook& hook, const QString& msg)
{
    // True tells the caller to try again; Fail, or no hook, gives false; Abort leaves through
    // SilentAbort.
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
    // While a row is edited its values come from the edit buffer; without a current row the value
    // is invalid.
    if (editing())
        return buf_[i];
    return cur_ >= 0 ? rows_.value(at(cur_), i) : QVariant();
}

void Dataset::setStoredValue(int i, const QVariant& v)
{
    buf_[i] = v;
    changed_[i] = true;
    modified_ = true;
    // Calculated fields follow the row while it is edited, as they follow it once saved.
    calcRow(buf_);
    invalidateLookupCache();
    if (viewsQuiet())
        deferReset();
    else
        emit rowChanged(cur_);
}

QVariant Dataset::valueAt(int row, int f) const
{
    // Out-of-range rows or fields give an invalid value.
    if (row < 0 || row >= recordCount() || f < 0 || f >= fields_.size())
        return {};
    const FieldDef& d = fields_[f];
    if (d.kind == FieldKind::Lookup)
        return lookupFor(d, valueAt(row, fieldIndex(d.keyField)));
    if (editing() && row == cur_)
        return buf_[f];
    return rows_.value(at(row), f);
}

bool Dataset::compareRows(int f, int a, int b, bool numeric, int* out) const
{
    // Refuses what the store cannot compare: lookup fields, rows out of range, and a row being
    // edited, whose buffer may differ from the store.
    if (f < 0 || f >= fields_.size() || fields_[f].kind == FieldKind::Lookup || a < 0 || b < 0 ||
        a >= recordCount() || b >= recordCount() || (editing() && (a == cur_ || b == cur_)))
        return false;
    return rows_.compare(f, at(a), at(b), numeric, out);
}

// Reads by store row, past the filter's list and the edit buffer, so it works while shown_ is
// being rebuilt.
QVariant Dataset::storeValue(int storeRow, int f) const
{
    const FieldDef& d = fields_[f];
    if (d.kind == FieldKind::Lookup)
        return lookupFor(d, storeValue(storeRow, fieldIndex(d.keyField)));
    return rows_.value(storeRow, f);
}

QVariant Dataset::lookupFor(const FieldDef& d, const QVariant& key) const
{
    // A missing or closed source, or a null key, gives an empty value.
    if (!d.lookupDataset || !d.lookupDataset->active() || !key.isValid() || key.isNull())
        return {};
    return d.lookupDataset->lookupValue(d.lookupKey, key, d.lookupResult);
}

// Sets a lookup field by its shown text: the first source row whose result field has that text
// gives the key, so choosing "Tea" in a source row (id 5, "Tea") stores 5 in the key field. An
// empty value clears the key; text found nowhere throws an error naming the value and the field.
void Dataset::assignLookup(int f, const QVariant& v)
{
    const FieldDef& d = fields_[f];
    const int keyIdx = fieldIndex(d.keyField);
    if (keyIdx < 0)
        throw RuntimeError(u"%1: Field '%2' not found"_s.arg(objectName(), d.keyField));
    Dataset* src = d.lookupDataset;
    if (!v.isValid() || v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty())) {
        field(keyIdx).clear();
        return;
    }
    const int srcKey = src ? src->fieldIndex(d.lookupKey) : -1;
    const int srcResult = src ? src->fieldIndex(d.lookupResult) : -1;
    if (src && src->active() && srcKey >= 0 && srcResult >= 0) {
        const QString wanted = v.toString();
        for (int r = 0; r < src->recordCount(); ++r) {
            if (src->valueAt(r, srcResult).toString() == wanted) {
                field(keyIdx).setValue(src->valueAt(r, srcKey));
                return;
            }
        }
    }
    throw RuntimeError(u"«%1» در فهرست «%2» نیست"_s.arg(v.toString(), d.displayName()));
}

QVariant Dataset::keyAt(int row) const
{
    return valueAt(row, fieldIndex(keyField_));
}

void Dataset::buildKeyIndex() const
{
    // Whole-number keys stored as integers go to keyInts_, every other key by its text to
    // keyTexts_; an empty key field leaves both empty yet counts as built.
    keyInts_.clear();
    keyTexts_.clear();
    const int k = fieldIndex(keyField_);
    if (k >= 0) {
        keyInts_.reserve(recordCount());
        // From the last row up, so the first row of a repeated key wins.
        for (int r = recordCount() - 1; r >= 0; --r) {
            qint64 n = 0;
            if (rows_.intAt(at(r), k, &n)) {
                keyInts_.insert(n, r);
            } else {
                const QVariant v = rows_.value(at(r), k);
                if (v.isValid())
                    keyTexts_.insert(v.toString(), r);
            }
        }
    }
    keyIndexValid_ = true;
}

void Dataset::keyWritten(int row, const QVariant& oldKey)
{
    // With no index there is nothing to keep in step; the next lookup builds it.
    if (!keyIndexValid_)
        return;
    const int k = fieldIndex(keyField_);
    const QVariant now = k < 0 ? QVariant() : rows_.value(at(row), k);
    // The same key text means the index still holds.
    if (now.isValid() && now.toString() == oldKey.toString())
        return;
    // A new row at the end only adds its key; any other change of a key rebuilds the index.
    if (row == recordCount() - 1 && !oldKey.isValid() && now.isValid()) {
        qint64 n = 0;
        if (rows_.intAt(at(row), k, &n)) {
            if (!keyInts_.contains(n))
                keyInts_.insert(n, row);
        } else if (!keyTexts_.contains(now.toString())) {
            keyTexts_.insert(now.toString(), row);
        }
        return;
    }
    invalidateKeyIndex();
}

// Finds a shown row by key text. "42" gives n = 42 and matches integer keys too; "007" parses but
// its text differs from "7", so it matches only by text. When both maps hold the key, the lower
// row wins.
int Dataset::rowOfKey(const QVariant& key) const
{
    const int k = fieldIndex(keyField_);
    if (!key.isValid() || key.isNull() || k < 0)
        return -1;
    const QString wanted = key.toString();
    bool ok = false;
    const qint64 n = wanted.toLongLong(&ok);
    // Whole-number keys match by their text, as every other key does.
    const bool whole = ok && QString::number(n) == wanted;
    // The first few lookups after the rows changed walk them: a refresh looks up one or two
    // keys, and walking a long list of whole-number keys takes a few milliseconds where its
    // index takes hundreds.
    constexpr int kScansBeforeIndex = 8;
    qint64 first = 0;
    // Scans only while the index is missing, fewer than eight scans were made, and the first row's
    // key is stored as an integer.
    if (!keyIndexValid_ && keyScans_ < kScansBeforeIndex && recordCount() > 0 && rows_.intAt(at(0), k, &first)) {
        ++keyScans_;
        for (int r = 0; r < recordCount(); ++r) {
            qint64 m = 0;
            if (rows_.intAt(at(r), k, &m)) {
                if (whole && m == n)
                    return r;
            } else if (const QVariant v = rows_.value(at(r), k); v.isValid() && v.toString() == wanted) {
                return r;
            }
        }
        return -1;
    }
    if (!keyIndexValid_)
        buildKeyIndex();
    int row = keyTexts_.value(wanted, -1);
    if (whole) {
        const int r = keyInts_.value(n, -1);
        if (r >= 0 && (row < 0 || r < row))
            row = r;
    }
    return row;
}

QVariant Dataset::lookupValue(const QString& key, const QVariant& keyValue, const QString& result) const
{
    const int k = fieldIndex(key), res = fieldIndex(result);
    if (k < 0 || res < 0)
        return {};
    // One cache per key field, mapping key text to row; it lasts until invalidateLookupCache(),
    // which notifyReset(), setStoredValue() and refilter() call.
    auto it = lookupCache_.find(fields_[k].name);
    if (it == lookupCache_.end()) {
        QHash<QString, int> index;
        // Filled from the last row up, so a repeated key keeps its first row.
        for (int r = recordCount() - 1; r >= 0; --r)
            index.insert(rows_.value(at(r), k).toString(), r);
        it = lookupCache_.insert(fields_[k].name, index);
    }
    const int row = it->value(keyValue.toString(), -1);
    return row < 0 ? QVariant() : valueAt(row, res);
}

// Gives, for each field, the query column it reads, or -1. Each data field must find a column by
// name, case ignored, or the open fails. With fields id and total (calculated) over columns ID,
// NAME, the map is [0, -1, 1], and NAME becomes a new hidden field.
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
    // The handler works on this row through calcTarget_; both markers are cleared on return and on
    // a throw, so a failing handler leaves no row behind.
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

void Dataset::readRows(QSqlQuery& q, DatasetRows& into, const QVector<int>& map)
{
    const int n = int(fields_.size());
    into.reset(n);
    const auto* raw = dynamic_cast<const PgResult*>(q.result());
    // The driver's row count sizes the store; failing that, a long read of the same SQL last time
    // lends its shape.
    if (q.size() > 0)
        into.reserve(q.size());
    else if (sql_ == lastShapeSql_)
        into.expect(lastShape_);
    Row calc;
    // Other for every cell when the rows come from elsewhere: each is read as a variant.
    std::vector<PgResult::Cell> cells(static_cast<size_t>(n));
    for (int row = 0; q.next(); ++row) {
        into.appendRow();
        // With calculated fields each row is built whole as a variant row so the handler can read
        // and fill it.
        if (onCalcFields) {
            calc = Row(n);
            for (int i = 0; i < n; ++i)
                if (map[i] >= 0)
                    calc[i] = dbValue(q.value(map[i]));
            calcRow(calc);
            into.setRow(row, calc);
        } else {
            // Rows from PgResult give typed cells: text is stored as UTF-8, whole numbers as such,
            // nulls are left unset.
            if (raw)
                raw->cellsAt(map.constData(), n, cells.data());
            for (int i = 0; i < n; ++i) {
                if (map[i] < 0)
                    continue;
                const PgResult::Cell& cell = cells[size_t(i)];
                switch (cell.kind) {
                case PgResult::Cell::Null: // the row came empty
                    break;
                case PgResult::Cell::Text:
                    into.setUtf8(row, i, cell.text);
                    break;
                case PgResult::Cell::Whole:
                    into.setWhole(row, i, cell.whole, cell.typeId);
                    break;
                case PgResult::Cell::Other:
                    into.set(row, i, q.value(map[i]));
                    break;
                }
            }
        }
    }
    // The rows arrive as they are read: a failure may come after some of them.
    endOfRows(con_, q);
    into.fitToRows();
    longRead_ = into.rowCount() >= kLongRead;
}

void Dataset::keepShape()
{
    // Only results of 10000 rows or more are remembered, for readRows() to size the next read of
    // the same SQL; a shorter one forgets the last shape.
    if (rows_.rowCount() >= kLongRead) {
        lastShape_ = rows_.shape();
        lastShapeSql_ = sql_;
    } else {
        lastShape_ = {};
        lastShapeSql_.clear();
    }
}

// ---------------------------------------------------------------- Dataset: open and close

void Dataset::open()
{
    if (active())
        return;
    fire(beforeOpen);
    DatasetRows rows;
    // Rows held in memory need no query: the dataset opens with its defined fields and no rows.
    if (inMemory_) {
        announceReset();
        fields_.resize(persistentCount_);
        columnNames_ = QVector<QString>(persistentCount_);
        rows.reset(persistentCount_);
    } else {
        // Lookup fields read their source datasets, which open with this one. They open first:
        // a query run while this one's rows are still arriving would read them all ahead.
        for (int i = 0; i < persistentCount_; ++i) {
            const FieldDef& d = fields_[i];
            if (d.kind == FieldKind::Lookup && d.lookupDataset && d.lookupDataset != this)
                d.lookupDataset->open();
        }
        QSqlQuery q = streamQuery(con_, sql_, params_, objectName());
        announceReset();
        try {
            QVector<int> map = mapColumns(q.record());
            readRows(q, rows, map);
        } catch (...) {
            fields_.resize(persistentCount_);
            notifyReset();
            throw;
        }
    }
    rows_ = std::move(rows);
    state_ = State::Browse; // the filter reads the rows of an open dataset
    applyFilter();
    invalidateKeyIndex();
    // The cursor starts on the first row, or -1 when nothing passed the filter.
    cur_ = isEmpty() ? -1 : 0;
    bof_ = true;
    eof_ = isEmpty();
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
    announceReset();
    // Runs before the rows go, while their count is still known.
    keepShape();
    rows_.reset(0);
    shown_.clear();
    invalidateKeyIndex();
    buf_.clear();
    cur_ = -1;
    bof_ = eof_ = true;
    state_ = State::Inactive;
    modified_ = false;
    // Fields the query added leave with its rows; the defined ones remain for the next open().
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
        // The current row's key lets the cursor find the same row in the new rows.
        const QVariant key = cur_ >= 0 ? keyAt(cur_) : QVariant();
        QSqlQuery q = streamQuery(con_, sql_, params_, objectName());
        announceReset();
        keepShape();
        DatasetRows rows;
        const QVector<FieldDef> fieldsBefore = fields_;
        const QVector<QString> columnsBefore = columnNames_;
        try {
            QVector<int> map = mapColumns(q.record());
            readRows(q, rows, map);
        } catch (...) {
            // The rows read before stay, with the fields they were read with.
            fields_ = fieldsBefore;
            columnNames_ = columnsBefore;
            notifyReset();
            throw;
        }
        rows_ = std::move(rows);
        applyFilter();
        invalidateKeyIndex();
        const int row = rowOfKey(key);
        // A key that is gone keeps the old position clamped: cursor 12 over 5 new rows lands on 4.
        // Datasets held in memory only fire the events.
        cur_ = isEmpty() ? -1 : (row >= 0 ? row : qBound(0, cur_, recordCount() - 1));
        bof_ = cur_ <= 0;
        eof_ = isEmpty();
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
    // On an empty dataset the cursor stays where it was; otherwise any row is clamped into range.
    if (!isEmpty())
        cur_ = qBound(0, row, recordCount() - 1);
    // Views hear only of a real move, at once or through the deferred reset.
    if (cur_ != before && !viewsQuiet())
        emit currentChanged(cur_);
    else if (cur_ != before)
        deferReset();
    fire(afterScroll);
}

void Dataset::first()
{
    requireActive();
    scrollTo(0);
    bof_ = true;
    eof_ = isEmpty();
}

void Dataset::last()
{
    requireActive();
    scrollTo(recordCount() - 1);
    eof_ = true;
    bof_ = isEmpty();
}

void Dataset::next()
{
    requireActive();
    const bool atEnd = cur_ >= recordCount() - 1;
    scrollTo(atEnd ? cur_ : cur_ + 1);
    eof_ = atEnd;
    // bof_ ends true only on an empty dataset, whether or not the cursor moved.
    bof_ = isEmpty();
    if (!atEnd)
        bof_ = false;
}

void Dataset::prior()
{
    requireActive();
    const bool atStart = cur_ <= 0;
    scrollTo(atStart ? cur_ : cur_ - 1);
    bof_ = atStart;
    eof_ = isEmpty();
}

void Dataset::moveTo(int row)
{
    requireActive();
    // The current row and rows out of range are ignored.
    if (row == cur_ || row < 0 || row >= recordCount())
        return;
    // An untouched new row goes away as the cursor leaves it: the rows below it move up.
    if (state_ == State::Insert && !modified_ && row > cur_)
        --row;
    scrollTo(row);
    bof_ = eof_ = false;
}

bool Dataset::locate(const QString& fieldName, const QVariant& value, LocateOptions options)
{
    requireActive();
    checkBrowseMode();
    const int f = fieldIndex(fieldName);
    if (f < 0)
        throw RuntimeError(u"%1: Field '%2' not found"_s.arg(objectName(), fieldName));
    const QString wanted = value.toString();
    // Without options, a search on the key field, when it is a data field, uses the key index
    // instead of walking the rows.
    if (!options && fields_[f].name.compare(keyField_, Qt::CaseInsensitive) == 0 && fields_[f].kind == FieldKind::Data) {
        const int r = rowOfKey(value);
        if (r < 0)
            return false;
        if (r != cur_)
            scrollTo(r);
        bof_ = eof_ = false;
        return true;
    }
    const Qt::CaseSensitivity cs =
        options.testFlag(LocateOption::CaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const bool partial = options.testFlag(LocateOption::PartialKey);
    // Otherwise the first row whose text matches wins; PartialKey matches a prefix, so "Ab" with
    // CaseInsensitive finds "abc".
    for (int r = 0; r < recordCount(); ++r) {
        const QString text = valueAt(r, f).toString();
        if (partial ? text.startsWith(wanted, cs) : text.compare(wanted, cs) == 0) {
            if (r != cur_)
                scrollTo(r);
            bof_ = eof_ = false;
            return true;
        }
    }
    return false;
}

void Dataset::clearCursor()
{
    requireActive();
    checkBrowseMode();
    if (cur_ < 0)
        return;
    // -1 means no current row, as after opening an empty dataset.
    cur_ = -1;
    if (viewsQuiet())
        deferReset();
    else
        emit currentChanged(cur_);
}

void Dataset::disableControls()
{
    // Nests: views stay quiet until every disableControls() has its enableControls().
    ++disabled_;
}

void Dataset::enableControls()
{
    // A surplus enable is ignored rather than going below zero.
    if (disabled_ > 0)
        --disabled_;
    flushHeldReset();
}

void Dataset::holdViews()
{
    ++viewsHeld_;
}

void Dataset::releaseViews()
{
    if (viewsHeld_ > 0)
        --viewsHeld_;
    flushHeldReset();
}

void Dataset::flushHeldReset()
{
    // All held changes reach the views as one reset and one current-row signal.
    if (!viewsQuiet() && resetPending_) {
        resetPending_ = false;
        emit reset();
        emit currentChanged(cur_);
        viewsCaughtUp();
    }
}

// ---------------------------------------------------------------- Dataset: filter

void Dataset::setFilter(const QString& text)
{
    std::shared_ptr<DatasetFilter> expr;
    // Blank text clears the expression; field names in the text are resolved through fieldIndex().
    if (!text.trimmed().isEmpty())
        expr = std::make_shared<DatasetFilter>(text, [this](const QString& name) { return fieldIndex(name); });
    filterText_ = text;
    filterExpr_ = std::move(expr);
    // The new text takes effect only while filtering is on.
    if (filtered_)
        refilter();
}

void Dataset::setFiltered(bool on)
{
    if (on == filtered_)
        return;
    filtered_ = on;
    // Turning filtering on or off reshapes the rows only when an expression exists.
    if (filterExpr_)
        refilter();
}

void Dataset::refilter()
{
    if (!active())
        return;
    checkBrowseMode();
    const QVariant key = cur_ >= 0 ? keyAt(cur_) : QVariant();
    announceReset();
    applyFilter();
    invalidateKeyIndex();
    invalidateLookupCache();
    const int row = rowOfKey(key);
    // The cursor returns to the row with the same key; if the filter hid it, the first row.
    cur_ = isEmpty() ? -1 : qMax(row, 0);
    bof_ = cur_ <= 0;
    eof_ = isEmpty();
    notifyReset();
    fire(afterScroll);
}

void Dataset::applyFilter()
{
    shown_.clear();
    // An empty shown_ with filtering off means every stored row is shown.
    if (!filtering())
        return;
    // Nothing is shown while the rows are tried; the field values come from the store.
    const std::shared_ptr<DatasetFilter> expr = filterExpr_;
    QVector<int> shown;
    for (int r = 0; r < rows_.rowCount(); ++r)
        if (expr->matches([&](int f) { return storeValue(r, f); }))
            shown.append(r);
    shown_ = std::move(shown);
}

void Dataset::insertShownRow(int row)
{
    if (!filtering()) {
        rows_.insertRow(row);
        return;
    }
    // Maps the shown row to its store row; a row past the last shown one goes after every stored
    // row.
    const int store = row < shown_.size() ? shown_[row] : rows_.rowCount();
    rows_.insertRow(store);
    // Shown rows at or after the insertion point move down one: shown_ [2, 5, 9] with a row
    // inserted at shown row 1 becomes [2, 5, 6, 10].
    for (int& s : shown_)
        if (s >= store)
            ++s;
    shown_.insert(row, store);
}

void Dataset::removeShownRow(int row)
{
    if (!filtering()) {
        rows_.removeRow(row);
        return;
    }
    const int store = shown_[row];
    rows_.removeRow(store);
    shown_.removeAt(row);
    // Later store rows move up one: shown_ [2, 5, 9] without shown row 1 becomes [2, 8].
    for (int& s : shown_)
        if (s > store)
            --s;
}
