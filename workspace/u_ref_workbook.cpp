// Tfm_ref: the identifier workbook (export and import) and the download of the general list.
#include "workspace/u_ref.h"

#include "foundation/core/text_rules.h"
#include "foundation/core/xlsx_reader.h"
#include "foundation/core/xlsx_writer.h"
#include "foundation/data_grid.h"
#include "foundation/dataset.h"
#include "foundation/main_window_link.h"
#include "foundation/patern_texts.h"
#include "foundation/upatern.h"
#include "ui_u_ref.h"
#include "workspace/u_ref_texts.h"

#include <QFile>
#include <QLocale>
#include <QProgressBar>

using namespace Qt::StringLiterals;
using namespace ref_texts;

namespace {

// The identifier workbook's columns; the program fills and reads only some of them.
const QStringList kHeadings{u"id"_s,
                            u"type"_s,
                            u"Date"_s,
                            u"RunDate"_s,
                            u"ExpirationDate"_s,
                            u"SpecialOrGeneral"_s,
                            u"TaxableOrFree"_s,
                            u"Vat"_s,
                            u"VatCustomPurposes"_s,
                            u"DescriptionOfID"_s};
// Indices into kHeadings, namely id, type, Vat and DescriptionOfID. Export and import use the same
// indices, so an exported workbook reads back. Row 0 holds the headings and data starts at row 1.
constexpr int kColId = 0, kColType = 1, kColVat = 7, kColName = 9;
// Ten sheets are added, but only the first receives headings and rows.
constexpr int kSheets = 10;

} // namespace

void Tfm_ref::dxBarButton10Click()
{
    GridTableView* g = ui->tssstt;
    patern->cxgrid_check_select(g, kToWorkbookAsk, true);
    const QString file = patern->sd_file(u"*.xlsx"_s);
    if (file.isEmpty())
        patern->raiser(kNoFileChosen);

    XlsxWriter out(file, Tpatern::tempdir());
    lxw_worksheet* first = out.addSheet();
    for (int i = 1; i < kSheets; ++i)
        out.addSheet();
    for (int c = 0; c < kHeadings.size(); ++c)
        XlsxWriter::writeText(first, 0, c, kHeadings[c]);

    const QVariantList keys = g->selectedKeys();
    const qint64 n = keys.size();
    // Selected key i goes to row i + 1, so three keys fill rows 1 to 3. focusKey makes that row
    // current in tbl_sstt, so the field reads below come from it. A key it cannot focus leaves its
    // row empty, and the progress still advances.
    for (qint64 i = 0; i < n; ++i) {
        if (g->focusKey(keys[i])) {
            const int row = int(i) + 1;
            XlsxWriter::writeText(first, row, kColId, tbl_sstt->field(u"sstid"_s).asString());
            XlsxWriter::writeText(first, row, kColType, tbl_sstt->field(u"noe"_s).asString());
            XlsxWriter::writeText(first, row, kColVat, tbl_sstt->field(u"vra"_s).asString());
            XlsxWriter::writeText(first, row, kColName, tbl_sstt->field(u"sstt"_s).asString());
        }
        patern->prog_pos(i, n, false, kExportProgress);
    }
    out.commit();
    patern->openfile(out.file(), QString());
}

void Tfm_ref::dxBarButton4Click()
{
    const QString file = patern->op_file(u"*.xlsx"_s, QString());
    if (file.isEmpty())
        patern->abortSilently();
    // The answer reaches the procedure as the integer 1 or 0.
    const int check = patern->chmsg(kCheckAsk) ? 1 : 0;
    const bool generalOnly = patern->chmsg(kGeneralOnlyAsk);

    xlsx::Workbook book;
    QString error;
    if (!book.load(file, &error))
        patern->raiser(error);
    // Only the first sheet is read, and row 0 is skipped as the headings.
    const xlsx::Sheet& sheet = book.sheets().first();
    const int last = sheet.lastRow();
    for (int r = 1; r <= last; ++r) {
        const QString id = sheet.text(r, kColId), type = sheet.text(r, kColType);
        const QString vat = sheet.text(r, kColVat), name = sheet.text(r, kColName);
        // With generalOnly, a row is skipped unless its type contains kGeneral, whatever the case.
        if (generalOnly && !type.contains(kGeneral, Qt::CaseInsensitive))
            continue;
        if (!text::isBlank(id)) {
            bool ok = false;
            // The C locale accepts only a dot as the decimal separator, so "9.5" parses and "9,5"
            // fails. A blank rate fails as well, and it stops the import at that row.
            const double rate = QLocale::c().toDouble(text::trim(vat), &ok);
            // The rows before this one stay stored.
            if (!ok)
                patern->raiser(kRateNotNumber.arg(r + 1).arg(id, vat));
            patern->execsql(u"select sp_mal_check_shenase(?::text, ?::text, ?::text, ?::numeric, ?::integer)"_s,
                            {id, name, type, rate, check});
        }
        patern->prog_pos(r - 1, last, true, kImportProgress);
    }
    patern->activedataset(tbl_sstt, QString());
    patern->free_log_sql(false, 0, patern->main_database);
    patern->traybaloon(kDone, patern_texts::kAttention);
    // The bar is set to 100, or to its maximum when that is smaller.
    if (QProgressBar* bar = main_window_link ? main_window_link->progressBar() : nullptr)
        bar->setValue(qMin(100, bar->maximum()));
}

void Tfm_ref::b_amomiClick()
{
    // An earlier copy in the application folder is deleted first, before the question is asked.
    const QString file = Tpatern::appdir() + u"shenase_sstt.xlsx"_s;
    if (QFile::exists(file))
        QFile::remove(file);
    patern->checkermsg(kDownloadAsk);
    patern->dl_file(patern->httper, patern->settings.downloadServer + u"downlod/tavrix/general.xlsx"_s, file, false,
                    patern->downloadBounds.identifierList);
    patern->open_explorer(Tpatern::appdir());
    if (patern->chmsg(kShowFileAsk))
        patern->openfile(file, QString());
}
