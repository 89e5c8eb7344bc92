#include "app/p_tavrix.h"

#include "foundation/app_style.h"
#include "foundation/u_dm.h"
#include "foundation/upatern.h"
#include "workspace/u_fm_tavrixl.h"

#include <QApplication>

int runProgram(int argc, char* argv[])
{
    QApplication app(argc, argv);
    app_style::apply(app);
    Tpatern::loadQtTexts();

    // The main window first, then the shared services and the data module: the window's
    // first show (the login) finds all three.
    Tfm_main main_window;
    Tpatern services;
    Tdm data_module;
    services.loadSettings();

    main_window.show();
    return app.exec();
}
