// Tpatern: dataset and field helpers: read-only guards, lookup defaults, the check before a
// save, typed single values, a blob into a file and the error handlers of queries.
#include "foundation/upatern.h"

#include "dormant_services/helper_texts.h"
#include "foundation/core/errors.h"
#include "foundation/core/solar_hijri.h"
#include "foundation/core/text_rules.h"

#include <QFile>
#include <QSaveFile>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace helper_texts;

namespace {
// Gives a writable reference into the dataset's own definition list, whereas f.def() is read-only,
// so a change made through it (readOnly, label) is seen by every later read of that field.
FieldDef& defOf(Field f)
{
    return f.dataset().fieldDef(f.index());
}

// The key field, in the same dataset, of a lookup field; -1 when there is none.
int keyIndexOf(Field f)
{
    const FieldDef& d = f.def();
    return d.kind == FieldKind::Lookup && !d.keyField.isEmpty() ? f.dataset().fieldIndex(d.keyField) : -1;
}

// Lookup fields count as writable here; only a read-only definition or a calculated field is
// refused.
bool isWritable(const FieldDef& d)
{
    return !d.readOnly && d.kind != FieldKind::Calculated;
}
} // namespace

// Gives the text of field "id" on the current row, and "0" for a null, closed or empty dataset;
// any exception while reading is swallowed, so the caller also gets "0" then.
QString Tpatern::get_indexval(Dataset* ad)
{
    try {
        if (ad && ad->active() && !ad->isEmpty())
            return ad->field(u"id"_s).asString();
    } catch (...) {
    }
    return u"0"_s;
}

// The record is sized to the field count, so entry i always matches field i; entries of non-data
// fields stay default with no name, and a closed dataset gives names with empty values.
Tpatern::TDataRecord Tpatern::GetDataRecord(Dataset* dataset)
{
    TDataRecord r;
    if (!dataset)
        return r;
    r.resize(dataset->fieldCount());
    for (int i = 0; i < dataset->fieldCount(); ++i) {
        const FieldDef& d = dataset->fieldDef(i);
        if (d.kind != FieldKind::Data)
            continue;
        r[i].FieldName = d.name;
        if (dataset->active())
            r[i].Value = dataset->field(i).value();
    }
    return r;
}

// For a lookup field the key field it writes through gets the same flag, so the value cannot be
// changed through the key either.
void Tpatern::do_readonly_field(Field af, bool act)
{
    defOf(af).readOnly = act;
    if (const int k = keyIndexOf(af); k >= 0)
        af.dataset().fieldDef(k).readOnly = act;
}

void Tpatern::datasetreturnfile(const QString& cmt, const QString& afile, const QVariantList& params)
{
    // No stale file stays behind when the query gives no data.
    QFile::remove(afile);
    Dataset q(QString{});
    q.setConnection(&con);
    activedataset(&q, cmt, false, params);
    const Field blb = q.field(u"blb"_s);
    // An empty result, a null blob or an empty blob leaves no file at all, because the old one was
    // removed first.
    if (q.isEmpty() || blb.isNull())
        return;
    const QByteArray data = blb.value().toByteArray();
    if (data.isEmpty())
        return;
    QSaveFile out(afile);
    // The checks short-circuit in order, so commit runs only after the whole blob was written;
    // QSaveFile writes to a temporary file, and a failed write never leaves a partial file under
    // afile.
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit())
        throw RuntimeError(u"Cannot create file \"%1\". %2"_s.arg(afile, out.errorString()));
}

bool Tpatern::field_active(Dataset* ds, const QString& fieldName)
{
    return ds && ds->hasField(fieldName) && ds->active();
}

void Tpatern::UpdateError(Dataset& dataset, const QString& error)
{
    // The dataset is not used; only the message is shown.
    Q_UNUSED(dataset)
    showeror(error);
}

void Tpatern::dbError(Dataset& dataset, const QString& error)
{
    // Edit, post and delete errors go the same way as update errors.
    UpdateError(dataset, error);
}

// Each handler shows the message and answers Fail. The lambdas capture this, so this object must
// outlive the dataset's use of them.
void Tpatern::hookErrors(Dataset& dataset)
{
    const auto db = [this](Dataset& ds, const QString& msg) {
        dbError(ds, msg);
        return Dataset::ErrorAction::Fail;
    };
    dataset.onEditError = db;
    dataset.onPostError = db;
    dataset.onDeleteError = db;
    dataset.onUpdateError = [this](Dataset& ds, const QString& msg) {
        UpdateError(ds, msg);
        return Dataset::ErrorAction::Fail;
    };
}

// Only required, editable lookups whose text is still empty are filled, so a value the user
// already chose is kept.
void Tpatern::new_rec_look(Dataset& adataset)
{
    for (int i = 0; i < adataset.fieldCount(); ++i) {
        const FieldDef& d = adataset.fieldDef(i);
        if (d.kind == FieldKind::Lookup && d.required && !d.readOnly && adataset.field(i).asString().isEmpty())
            fill_lookup(adataset.field(i));
    }
}

void Tpatern::refresh_dep(Dataset& adataset)
{
    for (int i = 0; i < adataset.fieldCount(); ++i) {
        const FieldDef& d = adataset.fieldDef(i);
        // Closing and then opening again makes each lookup dataset run its query anew; a lookup
        // with no dataset is skipped.
        if (d.kind == FieldKind::Lookup && d.lookupDataset) {
            d.lookupDataset->close();
            d.lookupDataset->open();
        }
    }
}

void Tpatern::set_cap_from(Field af, Field afrom)
{
    defOf(af).label = afrom.asString();
}

void Tpatern::fill_lookup(Field af)
{
    const FieldDef& d = af.def();
    const int k = keyIndexOf(af);
    // Nothing changes unless the lookup has a key field in this dataset and its lookup dataset is
    // open with rows.
    if (k < 0 || !d.lookupDataset || !d.lookupDataset->active() || d.lookupDataset->isEmpty())
        return;
    Field key = af.dataset().field(k);
    // The key is filled only when empty, from the lookup dataset's current row.
    if (key.asString().isEmpty())
        key.setAsString(d.lookupDataset->field(d.lookupKey).asString());
}

void Tpatern::check_readonly_field(Field af)
{
    if (af.def().readOnly)
        raiser(kFieldReadOnlyBefore + af.displayName() + kFieldReadOnlyAfter);
}

void Tpatern::readonly_field(Field afi)
{
    // Same test as check_readonly_field; only the message texts differ.
    if (afi.def().readOnly)
        raiser(kFieldReadOnlyLine + afi.displayName() + kFieldReadOnlyLineAfter);
}

void Tpatern::readonlydataset(Dataset& adtata, bool aval)
{
    // Every field is flagged, calculated and lookup fields included.
    for (int i = 0; i < adtata.fieldCount(); ++i)
        adtata.fieldDef(i).readOnly = aval;
}

void Tpatern::dataset_allrows(Dataset& dataset)
{
    if (!dataset.active())
        return;
    // Moving to the last row and back leaves the cursor on the first row; a closed dataset is left
    // untouched.
    dataset.last();
    dataset.first();
}

void Tpatern::fild_clear(Field f)
{
    // Read-only or calculated fields, and fields that are already empty, are left alone and no
    // question is asked.
    if (!isWritable(f.def()) || f.asString().isEmpty())
        return;
    checkermsg(kAskClearField);
    Dataset& ds = f.dataset();
    if (!ds.editing())
        ds.edit();
    // A data field is cleared directly; a lookup is cleared through its key field, since its own
    // text comes from the key.
    if (f.def().kind == FieldKind::Data)
        f.setAsString(QString());
    else if (const int k = keyIndexOf(f); k >= 0)
        ds.field(k).setAsString(QString());
}

void Tpatern::set_sqlstr(Dataset& adataset, const QString& Astr)
{
    const QString s = isnull(Astr, QString());
    // An empty text leaves the SQL as it is, as does a text equal to the current trimmed SQL. For
    // example, current "select 1 " and new "select 1" give no setSql call.
    if (!s.isEmpty() && s != text::trim(adataset.sql()))
        adataset.setSql(s);
}

void Tpatern::chekval(Dataset& adata)
{
    for (int i = 0; i < adata.fieldCount(); ++i) {
        const FieldDef& d = adata.fieldDef(i);
        Field f = adata.field(i);
        const bool writableData = !d.readOnly && d.kind == FieldKind::Data;
        // Arabic yeh and kaf are replaced by their Persian forms in writable wide-text data
        // fields.
        if (writableData && d.type == FieldType::WideText) {
            QString t = f.asString();
            // Only a text that changes is written back: an untouched field stays unmodified.
            for (const auto& [from, to] : {std::pair{u'\u064A', u'\u06CC'}, std::pair{u'\u0643', u'\u06A9'}}) {
                if (t.contains(from)) {
                    t.replace(from, to);
                    // A text holding both letters is written twice, once for each pair.
                    f.setAsString(t);
                }
            }
        }
        // A writable data field of width 10 is checked as a Solar Hijri date text; an empty value
        // passes.
        if (writableData && d.size == 10) {
            const QString t = f.asString();
            if (!t.isEmpty() && !solar_hijri::parse(t).isValid())
                raiser(kBadDate + t);
        }
        // A required field is excused when its display name contains "_id" or it is
        // auto-increment; otherwise an empty value is refused.
        if (d.required && !d.displayName().contains(u"_id"_s) && !d.autoInc && f.asString().isEmpty())
            raiser(kValueBefore + d.displayName() + kValueAfter);
    }
}

void Tpatern::datasetadd(Dataset& adataset)
{
    // The read-only check runs before anything else, even when the dataset is closed or already
    // editing and no insert follows.
    checkreadonly(adataset);
    if (adataset.active() && !adataset.editing())
        adataset.insert();
}

void Tpatern::datasetedit(Dataset& adataset)
{
    // Unlike datasetadd, the read-only check runs only when an edit actually starts.
    if (!adataset.active() || adataset.editing())
        return;
    checkreadonly(adataset);
    adataset.edit();
}

void Tpatern::null0(Field af)
{
    if (af.asString().isEmpty())
        af.setAsString(u"0"_s);
}

bool Tpatern::datasetretunbool(const QString& cmt, const QVariantList& params)
{
    Dataset q(QString{});
    q.setConnection(&con);
    activedataset(&q, cmt, false, params);
    const Field f = q.field(u"bool"_s);
    // No row gives an invalid value, so an empty result and a NULL both answer false.
    const QVariant v = q.isEmpty() ? QVariant() : f.value();
    if (!v.isValid() || v.isNull())
        return false;
    // Only a real Boolean is accepted; an integer 1, for example, throws instead of being
    // converted.
    if (v.typeId() != QMetaType::Bool)
        throw RuntimeError(u"Field 'bool' is not of the type Boolean: '%1'"_s.arg(v.toString()));
    return v.toBool();
}

double Tpatern::datasetretuncur(const QString& cmt, const QVariantList& params)
{
    Dataset q(QString{});
    q.setConnection(&con);
    activedataset(&q, cmt, false, params);
    const Field f = q.field(u"cur"_s);
    if (q.isEmpty())
        return 0;
    // Currency keeps four decimals.
    return std::round(f.asFloat() * 10000.0) / 10000.0;
}

void Tpatern::confrimdataset(Dataset& adataset)
{
    const QString v = regread(reg_addr, u"confirm"_s);
    bool ok = true;
    // A blank setting means off without error; a non-blank text that toSwitch cannot read throws
    // below.
    const bool on = !text::isBlank(v) && text::toSwitch(text::trim(v), &ok);
    if (!ok)
        throw RuntimeError(u"'%1' is not a valid boolean value"_s.arg(v));
    // Only a row in Edit state is asked about; a row being inserted is not.
    if (!on || adataset.state() != Dataset::State::Edit)
        return;
    if (!chmsg(kAskKeepChanges)) {
        // Declining drops the changes, then abortSilently ends the command.
        adataset.cancel();
        abortSilently();
    }
}
