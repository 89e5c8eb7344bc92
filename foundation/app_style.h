#pragma once
// The program's look for every window: right-to-left and a Persian-capable font.
class QApplication;

namespace app_style {
void apply(QApplication& app);
}
