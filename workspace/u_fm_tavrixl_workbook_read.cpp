// Tfm_main: an invoice workbook read back as new invoices of the current company, with their
// lines. Every value reaches the database through the dataset's fields, bound; a column names
// one of the dataset's own fields or stops the import.
#include "workspace/u_fm_tavrixl.h"

#include "foundation/core/errors.h"
#include "foundation/core/sql_call.h"
#include "foundation/core/xlsx_reader.h"
#include "foundation/dataset_sql.h"
#include "foundation/patern_texts.h"
#include "foundation/sql_transaction.h"
#include "foundation/u_dm.h"
#include "foundation/upatern.h"
#include "ui_u_fm_tavrixl.h"
#include "workspace/busy_scope.h"
#include "workspace/invoice_workbook.h"

#include <QHash>
#include <QSqlQuery>

#include <utility>

using namespace Qt::StringLiterals;
using namespace invoice_workbook;

namespace {

const QString kTooFewSheets = u"فایل اکسل برگه های صورت و اقلام را ندارد:\r%1"_s;
const QString kUnknownColumn = u"ستون %1 برگه «%2» با عنوان «%3» نام هیچ فیلدی از «%4» نیست"_s;
const QString kBadCell = u"ردیف %1 ستون %2 برگه «%3» («%4»):\r%5"_s;
const QString kTaxIdsUsed =
    u"%1 برگه از برگه های فراخوانی شده شناسه مالیاتی دارند که برگه دیگری از این شرکت پیش از این با آن به "
    u"سامانه ارسال شده است؛ این برگه ها با آن شناسه مالیاتی ارسال نمی شوند"_s;

// "A" for column 0, "AA" for 26, as the spreadsheet names them.
QString columnName(int col)
{
    QString s;
    for (int c = col + 1; c > 0; c = (c - 1) / 26)
        s.prepend(QChar(u'A' + (c - 1) % 26));
    return s;
}

// The columns of one sheet matched to the dataset's fields by their row-0 text, letter case
// ignored; column 0 (the key) is never written.
class SheetColumns {
public:
    SheetColumns(const xlsx::Sheet& sheet, const Dataset& ds) : sheet_(sheet), ds_(ds)
    {
        for (int c = 1; c <= sheet.lastCol(); ++c) {
            const int fi = ds.fieldIndex(sheet.text(kNameRow, c));
            if (fi < 0 && unknown_ < 0)
                unknown_ = c;
            fields_ << fi;
        }
    }

    // Sets the fields of the appended row from sheet row `row`: a field of a workbook level
    // takes the cell's text when it is not empty; the others keep their new-record defaults.
    void fill(Dataset& ds, int row) const
    {
        if (unknown_ >= 0)
            throw RuntimeError(kUnknownColumn.arg(columnName(unknown_), sheet_.name,
                                                  sheet_.text(kNameRow, unknown_), ds_.objectName()));
        for (int i = 0; i < fields_.size(); ++i) {
            const int c = i + 1;
            const QString text = sheet_.text(row, c);
            if (ds.fieldDef(fields_[i]).tag <= 0 || text.isEmpty())
                continue;
            try {
                ds.field(fields_[i]).setAsString(text);
            } catch (const RuntimeError& e) {
                throw RuntimeError(kBadCell.arg(row + 1).arg(columnName(c), sheet_.name,
                                                             sheet_.text(kNameRow, c), e.message()));
            }
        }
    }

private:
    const xlsx::Sheet& sheet_;
    const Dataset& ds_;
    QList<int> fields_; // field of column i + 1
    int unknown_ = -1;  // first column whose heading names no field
};

// For the length of the import: the datasets writable, their views and the lines quiet until
// the end (one reset then), the server's date read once for the new headers' defaults, and
// the header's key writable, so that each invoice's statements can name the id drawn for it.
// The header's after-post work (the tree procedure and the re-read) goes with the invoice's
// own statements, so its handler is held back.
class ImportScope {
public:
    ImportScope(Dataset& h, Dataset& b)
        : h_(h), b_(b), hReadOnly_(h.readOnly()), bReadOnly_(b.readOnly()), key_(h.fieldIndex(h.keyField())),
          keyReadOnly_(h.fieldDef(key_).readOnly), afterPost_(std::exchange(h.afterPost, nullptr))
    {
        h.setReadOnly(false);
        b.setReadOnly(false);
        h.fieldDef(key_).readOnly = false;
        h.disableControls();
        b.disableControls();
        patern->holdServerDate(true);
    }
    ~ImportScope()
    {
        patern->holdServerDate(false);
        b_.enableControls();
        h_.enableControls();
        h_.fieldDef(key_).readOnly = keyReadOnly_;
        h_.afterPost = afterPost_;
        b_.setReadOnly(bReadOnly_);
        h_.setReadOnly(hReadOnly_);
    }
    ImportScope(const ImportScope&) = delete;
    ImportScope& operator=(const ImportScope&) = delete;

private:
    Dataset &h_, &b_;
    bool hReadOnly_, bReadOnly_;
    int key_;
    bool keyReadOnly_;
    Dataset::Event afterPost_;
};

// New ids for `count` invoices, drawn from the header table's own sequence in one statement
// (one row: the ids as text, in order).
QList<qint64> drawIds(const Dataset& h, int count)
{
    QList<qint64> ids;
    if (count == 0)
        return ids;
    QSqlQuery q = dataset_sql::runQuery(&patern->con,
                                        u"select string_agg(nextval(pg_get_serial_sequence(?, ?))::text, ',' order by g) "
                                        u"from generate_series(1, ?) g"_s,
                                        {h.updatingTable(), h.keyField(), count}, h.objectName());
    ids.reserve(count);
    if (q.next())
        for (const QString& id : q.value(0).toString().split(u','))
            ids << id.toLongLong();
    if (ids.size() != count)
        throw RuntimeError(u"%1: %2 new ids drawn of %3"_s.arg(h.objectName()).arg(ids.size()).arg(count));
    return ids;
}

// Waits until every invoice committed so far is on the disk: a transaction of its own that
// commits as every other one does, after the log of all of them.
void makeDurable()
{
    dataset_sql::runQuery(&patern->con, u"select pg_current_xact_id()"_s, {}, QString());
}

// The invoice of header row `row` with the lines of `lineRows`, stored in one transaction and
// one round trip: its header, the tree procedure, the re-read of the header and its lines. A
// failure stores none of it and leaves no row half-made.
void importInvoice(Dataset& h, Dataset& b, const SheetColumns& headerColumns, const SheetColumns& lineColumns,
                   int row, const QList<int>& lineRows, qint64 id)
{
    std::vector<dataset_sql::Statement> statements;
    h.append();
    try {
        // What the list's scroll handler, held back with the views, does first for a new row.
        dm->followInvoiceCompany();
        headerColumns.fill(h, row);
        h.field(u"sherkat_id"_s).setValue(dm->tbl_sherkat->field(u"id"_s).value());
        h.field(h.keyField()).setValue(id);
        // The invoice's commit does not wait for the disk: the import's last commit does, for
        // all of them (the log reaches the disk in order), so the flushes of many invoices
        // are one. Each invoice stays all or nothing.
        statements.push_back({u"set local synchronous_commit to off"_s, {}});
        statements.push_back(h.postStatement());
        statements.push_back({sql_call::proc(u"sp_set_tree"_s, 1), {id}});
        statements.push_back(
            {u"select * from %1 where %2 = ?"_s.arg(h.updatingTable(), dataset_sql::quotedIdentifier(h.keyField())),
             {id}});
        // The lines take their defaults and the header's id from the line dataset's new-record
        // handler; each gives its statement and leaves the dataset as it was.
        for (int line : lineRows) {
            b.append();
            try {
                lineColumns.fill(b, line);
                statements.push_back(b.postStatement());
            } catch (...) {
                b.cancel();
                throw;
            }
            b.cancel();
        }
        SqlTransaction tx(patern->con, SqlTransaction::BeginWithFirst::Yes);
        std::vector<QSqlQuery> results = tx.commitWith(std::move(statements), h.objectName());
        h.postFrom(results[3]);
    } catch (...) {
        if (h.editing())
            h.cancel();
        throw;
    }
    dm->alow = false;
}

} // namespace

void Tfm_main::dxBarButton4Click()
{
    BusyScope scope(busy);
    if (!scope.entered())
        return;
    const QString file = patern->op_file(u"*.xlsx"_s, QString());
    if (file.isEmpty())
        patern->abortSilently();
    patern->checkermsg(kRunAsk);

    // The whole workbook is read, and refused when it is not sound, before anything is stored.
    xlsx::Workbook book;
    QString error;
    if (!book.load(file, &error))
        patern->raiser(error);
    if (book.sheets().size() < 2)
        patern->raiser(kTooFewSheets.arg(file));
    const xlsx::Sheet& headers = book.sheets()[kHeaderSheet];
    const xlsx::Sheet& lines = book.sheets()[kBodySheet];

    Dataset& h = *dm->tbl_page_header;
    Dataset& b = *dm->tbl_page_body;
    const SheetColumns headerColumns(headers, h), lineColumns(lines, b);

    // The line rows of each key, in sheet order: one pass over the line sheet.
    QHash<QString, QList<int>> linesOf;
    for (int r = kFirstDataRow; r <= lines.lastRow(); ++r)
        if (const QString key = lines.text(r, 0); !key.isEmpty())
            linesOf[key] << r;

    QStringList imported; // the new invoices' ids
    const int last = headers.lastRow();
    int invoices = 0;
    for (int r = kFirstDataRow; r <= last; ++r)
        invoices += headers.text(r, 0).isEmpty() ? 0 : 1;
    if (!b.active())
        dm->det_refresh();
    const QList<qint64> ids = drawIds(h, invoices);
    {
        const ImportScope held(h, b);
        int next = 0;
        try {
            for (int r = kFirstDataRow; r <= last; ++r) {
                if (const QString key = headers.text(r, 0); !key.isEmpty()) {
                    importInvoice(h, b, headerColumns, lineColumns, r, linesOf.value(key), ids[next]);
                    imported << QString::number(ids[next++]);
                }
                // The last row ends the run, so the bar comes back to rest.
                patern->prog_pos(r - 1, last, true, QString());
            }
        } catch (...) {
            // What was stored before the failure stays, on the disk too.
            try {
                makeDurable();
            } catch (const RuntimeError&) {
            }
            throw;
        }
        makeDurable();
    }
    // The counters and the lines follow the invoice the import left current.
    if (h.active() && !h.isEmpty())
        dm->det_refresh();
    // A workbook written from sent invoices carries their tax ids: the send refuses those.
    if (!imported.isEmpty()) {
        const qint64 used = patern->datasetretunadad(u"select dbo.f_tax_ids_used(?::integer[]) as adad"_s,
                                                     {QString(u'{' + imported.join(u',') + u'}')});
        if (used > 0)
            patern->traybaloon(kTaxIdsUsed.arg(used), patern_texts::kAttention);
    }
}
