#pragma once
// Export filters of prepared reports. The kinds the core writes itself: PDF, HTML, CSV,
// plain text, XLSX, Excel 2003 XML, dBase and the bitmap images Qt writes; the others (TIFF, the office formats
// through LibreOffice) are written above the core (report_office.h).
#include "dormant_services/report/report_model.h"

#include <QObject>

enum class ReportExportKind { Pdf,
                              Html,
                              Html5Div,
                              Html4Div,
                              Xls,
                              Xlsx,
                              Biff,
                              Xml,
                              Rtf,
                              Docx,
                              Ods,
                              Odt,
                              Pptx,
                              Csv,
                              Text,
                              Dbf,
                              Bmp,
                              Jpeg,
                              Tiff,
                              Gif,
                              DotMatrix,
                              Mail };

// One export filter and its settings.
class ReportExportFilter : public QObject {
    Q_OBJECT
public:
    ReportExportFilter(ReportExportKind kind, const QString& name, QObject* parent = nullptr);

    ReportExportKind kind;
    QString fileName;
    bool showDialog = true; // ask for the file first
    bool showProgress = true;
    bool useFileCache = true;
    bool overwritePrompt = false;
    int quality = 95;                        // PDF and JPEG
    QString separator = QStringLiteral(";"); // CSV
    bool embedPictures = true;               // HTML: pictures inside the page, else files beside it
    // The file dialog's pattern and the extension of the kind.
    QString extension() const;
    QString caption() const;
};

namespace report_export {

// The memos of a page's rows: memos that share a top line, from the left.
using SheetRow = std::vector<const report::ReportObject*>;
std::vector<SheetRow> layoutRows(const report::PreparedPage& page);
// The rows as the cells of a sheet: from the right when the report reads from the right.
std::vector<SheetRow> sheetRows(const report::PreparedPage& page);
// The rows of a page's texts in reading order (from the right when more of the row's cells
// run right to left than left to right).
std::vector<QStringList> textRows(const report::PreparedPage& page);

// Excel 2003 XML (SpreadsheetML): one sheet of the pages' sheet rows.
QByteArray spreadsheetMl(const report::PreparedPages& pages);
// A dBase III table of the sheet rows: a record a row, the fields F1, F2, ... numeric where
// every cell of the column shows a number, else of the shown texts (UTF-8).
QByteArray dbaseTable(const report::PreparedPages& pages);

// Writes a file whole or not at all: an older file of the name stays until the new one is
// complete. Throws RuntimeError.
void writeFile(const QString& file, const QByteArray& data);

// Writes the pages in a kind the core knows; false when the kind is not one of them.
// Throws RuntimeError when the file cannot be written.
bool write(const report::PreparedPages& pages, const ReportExportFilter& f, const QString& file);

} // namespace report_export
