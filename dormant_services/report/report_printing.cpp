// Printing prepared pages through QPrinter (CUPS).
#include "dormant_services/report/report_services.h"

#include "dormant_services/device_texts.h"
#include "dormant_services/report/report_render.h"
#include "dormant_services/report/report_texts.h"
#include "foundation/core/errors.h"

#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

using namespace Qt::StringLiterals;

namespace {

// Converts the paper's report-pixel size back to mm and sets it as portrait with zero margins,
// taking width and height as they are.
QPageLayout layoutFor(const report::PageSetup& s)
{
    const QPageSize size(QSizeF(s.paperWidthPx() / report::kPixelsPerMm, s.paperHeightPx() / report::kPixelsPerMm),
                         QPageSize::Millimeter);
    return QPageLayout(size, QPageLayout::Portrait, QMarginsF());
}

} // namespace

bool ReportServices::print(Report& r, bool showDialog, QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    // The report's printer "پيش فرض" (or none) is the system's default one.
    if (!r.printerName.isEmpty() && r.printerName != report_texts::kDefaultPrinter) {
        // A named printer is used only if the system knows it; otherwise the call throws, unless a
        // printerSetup hook is set to deal with it.
        if (!QPrinterInfo::printerInfo(r.printerName).isNull())
            printer.setPrinterName(r.printerName);
        else if (!printerSetup)
            throw RuntimeError(device_texts::kPrinterNotFound + u'\r' + r.printerName);
    }
    // At least one copy, even if r.copies is 0 or negative.
    printer.setCopyCount(qMax(1, r.copies));
    // Full-page mode puts the origin at the paper's corner, which is the origin paintPage assumes.
    printer.setFullPage(true);
    if (!r.prepared.empty())
        printer.setPageLayout(layoutFor(r.prepared.front().page));
    // The hook runs after these defaults, so its settings win.
    if (printerSetup)
        printerSetup(printer);
    if (showDialog) {
        QPrintDialog d(&printer, parent);
        if (d.exec() != QDialog::Accepted)
            return false;
    }
    QPainter p;
    if (!p.begin(&printer))
        throw RuntimeError(device_texts::kPrinterNotFound + u'\r' + printer.printerName());
    // Report pixels are 96 per inch; a 1200 dpi printer gives a scale of 12.5.
    const double scale = printer.resolution() / 96.0;
    for (std::size_t i = 0; i < r.prepared.size(); ++i) {
        if (i > 0) {
            // Each later page sets its own paper before newPage, so pages of mixed sizes print at
            // their own sizes.
            printer.setPageLayout(layoutFor(r.prepared[i].page));
            printer.newPage();
        }
        report_render::paintPage(p, r.prepared[i], scale);
    }
    p.end();
    return true;
}
