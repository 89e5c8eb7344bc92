// Tpatern: a grid's rows as an .xlsx workbook (libxlsxwriter).
#include "foundation/upatern.h"

#include "foundation/core/xlsx_writer.h"
#include "foundation/data_grid.h"
#include "foundation/grid_cell_view.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>

using namespace Qt::StringLiterals;

namespace {

// Keeps a name that already ends in .xlsx (in any case) and otherwise replaces its last suffix:
// "out/report.xls" and "out/report" both become "out/report.xlsx".
QString xlsxName(const QString& aFileName)
{
    const QFileInfo fi(aFileName);
    if (fi.suffix().compare(u"xlsx"_s, Qt::CaseInsensitive) == 0)
        return aFileName;
    return QDir(fi.path()).filePath(fi.completeBaseName() + u".xlsx"_s);
}

// Milliseconds go into the fractional seconds, so 12:30:05.250 gives sec 5.25.
lxw_datetime toLxw(const QDateTime& t)
{
    lxw_datetime d{};
    d.year = t.date().year();
    d.month = t.date().month();
    d.day = t.date().day();
    d.hour = t.time().hour();
    d.min = t.time().minute();
    d.sec = t.time().second() + t.time().msec() / 1000.0;
    return d;
}

} // namespace

void Tpatern::cxexportxls(GridTableView* g, const QString& aFileName)
{
    Dataset* ds = g->dataset();
    // A grid without a dataset writes no file at all.
    if (!ds)
        return;
    XlsxWriter out(xlsxName(aFileName), tempdir());
    lxw_workbook* wb = out.book();
    lxw_worksheet* ws = out.addSheet();
    if (g->layoutDirection() == Qt::RightToLeft)
        worksheet_right_to_left(ws);
    lxw_format* head = workbook_add_format(wb);
    format_set_bold(head);
    lxw_format* when = workbook_add_format(wb);
    format_set_num_format(when, "yyyy/mm/dd hh:mm:ss");
    lxw_format* day = workbook_add_format(wb);
    format_set_num_format(day, "yyyy/mm/dd");

    const QStringList fields = g->visibleFields();
    const QHeaderView* header = g->cells()->horizontalHeader();
    // Row 0 holds the bold column captions; the data starts in row 1, one sheet column per visible
    // field in view order.
    for (int c = 0; c < fields.size(); ++c) {
        const auto col = lxw_col_t(c);
        XlsxWriter::writeText(ws, 0, c, g->columnCaption(fields[c]), head);
        const int px = header->sectionSize(g->sourceColumn(fields[c]));
        // Width in characters from the header's pixel width at about 7 px each, kept within 8 to
        // 80: 350 px gives 50, 30 px gives 8.
        worksheet_set_column(ws, col, col, qBound(8.0, px / 7.0, 80.0), nullptr);
    }
    // Every row the view shows (not only the selected ones), each value in its own type.
    for (int r = 0; r < g->shownRowCount(); ++r) {
        const auto row = lxw_row_t(r + 1);
        for (int c = 0; c < fields.size(); ++c) {
            const auto col = lxw_col_t(c);
            const int fi = ds->fieldIndex(fields[c]);
            const QVariant v = g->shownValue(r, fields[c]);
            // Fields the dataset does not know and null values leave their cell empty.
            if (fi < 0 || !v.isValid() || v.isNull())
                continue;
            // Numeric types become numbers, booleans become boolean cells, and dates and
            // date-times become date cells with their format; every other type is written as text.
            switch (ds->fieldDef(fi).type) {
            case FieldType::Integer:
            case FieldType::LargeInt:
            case FieldType::Currency:
            case FieldType::Float:
                worksheet_write_number(ws, row, col, v.toDouble(), nullptr);
                break;
            case FieldType::Boolean:
                worksheet_write_boolean(ws, row, col, v.toBool() ? 1 : 0, nullptr);
                break;
            case FieldType::DateTime: {
                lxw_datetime d = toLxw(v.toDateTime());
                worksheet_write_datetime(ws, row, col, &d, when);
                break;
            }
            case FieldType::Date: {
                // A Date is written as midnight of that day, shown with the date-only format.
                lxw_datetime d = toLxw(QDateTime(v.toDate(), QTime(0, 0)));
                worksheet_write_datetime(ws, row, col, &d, day);
                break;
            }
            default:
                XlsxWriter::writeText(ws, r + 1, c, v.toString());
            }
        }
    }
    // The workbook is written to disk only here.
    out.commit();
}
