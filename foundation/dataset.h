#pragma once
// A dataset as the program's windows expect it: an SQL text, rows cached from the query, field
// definitions matched to the result case-insensitively, a cursor, the states inactive,
// browse, edit and insert, and the events in the order the windows rely on. Posts are
// INSERT ... RETURNING * and UPDATE ... WHERE <key> = $1 with bound values.
#include "foundation/dataset_rows.h"
#include "foundation/field_def.h"

#include <QHash>
#include <QObject>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>

class Connection;
class Dataset;
class DatasetFilter;
class QSqlQuery;
namespace dataset_sql {
struct Statement;
}

// A handle to one field of the dataset's current row.
class Field {
public:
    Field(Dataset* ds, int index) : ds_(ds), index_(index) {}

    const FieldDef& def() const;
    const QString& fieldName() const { return def().name; }
    QString displayName() const { return def().displayName(); }
    int index() const { return index_; }
    Dataset& dataset() const { return *ds_; }

    QVariant value() const;
    bool isNull() const;
    // Null reads as empty text; Booleans as "True"/"False"; currency without trailing zeros.
    QString asString() const;
    int asInteger() const; // null is 0; throws RuntimeError for text that is no number
    qint64 asLargeInt() const;
    double asFloat() const;
    bool asBoolean() const;

    // Converted to the field's type; throws RuntimeError when the value does not convert.
    void setValue(const QVariant& v);
    // An empty text stores NULL in a field that is not a text field.
    void setAsString(const QString& s);
    void clear() { setValue(QVariant()); }

private:
    Dataset* ds_;
    int index_;
};

class Dataset : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive,
                       Browse,
                       Edit,
                       Insert };
    enum class ErrorAction { Fail,
                             Abort,
                             Retry };
    enum class LocateOption { CaseInsensitive = 0x1,
                              PartialKey = 0x2 };
    Q_DECLARE_FLAGS(LocateOptions, LocateOption)
    using Event = std::function<void(Dataset&)>;
    using ErrorHook = std::function<ErrorAction(Dataset&, const QString& message)>;

    explicit Dataset(const QString& name, QObject* parent = nullptr);
    ~Dataset() override;

    // --- set-up ---
    void setConnection(Connection* c) { con_ = c; }
    Connection* connection() const { return con_; }
    const QString& sql() const { return sql_; }
    void setSql(const QString& sql, const QVariantList& params = {});
    const QVariantList& params() const { return params_; }
    // The table that posts write to; by default the first table after FROM.
    void setUpdatingTable(const QString& table) { updatingTable_ = table; }
    QString updatingTable() const;
    void setKeyField(const QString& key) { keyField_ = key; }
    const QString& keyField() const { return keyField_; }
    // Rows live in memory only: no SQL, open gives an empty table of the defined fields.
    void setInMemory(bool on) { inMemory_ = on; }
    bool inMemory() const { return inMemory_; }
    void addField(const FieldDef& def);
    void addFields(std::initializer_list<FieldDef> defs);

    // --- fields ---
    int fieldCount() const { return int(fields_.size()); }
    const FieldDef& fieldDef(int i) const { return fields_[i]; }
    FieldDef& fieldDef(int i) { return fields_[i]; }
    int fieldIndex(const QString& name) const; // case ignored; -1 when absent
    Field field(const QString& name);          // throws RuntimeError when absent
    Field field(int index) { return Field(this, index); }
    bool hasField(const QString& name) const { return fieldIndex(name) >= 0; }

    // --- state and cursor ---
    bool active() const { return state_ != State::Inactive; }
    State state() const { return state_; }
    bool editing() const { return state_ == State::Edit || state_ == State::Insert; }
    bool modified() const { return modified_; }
    // Rows the filter lets through (all rows when it is off).
    int recordCount() const { return filtering() ? int(shown_.size()) : rows_.rowCount(); }
    bool isEmpty() const { return recordCount() == 0; }
    int recNo() const { return cur_; } // 0-based, -1 when empty
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }

    void open();
    void close();
    // Re-runs the query and keeps the cursor on the same key when it is still there.
    void refresh();
    void first();
    void last();
    void next();
    void prior();
    void moveTo(int row);
    // Moves to the first row whose field equals the value (as text), or whose text begins with
    // it (PartialKey), letter case ignored or not; false when none does.
    bool locate(const QString& fieldName, const QVariant& value, LocateOptions options = {});

    // The dataset's own filter (see DatasetFilter): while `filtered` is on, only the rows it
    // lets through are there for the cursor, the counts and the grids. It is tried when it is
    // set or switched on and at each open and refresh; a row edited since stays until then.
    // A text that is no condition is refused with RuntimeError and the filter stays as it was.
    const QString& filter() const { return filterText_; }
    void setFilter(const QString& text);
    bool filtered() const { return filtered_; }
    void setFiltered(bool on);

    void edit();
    void insert();
    void append();
    void post();
    void cancel();
    void remove();
    // Posts pending changes, or cancels an untouched insert or edit.
    void checkBrowseMode();
    // post() in two halves, so the write can go together with other statements
    // (dataset_sql::runTogether): the statement that writes the row being edited (BeforePost
    // fired and the required fields checked first), and the taking of the row it returned,
    // which ends the post (AfterPost fired). The error hook is not asked: the caller that runs
    // the statement answers for its failure (cancel or post again).
    dataset_sql::Statement postStatement();
    void postFrom(QSqlQuery& q);
    // Re-reads the current row from the database.
    void refreshRecord();
    // The same in two halves, so the re-read can go together with other statements
    // (dataset_sql::runTogether): the statement that reads the current row again, and the
    // taking of its result (the current row must be the one the statement read).
    dataset_sql::Statement refreshStatement() const;
    void refreshRecordFrom(QSqlQuery& q);
    // Re-reads the rows of the given keys in one statement (those that have left the
    // dataset's query, from its table, in one more); keys that no row holds are passed over.
    // The cursor stays where it is.
    void refreshRecords(const QVariantList& keys);
    // Leaves no row current (the rows stay); reads give NULL until the cursor moves again.
    void clearCursor();

    // Whether a post refuses a row that leaves a required field empty (on by default; off, the
    // database alone decides).
    bool requiredFields() const { return requiredFields_; }
    void setRequiredFields(bool on) { requiredFields_ = on; }

    bool readOnly() const { return readOnly_; }
    void setReadOnly(bool on) { readOnly_ = on; }
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return disabled_ > 0; }
    // Views hear of what happens in between as one change, as with the controls disabled, but
    // the dataset's own handlers run as ever (a reopen: a close and an open, one reset).
    void holdViews();
    void releaseViews();

    // The value shown for a row and field (the edit buffer for the row being edited).
    QVariant valueAt(int row, int fieldIndex) const;
    // The key value of a row (for selection snapshots).
    QVariant keyAt(int row) const;
    // Row of a key value (compared as text), -1 when absent; through an index of the keys.
    int rowOfKey(const QVariant& key) const;

    // How rows `a` and `b` order by a field for a grid's sort, from the stored values
    // (DatasetRows::compare); false where the values must be compared as variants: a lookup
    // field, the row being edited, a column of variants.
    bool compareRows(int fieldIndex, int a, int b, bool numeric, int* out) const;

    // Value of `result` in the first row whose `key` field equals `keyValue` (lookups).
    QVariant lookupValue(const QString& key, const QVariant& keyValue, const QString& result) const;

    // --- events, fired in the order of the classic dataset ---
    Event beforeOpen, afterOpen, beforeClose, afterClose;
    Event beforeScroll, afterScroll;
    Event beforeInsert, onNewRecord, afterInsert;
    Event beforeEdit, afterEdit;
    Event beforePost, afterPost;
    Event beforeCancel, afterCancel;
    Event beforeDelete, afterDelete;
    Event beforeRefresh, afterRefresh;
    Event onCalcFields;
    ErrorHook onEditError, onPostError, onDeleteError, onUpdateError;

    // Views are told of a change of rows before it is made (aboutToReset, rowAboutToBeInserted,
    // rowAboutToBeRemoved) and after it (reset, rowInserted, rowRemoved). While the controls
    // are disabled they hear nothing but one aboutToReset before the first change and one reset
    // when the controls come back.
signals:
    void aboutToReset();
    void reset();             // opened, closed, refreshed or fields changed
    void rowChanged(int row); // values of a row changed
    void rowAboutToBeInserted(int row);
    void rowInserted(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    void currentChanged(int row); // the cursor moved
    void stateChanged();

private:
    friend class Field;
    using Row = QVector<QVariant>;

    void fire(const Event& e);
    void requireActive() const;
    // The row `row` (in cursor order) from the current record of `q`, as a re-read gives it.
    void takeFreshRow(int row, const QSqlQuery& q);
    void scrollTo(int row);
    void startInsert(int at);
    void readRows(class QSqlQuery& q, DatasetRows& into, const QVector<int>& columnMap);
    QVector<int> mapColumns(const class QSqlRecord& rec);
    void calcRow(Row& row);
    void startPost();
    dataset_sql::Statement writeStatement() const;
    void endPost(Row& saved);
    // The data fields of the result's current row into `into`.
    void takeReturned(const QSqlQuery& q, Row& into) const;
    // False when the statement returned no row (nothing was written).
    bool runWrite(const QString& sql, const QVariantList& values, Row* returned);
    QVariant storedValue(int fieldIndex) const;
    void setStoredValue(int fieldIndex, const QVariant& v);
    void invalidateLookupCache() const { lookupCache_.clear(); }
    void invalidateKeyIndex() const
    {
        keyIndexValid_ = false;
        keyScans_ = 0;
    }
    bool filtering() const { return filtered_ && filterExpr_; }
    // Row of the store behind a row the dataset shows.
    int at(int row) const { return filtering() ? shown_[row] : row; }
    void insertShownRow(int row);
    void removeShownRow(int row);
    void applyFilter();
    void refilter();
    QVariant storeValue(int storeRow, int fieldIndex) const;
    QVariant lookupFor(const FieldDef& d, const QVariant& key) const;
    // A lookup field given a value: its key field takes the key of the source row showing it.
    void assignLookup(int fieldIndex, const QVariant& v);
    void buildKeyIndex() const;
    // After row `row` was written: its key, once `oldKey`, goes into the index.
    void keyWritten(int row, const QVariant& oldKey);
    void announceReset();
    void announceInsert(int row);
    void announceRemove(int row);
    void deferReset();
    void notifyReset();
    // After the views have heard of a reset: a long read gives the heap's free room back.
    void viewsCaughtUp();
    bool handleError(const ErrorHook& hook, const QString& msg);

    Connection* con_ = nullptr;
    QString sql_;
    QVariantList params_;
    QString updatingTable_;
    QString keyField_ = QStringLiteral("id");
    bool inMemory_ = false;
    bool readOnly_ = false;
    bool requiredFields_ = true;
    int disabled_ = 0;
    int viewsHeld_ = 0;
    bool resetPending_ = false;
    bool longRead_ = false; // the last read brought many rows
    // The room the rows of the last long read of `lastShapeSql_` took; the next read of the same
    // statement expects as much.
    DatasetRows::Shape lastShape_;
    QString lastShapeSql_;
    void keepShape();
    // Views hear nothing now: the controls are disabled or the views held.
    bool viewsQuiet() const { return disabled_ > 0 || viewsHeld_ > 0; }
    // The one reset held back, once the views may hear again.
    void flushHeldReset();

    QVector<FieldDef> fields_;
    int persistentCount_ = 0;      // fields defined before open; result-only columns follow
    QVector<QString> columnNames_; // database column of each data field ("" for none)
    DatasetRows rows_;
    QString filterText_;
    bool filtered_ = false;
    std::shared_ptr<DatasetFilter> filterExpr_;
    QVector<int> shown_; // store rows shown while filtering
    int cur_ = -1;
    bool eof_ = true, bof_ = true;
    State state_ = State::Inactive;
    Row buf_;
    QVector<bool> changed_;
    bool modified_ = false;
    bool inCalc_ = false;
    Row* calcTarget_ = nullptr;

    mutable QHash<QString, QHash<QString, int>> lookupCache_; // key field -> key text -> row
    // Key -> first row with it: whole-number keys by number, any other key by its text.
    mutable QHash<qint64, int> keyInts_;
    mutable QHash<QString, int> keyTexts_;
    mutable bool keyIndexValid_ = false;
    mutable int keyScans_ = 0; // lookups answered by walking the rows since the index went stale
};

Q_DECLARE_OPERATORS_FOR_FLAGS(Dataset::LocateOptions)
