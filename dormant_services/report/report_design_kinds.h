#pragma once
// What the designer offers for each object kind: the settings it shows, their checks, and the
// size and settings a new object starts with.
#include "dormant_services/report/report_model.h"

#include <QStringList>

namespace report_design {

QStringList settingsOf(report::ObjectKind k);
// Throws RuntimeError naming the setting when the value cannot serve (empty is always allowed).
void checkSetting(report::ObjectKind k, const QString& key, const QString& value);
QRectF defaultRect(report::ObjectKind k);
QMap<QString, QString> defaultSettings(report::ObjectKind k);

} // namespace report_design
