#pragma once
// What one scan carries from page to page: the target file, its stream, the graphic that
// writes the pages into it and the pages written so far.
#include <QFile>
#include <QString>

#include <memory>

class QImage;

// Writes scanned pages into the scan's stream, as a PDF or a TIFF.
class ScanGraphic {
public:
    virtual ~ScanGraphic() = default;
    // False with `error` set when the page cannot be written.
    virtual bool addPage(const QImage& page, quint16 xDpi, quint16 yDpi, QString* error) = 0;
    // Completes the file after the last page.
    virtual bool finish(QString* error) = 0;

    // The graphic for the file's extension (".pdf" or ".tif"), writing into `stream`.
    static std::unique_ptr<ScanGraphic> forFile(const QString& fileName, QFile* stream);
};

struct TScanInfo {
    bool MultiPage = true;
    std::unique_ptr<ScanGraphic> Graphic;
    QString FileName;
    std::unique_ptr<QFile> Stream;
    int ImageCount = 0;
};
