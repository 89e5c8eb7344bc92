// Tpatern: the Persian texts of the components (Qt's own dialogs and the grid views).
#include "foundation/upatern.h"

#include "foundation/patern_texts.h"
#include "foundation/service_texts.h"

#include <QCoreApplication>
#include <QTranslator>

using namespace Qt::StringLiterals;

void Tpatern::langer()
{
    auto next = std::make_unique<QTranslator>(this);
    if (!next->load(appdir() + u"data/farsi.qm"_s)) {
        traybaloon(service_texts::kLanguageFailed, patern_texts::kAttention);
        return;
    }
    // A second login loads the file again in place of the first.
    if (locale_) {
        QCoreApplication::removeTranslator(locale_);
        delete locale_;
    }
    locale_ = next.release();
    QCoreApplication::installTranslator(locale_);
}
