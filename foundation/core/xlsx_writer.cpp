/*
 * Builds an .xlsx with libxlsxwriter into a part file beside the target, whose name carries a
 * random suffix; only commit moves it onto the target. The destructor closes and deletes a part
 * that was never committed, so a writer dropped after an exception leaves no stray file.
 */
#include "foundation/core/xlsx_writer.h"

#include "foundation/core/errors.h"

#include <QFile>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {

// Excel's limit for the text of one cell.
constexpr qsizetype kMaxCellText = 32767;

RuntimeError cannotCreate(const QString& file)
{
    return RuntimeError(u"Cannot create file \"%1\"."_s.arg(file));
}

} // namespace

XlsxWriter::XlsxWriter(const QString& file, const QString& tmpDir, bool rowByRow)
    : file_(file), part_(file + u'.' + QUuid::createUuid().toString(QUuid::Id128).left(8) + u".part"_s),
      tmpDir_(QFile::encodeName(tmpDir))
{
    lxw_workbook_options options{};
    // An empty directory passes null, so the library uses its own default.
    options.tmpdir = tmpDir_.isEmpty() ? nullptr : tmpDir_.data();
    options.constant_memory = rowByRow ? LXW_TRUE : LXW_FALSE;
    wb_ = workbook_new_opt(QFile::encodeName(part_).constData(), &options);
    if (!wb_)
        throw cannotCreate(file_);
}

XlsxWriter::~XlsxWriter()
{
    if (wb_) {
        workbook_close(wb_);
        QFile::remove(part_);
    }
}

lxw_worksheet* XlsxWriter::addSheet(const QString& name)
{
    const QByteArray n = name.toUtf8();
    // An empty name passes null, so the library picks its default sheet name.
    lxw_worksheet* ws = workbook_add_worksheet(wb_, name.isEmpty() ? nullptr : n.constData());
    if (!ws)
        throw cannotCreate(file_);
    return ws;
}

void XlsxWriter::writeText(lxw_worksheet* ws, int row, int col, const QString& text, lxw_format* format)
{
    // Longer text is cut to its first 32767 UTF-16 units before it becomes UTF-8.
    worksheet_write_string(ws, lxw_row_t(row), lxw_col_t(col), text.left(kMaxCellText).toUtf8().constData(), format);
}

void XlsxWriter::writeNumber(lxw_worksheet* ws, int row, int col, double v, lxw_format* format)
{
    worksheet_write_number(ws, lxw_row_t(row), lxw_col_t(col), v, format);
}

void XlsxWriter::commit()
{
    lxw_workbook* wb = wb_;
    // Cleared before closing, so the destructor never closes it again, even when this throws.
    wb_ = nullptr;
    const lxw_error err = workbook_close(wb);
    if (err != LXW_NO_ERROR) {
        QFile::remove(part_);
        throw RuntimeError(u"%1: %2"_s.arg(file_, QString::fromUtf8(lxw_strerror(err))));
    }
    // rename does not replace an existing file, so the old target is removed first.
    if ((QFile::exists(file_) && !QFile::remove(file_)) || !QFile::rename(part_, file_)) {
        QFile::remove(part_);
        throw cannotCreate(file_);
    }
}
