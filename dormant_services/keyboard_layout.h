#pragma once
// The language of the keyboard layout the X server has active (its XKB group).
#include <QByteArray>
#include <QString>

namespace keyboard_layout {

// The ISO 639 code ("eng", "fas", ...) of the active layout's language, by the XKB registry of
// the rules the keyboard was set up with; empty when there is no server or nothing names one.
QString activeLanguage(const QByteArray& displayName = {});

} // namespace keyboard_layout
