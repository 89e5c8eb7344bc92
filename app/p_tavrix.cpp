#include "app/p_tavrix.h"

#include "foundation/app_style.h"
#include "foundation/upatern.h"

#include <QApplication>
#include <QMainWindow>

using namespace Qt::StringLiterals;

int runProgram(int argc, char* argv[])
{
    QApplication app(argc, argv);
    app_style::apply(app);

    QMainWindow fm_main;
    fm_main.setObjectName(u"fm_main"_s);
    fm_main.setWindowTitle(u"fm_main"_s);
    Tpatern services;
    services.loadSettings();

    fm_main.show();
    return app.exec();
}
