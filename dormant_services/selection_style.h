#pragma once
// The shared selection style's colour (red 255, green 255, blue 81): the focused editor's
// background.
#include <QColor>

inline QColor selectionColour()
{
    return QColor(255, 255, 81);
}
