#pragma once
// Bar codes (Code 128, EAN-13, QR) through libzint's vector output, in the symbol's own units.
#include <QPointF>
#include <QRectF>
#include <QString>

#include <vector>

namespace report_barcode {

struct Shape {
    QSizeF size;
    std::vector<QRectF> bars;
    struct Text {
        QPointF at; // the base line's point the text aligns on
        double size = 0;
        int halign = 0; // 0 centre, 1 left, 2 right
        QString text;
    };
    std::vector<Text> texts;
    bool square = false; // a matrix code keeps its aspect
};

// The kinds known, as a template names them.
bool isKnownType(const QString& type);
// Throws RuntimeError with the reason the data cannot be encoded.
Shape encode(const QString& type, const QString& data);

} // namespace report_barcode
