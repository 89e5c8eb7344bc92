#pragma once
// Reads the cells of an .xlsx workbook as the text they show: shared and inline strings,
// numbers as their cell's number format shows them (General: plain decimals), Booleans as
// TRUE/FALSE. Sheets keep the workbook's order. A file that is not a workbook, whose parts
// expand past a sane size, declare a document type (entities) or lie outside the archive,
// whose XML is broken, or that holds rows, columns or cell texts past the spreadsheet's own
// limits, is refused with a message for the user; nothing is read from it.
#include <QHash>
#include <QList>
#include <QString>

namespace xlsx {

// The largest part of a workbook that is read (sheets, shared strings) once expanded.
inline constexpr qint64 kMaxPartBytes = 256LL * 1024 * 1024;
// The most expanded bytes read from one workbook in all.
inline constexpr qint64 kMaxWorkbookBytes = 1024LL * 1024 * 1024;

// The spreadsheet's own limits: a workbook holding more is damaged.
inline constexpr int kMaxRows = 1048576;
inline constexpr int kMaxCols = 16384;
inline constexpr int kMaxCellChars = 32767;

// A cell reference such as "B12" as a 0-based row and column; false when it is none.
bool cellRef(const QString& ref, int* row, int* col);

class Sheet {
public:
    QString name;

    // The cell's text; empty for a cell that is empty or absent.
    QString text(int row, int col) const { return cells_.value(key(row, col)); }
    // The last row and column that hold a cell, 0-based; -1 for an empty sheet.
    int lastRow() const { return lastRow_; }
    int lastCol() const { return lastCol_; }

    void set(int row, int col, const QString& text);

private:
    static qint64 key(int row, int col) { return (qint64(row) << 20) | qint64(col); }

    QHash<qint64, QString> cells_;
    int lastRow_ = -1, lastCol_ = -1;
};

class Workbook {
public:
    // Reads the whole workbook; false with `error` set when it cannot. A part that expands
    // past `maxPartBytes` refuses the workbook.
    bool load(const QString& file, QString* error, qint64 maxPartBytes = kMaxPartBytes);

    const QList<Sheet>& sheets() const { return sheets_; }

private:
    QList<Sheet> sheets_;
};

} // namespace xlsx
