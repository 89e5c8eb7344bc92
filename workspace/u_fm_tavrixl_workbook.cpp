// Tfm_main: the invoice workbook written from the selected invoices, and the plain export of
// the invoice list as the grid shows it.
#include "workspace/u_fm_tavrixl.h"

#include "foundation/core/xlsx_writer.h"
#include "foundation/data_grid.h"
#include "foundation/field_value.h"
#include "foundation/u_dm.h"
#include "foundation/upatern.h"
#include "ui_u_fm_tavrixl.h"
#include "workspace/busy_scope.h"
#include "workspace/invoice_workbook.h"

using namespace Qt::StringLiterals;
using namespace invoice_workbook;

namespace {

// Sheets 2 to 9: a reference list each, its code in column 0 and its text in column 1.
struct ReferenceSheet {
    const char16_t* name;
    const char16_t* codeHeading;
    const char16_t* textHeading;
    Dataset* Tdm::*dataset;
    const char16_t* codeField;
    const char16_t* textField;
    const char16_t* moreText; // joined to the text with "=" when set
};
const ReferenceSheet kReferenceSheets[] = {
    {u"ins نوع", u" ins ", u" نوع ", &Tdm::tbl_ins, u"id", u"noe_work", nullptr},
    {u"status وضعیت", u" status ", u" وضعیت ", &Tdm::tbl_status, u"id", u"status", nullptr},
    {u"الگو inp", u" inp ", u" الگو ", &Tdm::tbl_inp, u"id", u"olgo", nullptr},
    {u"setm روش تسویه", u" setm ", u" روش تسویه ", &Tdm::tbl_setm, u"id", u"ravesh", nullptr},
    {u"inty نوع استعلام", u" inty ", u" نوع استعلام ", &Tdm::tbl_inty, u"id", u"noe_inty", nullptr},
    {u"tob  نوع شخص", u" tob ", u" نوع شخص", &Tdm::tbl_tob, u"id", u"tob", nullptr},
    // The currency's unit text, not its id.
    {u"cut  ارزها", u" cut ", u" نام ارز", &Tdm::tbl_arz_codes, u"yeka", u"namer", u"keshvar"},
    {u"واحد ها mu", u" mu ", u" واحد", &Tdm::tbl_vahed, u"id", u"vahed", nullptr},
};

QString textAt(const Dataset& ds, int row, int field)
{
    return field_value::toText(ds.fieldDef(field), ds.valueAt(row, field));
}

// Row by row: a row once left can no longer be written.
void writeHeadings(lxw_worksheet* ws, const Dataset& ds, const QList<int>& fields)
{
    for (int c = 0; c < fields.size(); ++c) {
        XlsxWriter::writeText(ws, kNameRow, c, ds.fieldDef(fields[c]).name);
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), kColumnWidth, nullptr);
    }
    for (int c = 0; c < fields.size(); ++c)
        XlsxWriter::writeText(ws, kLabelRow, c, ds.fieldDef(fields[c]).displayName());
}

// Every cell as text; an empty value leaves its cell empty.
void writeRow(lxw_worksheet* ws, int sheetRow, const Dataset& ds, int row, const QList<int>& fields)
{
    for (int c = 0; c < fields.size(); ++c)
        if (const QString v = textAt(ds, row, fields[c]); !v.isEmpty())
            XlsxWriter::writeText(ws, sheetRow, c, v);
}

void writeReferenceSheet(XlsxWriter& out, const ReferenceSheet& r)
{
    lxw_worksheet* ws = out.addSheet(QString::fromUtf16(r.name));
    XlsxWriter::writeText(ws, 0, 0, QString::fromUtf16(r.codeHeading));
    XlsxWriter::writeText(ws, 0, 1, QString::fromUtf16(r.textHeading));
    const Dataset& ds = *(dm->*r.dataset);
    if (!ds.active())
        return;
    const int code = ds.fieldIndex(QString::fromUtf16(r.codeField));
    const int text = ds.fieldIndex(QString::fromUtf16(r.textField));
    const int more = r.moreText ? ds.fieldIndex(QString::fromUtf16(r.moreText)) : -1;
    for (int row = 0; row < ds.recordCount(); ++row) {
        QString t = textAt(ds, row, text);
        if (more >= 0)
            t += u'=' + textAt(ds, row, more);
        XlsxWriter::writeText(ws, row + 1, 0, textAt(ds, row, code));
        XlsxWriter::writeText(ws, row + 1, 1, t);
    }
}

} // namespace

void Tfm_main::dxBarButton3Click()
{
    BusyScope scope(busy);
    if (!scope.entered())
        return;
    patern->cxgrid_check_select(ui->table, kToWorkbookAsk, false);
    const QString file = patern->sd_file(u"*.xlsx"_s);
    if (file.isEmpty())
        patern->raiser(kNoFileChosen);
    const int level = patern->chmsg(kFullAsk) ? kFull : kBasic;

    Dataset& h = *dm->tbl_page_header;
    Dataset& b = *dm->tbl_page_body;
    const QList<int> headerFields = fieldsOf(h, level), bodyFields = fieldsOf(b, level);
    // Row by row, so that a workbook of many invoices never sits whole in memory.
    XlsxWriter out(file, Tpatern::tempdir(), true);
    lxw_worksheet* headers = out.addSheet(kHeaderSheetName);
    lxw_worksheet* lines = out.addSheet(kBodySheetName);

    // The headings are the same for every invoice: written once, before the first row.
    int headerRow = kFirstDataRow, lineRow = kFirstDataRow;
    walkSelected(kWriteProgress, [&](qint64) {
        if (headerRow == kFirstDataRow)
            writeHeadings(headers, h, headerFields);
        writeRow(headers, headerRow++, h, h.recNo(), headerFields);
        for (int r = 0; r < b.recordCount(); ++r) {
            // A workbook without lines keeps its line sheet empty, headings too.
            if (lineRow == kFirstDataRow)
                writeHeadings(lines, b, bodyFields);
            writeRow(lines, lineRow++, b, r, bodyFields);
        }
    });
    for (const ReferenceSheet& r : kReferenceSheets)
        writeReferenceSheet(out, r);
    out.commit();
    patern->openfile(out.file(), QString());
}

void Tfm_main::b_g_excellClick()
{
    const QString file = Tpatern::tempdir() + u"grep.xlsx"_s;
    patern->cxexportxls(ui->table, file);
    patern->openfile(file, QString());
}
