#pragma once
// The values of the common right-to-left look that the form styling fixes or reads once
// before it walks a window, and the settings its rules give a component: each setting under
// the name the classic editors knew it by ("Alignment", "ImmediatePost", "ClearKey", ...).
// Alignments are visual: right means the right edge whatever the widget's direction.
#include <QColor>
#include <QKeySequence>
#include <QVariantMap>

struct StylingValues {
    bool bid = true;    // right to left: the window and most controls
    bool bid_ex = true; // the same for the date pickers, calendars, plain combo and blob editors
    Qt::Alignment aanchors = Qt::AlignTop | Qt::AlignRight;
    Qt::Alignment aliner = Qt::AlignRight; // text
    bool leftjusti = false;
    bool immpost = true;
    QColor co;                 // background of the editor that has the focus
    QColor dis_co = Qt::black; // text of disabled editors
    QKeySequence cliker = QKeySequence(QKeyCombination(Qt::AltModifier, Qt::Key_Return));
    QKeySequence deler = QKeySequence(Qt::Key_Delete);
    int decimal_palace = 0;
    int afetch = 0;
    bool loockup_open = false;
    QString numberFormat = QStringLiteral("0,");
};

// Setting name -> value; an alignment is the int of its Qt::Alignment.
using StyleSettings = QVariantMap;

inline QVariant alignmentValue(Qt::Alignment a)
{
    return int(a);
}
