// Tfm_main: an invoice workbook read back as new invoices of the current company, with their
// lines. Every value reaches the database through the dataset's fields, bound; a column names
// one of the dataset's own fields or stops the import.
#include "workspace/u_fm_tavrixl.h"

#include "foundation/core/errors.h"
#include "foundation/core/xlsx_reader.h"
#include "foundation/u_dm.h"
#include "foundation/upatern.h"
#include "ui_u_fm_tavrixl.h"
#include "workspace/busy_scope.h"
#include "workspace/invoice_workbook.h"

#include <QHash>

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

// Posts the row `fill` builds in an appended record; a failure drops that record and goes on.
template <typename Fill> void appendRow(Dataset& ds, Fill fill)
{
    ds.append();
    try {
        fill();
        ds.post();
    } catch (...) {
        if (ds.editing())
            ds.cancel();
        throw;
    }
}

// The datasets stay writable for the length of the import.
class Writable {
public:
    explicit Writable(Dataset& ds) : ds_(ds), was_(ds.readOnly()) { ds.setReadOnly(false); }
    ~Writable() { ds_.setReadOnly(was_); }
    Writable(const Writable&) = delete;
    Writable& operator=(const Writable&) = delete;

private:
    Dataset& ds_;
    bool was_;
};

} // namespace

void Tfm_main::dxBarButton4Click()
{
    BusyScope scope(busy);
    if (!scope.entered())
        return;
    const QString file = patern->op_file(u"*.xlsx"_s, QString());
    if (file.isEmpty())
        patern->abortSilently();
    patern->checkermsg(kReadAsk);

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
    const Writable headerWritable(h), bodyWritable(b);
    const SheetColumns headerColumns(headers, h), lineColumns(lines, b);

    // The line rows of each key, in sheet order: one pass over the line sheet.
    QHash<QString, QList<int>> linesOf;
    for (int r = kFirstDataRow; r <= lines.lastRow(); ++r)
        if (const QString key = lines.text(r, 0); !key.isEmpty())
            linesOf[key] << r;

    QStringList imported; // the new invoices' ids
    const int last = headers.lastRow();
    for (int r = kFirstDataRow; r <= last; ++r) {
        const QString key = headers.text(r, 0);
        if (!key.isEmpty()) {
            appendRow(h, [&] {
                headerColumns.fill(h, r);
                h.field(u"sherkat_id"_s).setValue(dm->tbl_sherkat->field(u"id"_s).value());
            });
            const QVariant id = h.field(u"id"_s).value();
            imported << id.toString();
            for (int line : linesOf.value(key))
                appendRow(b, [&] {
                    lineColumns.fill(b, line);
                    b.field(u"header_id"_s).setValue(id);
                });
        }
        // The last row ends the run, so the bar comes back to rest.
        patern->prog_pos(r - 1, last, true, QString());
    }
    // The counters and the lines follow the invoice the import left current.
    if (h.active() && !h.isEmpty())
        dm->det_refresh();
    // A workbook written from sent invoices carries their tax ids: the send refuses those.
    if (!imported.isEmpty()) {
        const qint64 used = patern->datasetretunadad(u"select dbo.f_tax_ids_used(?::integer[]) as adad"_s,
                                                     {QString(u'{' + imported.join(u',') + u'}')});
        if (used > 0)
            patern->traybaloon(kTaxIdsUsed.arg(used), u"توجه"_s);
    }
}
