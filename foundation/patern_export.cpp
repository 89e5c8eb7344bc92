// Tpatern: a grid's rows as an .xlsx workbook (libxlsxwriter).
#include "foundation/upatern.h"

#include "foundation/core/errors.h"
#include "foundation/data_grid.h"
#include "foundation/grid_cell_view.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QUuid>

#include <xlsxwriter.h>

using namespace Qt::StringLiterals;

namespace {

// Excel's limit for the text of one cell.
constexpr qsizetype kMaxCellText = 32767;

QString xlsxName(const QString& aFileName)
{
    const QFileInfo fi(aFileName);
    if (fi.suffix().compare(u"xlsx"_s, Qt::CaseInsensitive) == 0)
        return aFileName;
    return QDir(fi.path()).filePath(fi.completeBaseName() + u".xlsx"_s);
}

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
    if (!ds)
        return;
    const QString file = xlsxName(aFileName);
    // Written beside the target first, so a failed export leaves no half file under its name.
    const QString part = file + u'.' + QUuid::createUuid().toString(QUuid::Id128).left(8) + u".part"_s;
    const QByteArray tmpDir = QFile::encodeName(tempdir());
    lxw_workbook_options options{};
    options.tmpdir = const_cast<char*>(tmpDir.constData());
    lxw_workbook* wb = workbook_new_opt(QFile::encodeName(part).constData(), &options);
    if (!wb)
        throw RuntimeError(u"Cannot create file \"%1\"."_s.arg(file));
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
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
    for (int c = 0; c < fields.size(); ++c) {
        const auto col = lxw_col_t(c);
        worksheet_write_string(ws, 0, col, g->columnCaption(fields[c]).toUtf8().constData(), head);
        const int px = header->sectionSize(g->sourceColumn(fields[c]));
        worksheet_set_column(ws, col, col, qBound(8.0, px / 7.0, 80.0), nullptr);
    }
    // Every row the view shows (not only the selected ones), each value in its own type.
    for (int r = 0; r < g->shownRowCount(); ++r) {
        const auto row = lxw_row_t(r + 1);
        for (int c = 0; c < fields.size(); ++c) {
            const auto col = lxw_col_t(c);
            const int fi = ds->fieldIndex(fields[c]);
            const QVariant v = g->shownValue(r, fields[c]);
            if (fi < 0 || !v.isValid() || v.isNull())
                continue;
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
                lxw_datetime d = toLxw(QDateTime(v.toDate(), QTime(0, 0)));
                worksheet_write_datetime(ws, row, col, &d, day);
                break;
            }
            default:
                worksheet_write_string(ws, row, col, v.toString().left(kMaxCellText).toUtf8().constData(), nullptr);
            }
        }
    }
    const lxw_error err = workbook_close(wb);
    if (err != LXW_NO_ERROR) {
        QFile::remove(part);
        throw RuntimeError(u"%1: %2"_s.arg(file, QString::fromUtf8(lxw_strerror(err))));
    }
    if (QFile::exists(file) && !QFile::remove(file)) {
        QFile::remove(part);
        throw RuntimeError(u"Cannot create file \"%1\"."_s.arg(file));
    }
    if (!QFile::rename(part, file)) {
        QFile::remove(part);
        throw RuntimeError(u"Cannot create file \"%1\"."_s.arg(file));
    }
}
