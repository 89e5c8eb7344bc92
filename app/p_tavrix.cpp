#include "app/p_tavrix.h"

#include "foundation/app_style.h"
#include "foundation/core/process_setup.h"
#include "foundation/patern_texts.h"
#include "foundation/u_dm.h"
#include "foundation/upatern.h"
#include "workspace/u_fm_tavrixl.h"

#include <QApplication>

int runProgram(int argc, char* argv[])
{
    // Before any file is written or any key is read.
    process_setup::harden();
    process_setup::tuneAllocator();
    QApplication app(argc, argv);
    app_style::apply(app);
    const QString dataProblem = process_setup::provideDataFolder(process_setup::shippedDir());
    Tpatern::loadQtTexts();

    // The main window first, then the shared services and the data module: the window's
    // first show (the login) finds all three.
    Tfm_main main_window;
    Tpatern services;
    Tdm data_module;
    services.loadSettings();
    if (!dataProblem.isEmpty())
        services.traybaloon(dataProblem, patern_texts::kAttention);

    main_window.show();
    return app.exec();
}
