// Tpatern: the waits with which long commands keep the window alive.
#include "foundation/upatern.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

void Tpatern::sys_waiter(bool app_pros)
{
    if (app_pros) {
        QCoreApplication::processEvents();
        return;
    }
    // Waits for the next event; the wake-up timer keeps a headless run from stalling.
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(50);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void Tpatern::sys_sleep(int dahom, bool app_pros)
{
    for (int i = 0; i < dahom; ++i) {
        QThread::msleep(100);
        sys_waiter(app_pros);
    }
}
