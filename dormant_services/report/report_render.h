#pragma once
// Prepared pages painted with QPainter: on screen, into images, into PDF. Texts are laid out
// with QTextLayout in their own direction, so Persian runs right to left and stays in its
// logical order in the PDF's text.
#include "dormant_services/report/report_model.h"

#include <QImage>

class QPainter;

namespace report_render {

// Paints the page with its paper's top-left corner at the painter's origin, `scale` device
// pixels to a report pixel.
void paintPage(QPainter& p, const report::PreparedPage& page, double scale);
// One object alone as a PNG on a transparent ground at `dpi` (the HTML export's pictures).
QByteArray objectPng(const report::ReportObject& o, double dpi = 192);
// The page on white at `dpi`.
QImage pageImage(const report::PreparedPage& page, double dpi = 96);
// Every page in one PDF, written whole or not at all; throws RuntimeError.
void writePdf(const report::PreparedPages& pages, const QString& file, const QString& title = {});

} // namespace report_render
