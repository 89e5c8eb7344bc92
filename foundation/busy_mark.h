#pragma once
// One busy mark for the whole program. A command that touches the invoice list, the token
// cache or the session holds it for its length; a request holds it while it waits for its
// answer, since its local loop still runs timers. A command or timer tick that finds it set
// does nothing (the engine tries again at its next tick).
#include "foundation/guard.h"

// The program's mark.
bool& programBusy();

// Holds the mark for the life of one command; a command that finds it set already does
// nothing (its scope reports not entered and leaves the mark alone).
class BusyScope {
public:
    explicit BusyScope(bool& flag = programBusy()) : flag_(flag), entered_(!flag) { flag_ = true; }
    ~BusyScope()
    {
        if (entered_)
            flag_ = false;
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
    bool entered() const { return entered_; }

private:
    bool& flag_;
    bool entered_;
};

// Sets the mark for the life of one pending request, whatever held it before.
class PendingMark {
public:
    PendingMark() : was_(programBusy()) { programBusy() = true; }
    ~PendingMark() { programBusy() = was_; }
    PendingMark(const PendingMark&) = delete;
    PendingMark& operator=(const PendingMark&) = delete;

private:
    bool was_;
};

// Connects a signal to a command that runs through guard() under the mark, or not at all
// while another command or a request is under way.
template <typename Sender, typename Signal, typename Receiver>
QMetaObject::Connection onIdleSignal(Sender* sender, Signal signal, Receiver* receiver, void (Receiver::*handler)())
{
    return QObject::connect(sender, signal, receiver, [receiver, handler] {
        const BusyScope scope;
        if (scope.entered())
            guard([&] { (receiver->*handler)(); });
    });
}
