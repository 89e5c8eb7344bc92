// The PDF and TIFF graphics of a scan.
#include "dormant_services/scan_info.h"
#include "dormant_services/tiff_file.h"

#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

using namespace Qt::StringLiterals;

namespace {

// One page per scanned page, each the size of the page at its resolution.
class PdfGraphic final : public ScanGraphic {
public:
    explicit PdfGraphic(QFile* stream) : stream_(stream) {}
    ~PdfGraphic() override
    {
        if (painter_.isActive())
            painter_.end();
    }

    bool addPage(const QImage& page, quint16 xDpi, quint16 yDpi, QString* error) override
    {
        const double xd = xDpi ? xDpi : 72;
        const double yd = yDpi ? yDpi : 72;
        const QPageSize size(QSizeF(page.width() / xd, page.height() / yd), QPageSize::Inch,
                             QString(), QPageSize::ExactMatch);
        if (!writer_) {
            // The writer is made with the first page, so a scan without pages leaves the file empty.
            writer_ = std::make_unique<QPdfWriter>(stream_);
            writer_->setResolution(int(xd));
            writer_->setPageMargins(QMarginsF(0, 0, 0, 0));
            writer_->setPageSize(size);
            if (!painter_.begin(writer_.get())) {
                *error = u"PDF"_s;
                return false;
            }
        } else {
            writer_->setPageSize(size);
            if (!writer_->newPage()) {
                *error = u"PDF"_s;
                return false;
            }
        }
        // The writer's resolution is the horizontal one; the height follows the vertical one.
        painter_.drawImage(QRectF(0, 0, page.width(), page.height() * xd / yd), page);
        return true;
    }

    bool finish(QString* error) override
    {
        if (painter_.isActive() && !painter_.end()) {
            *error = u"PDF"_s;
            return false;
        }
        writer_.reset();
        return true;
    }

private:
    QFile* stream_;
    std::unique_ptr<QPdfWriter> writer_;
    QPainter painter_;
};

class TiffGraphic final : public ScanGraphic {
public:
    explicit TiffGraphic(QFile* stream) : stream_(stream) {}
    bool addPage(const QImage& page, quint16 xDpi, quint16 yDpi, QString* error) override
    {
        // Opened with the first page: libtiff writes its header at once.
        if (!writer_)
            writer_ = std::make_unique<TiffWriter>(stream_);
        return writer_->addPage(page, xDpi, yDpi, error);
    }
    bool finish(QString* error) override { return !writer_ || writer_->finish(error); }

private:
    QFile* stream_;
    std::unique_ptr<TiffWriter> writer_;
};

} // namespace

std::unique_ptr<ScanGraphic> ScanGraphic::forFile(const QString& fileName, QFile* stream)
{
    if (fileName.endsWith(u".pdf"_s, Qt::CaseInsensitive))
        return std::make_unique<PdfGraphic>(stream);
    if (fileName.endsWith(u".tif"_s, Qt::CaseInsensitive))
        return std::make_unique<TiffGraphic>(stream);
    return nullptr;
}
