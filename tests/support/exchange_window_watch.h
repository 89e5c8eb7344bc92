#pragma once
// Looks, at every turn of the event loop while it lives, for an exchange window: commands that
// only need requests run them on an exchange session and never create one.
#include "tax_exchange/u_sys.h"

#include <QApplication>
#include <QTimer>

struct ExchangeWindowWatch {
    QTimer timer;
    int looks = 0;
    int seen = 0; // looks that found an exchange window

    ExchangeWindowWatch()
    {
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, &timer, [this] {
            ++looks;
            if (fm_sys) {
                ++seen;
                return;
            }
            for (QWidget* w : QApplication::topLevelWidgets())
                if (qobject_cast<Tfm_sys*>(w)) {
                    ++seen;
                    return;
                }
        });
        timer.start();
    }
};
