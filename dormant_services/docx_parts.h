/*
 * Inline constants, so every file that includes this header shares one QString for each. They hold
 * the XML namespace URIs of WordprocessingML, DrawingML pictures and package relationships, and
 * the relationship type that marks an image part.
 */
#pragma once
// The namespaces and relationship types of a Word document's parts.
#include <QString>

namespace docx_parts {
inline const QString kWordNs = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
inline const QString kPackageRelNs = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
inline const QString kRelNs = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
inline const QString kImageRelType =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/image");
inline const QString kDrawingNs =
    QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing");
inline const QString kDrawingMainNs = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main");
inline const QString kPictureNs = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/picture");
} // namespace docx_parts
