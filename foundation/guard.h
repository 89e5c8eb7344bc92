#pragma once
// Every entry point from Qt (button, action, timer, close event, a dataset event fired by a
// widget) runs through guard(): a SilentAbort ends the command quietly, any other failure
// is shown to the user, and nothing crosses back into Qt.
#include <QObject>
#include <functional>

void guard(const std::function<void()>& fn);

// Where guard() shows the failures it catches (the shared services object sets it).
void setGuardErrorSink(std::function<void(const QString&)> sink);

// Connects a signal to a handler member that runs through guard().
template <typename Sender, typename Signal, typename Receiver>
QMetaObject::Connection onSignal(Sender* sender, Signal signal, Receiver* receiver, void (Receiver::*handler)())
{
    return QObject::connect(sender, signal, receiver, [receiver, handler] { guard([&] { (receiver->*handler)(); }); });
}
