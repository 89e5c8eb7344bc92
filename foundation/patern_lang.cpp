// Tpatern: the Persian texts of the components (Qt's own dialogs and the grid views).
#include "foundation/upatern.h"

#include "foundation/core/app_paths.h"
#include "foundation/patern_texts.h"
#include "foundation/service_texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

using namespace Qt::StringLiterals;

void Tpatern::loadQtTexts()
{
    static QTranslator* qt = nullptr;
    if (qt || !QCoreApplication::instance())
        return;
    auto next = std::make_unique<QTranslator>(QCoreApplication::instance());
    // Qt's installed translations first, then a copy shipped beside the program.
    if (!next->load(u"qtbase_fa"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        !next->load(u"qtbase_fa"_s, app_paths::dataDir()))
        return;
    qt = next.release();
    QCoreApplication::installTranslator(qt);
}

void Tpatern::langer()
{
    // Ours is installed after Qt's, so where both translate a text ours is the one shown.
    loadQtTexts();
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
