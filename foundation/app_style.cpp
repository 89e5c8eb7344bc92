#include "foundation/app_style.h"

#include <QApplication>
#include <QFontDatabase>

using namespace Qt::StringLiterals;

namespace app_style {

void apply(QApplication& app)
{
    QApplication::setOrganizationName(u"belqor"_s);
    QApplication::setApplicationName(u"tavrix"_s);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    const QStringList families = QFontDatabase::families();
    for (const auto& name : {u"Noto Sans Arabic"_s, u"DejaVu Sans"_s}) {
        if (families.contains(name)) {
            QFont f(name);
            f.setPointSize(9);
            app.setFont(f);
            break;
        }
    }
}

} // namespace app_style
