#pragma once
// Painting the object kinds beyond text, lines and pictures, each in its box at the painter's
// origin (`local` in device pixels, `scale` device pixels to a report pixel).
#include "dormant_services/report/report_model.h"

class QPainter;

namespace report_paint {

void checkBox(QPainter& p, const report::ReportObject& o, const QRectF& local, double scale);
void gradient(QPainter& p, const report::ReportObject& o, const QRectF& local);
void richText(QPainter& p, const report::ReportObject& o, const QRectF& local, double scale);
void barcode(QPainter& p, const report::ReportObject& o, const QRectF& local);
void chart(QPainter& p, const report::ReportObject& o, const QRectF& local, double scale);

} // namespace report_paint
