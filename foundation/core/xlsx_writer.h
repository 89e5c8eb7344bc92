#pragma once
// A new .xlsx workbook written through libxlsxwriter beside its target and renamed into place
// only when it is complete, so a failed write never leaves half a file under the target's name
// (an older file of that name stays until the new one replaces it).
#include <QString>

#include <xlsxwriter.h>

class XlsxWriter {
public:
    // `file` is the workbook's final name; libxlsxwriter keeps its working files in `tmpDir`.
    // `rowByRow`: each sheet is written one row after another and a row, once left, is kept on
    // disk, not in memory (cells of a row left earlier can no longer be written).
    // Throws RuntimeError when the workbook cannot be started.
    XlsxWriter(const QString& file, const QString& tmpDir, bool rowByRow = false);
    // A workbook not committed is dropped with its partial file.
    ~XlsxWriter();
    XlsxWriter(const XlsxWriter&) = delete;
    XlsxWriter& operator=(const XlsxWriter&) = delete;

    lxw_workbook* book() const { return wb_; }
    // A new sheet; an empty name gives the default "SheetN".
    lxw_worksheet* addSheet(const QString& name = {});
    // Cell writes of Qt values; a text is cut to the longest a cell holds.
    static void writeText(lxw_worksheet* ws, int row, int col, const QString& text, lxw_format* format = nullptr);
    static void writeNumber(lxw_worksheet* ws, int row, int col, double v, lxw_format* format = nullptr);

    // Finishes the workbook and puts it under its name; throws RuntimeError on failure.
    void commit();

    const QString& file() const { return file_; }

private:
    QString file_, part_;
    QByteArray tmpDir_;
    lxw_workbook* wb_ = nullptr;
};
