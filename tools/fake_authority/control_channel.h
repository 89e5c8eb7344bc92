#pragma once
// Commands a test gives the running server on its standard input, one JSON object a line;
// each is answered with one JSON line on standard output ({"ok":true,"cmd":...} or
// {"ok":false,"cmd":...,"error":...}):
//   {"cmd":"fault", <fault members>}      adds a scripted failure
//   {"cmd":"clear_faults"}
//   {"cmd":"outcome","status":S,"error":[...],"warning":[...]}   outcome of later invoices
//   {"cmd":"set_outcome","referenceNumber":R,"status":S,...}     outcome of an accepted one
//   {"cmd":"inquiry_lag","ms":N}   invoices accepted later are "not found" for N ms
//   {"cmd":"expire_tokens"}
//   {"cmd":"ping"}
//   {"cmd":"quit"}
// The end of standard input ends nothing unless --exit-with-stdin says so, so the server also
// runs detached from a terminal; a controlling test passes it, so that its death stops the server.
#include <QByteArray>
#include <QString>
#include <functional>
#include <thread>

namespace exchange {
class JsonValue;
}
class AuthorityState;
class FaultScript;
class Stopper;

class ControlChannel {
public:
    ControlChannel(FaultScript& faults, AuthorityState& state, Stopper& stopper, std::function<void()> quit,
                   bool quitAtEnd);
    ~ControlChannel();
    void start();

    // Handles one command line and returns the answer line (without its line break).
    QByteArray handle(const QByteArray& line);

private:
    void loop();
    // The inquiry_lag command; returns its error, empty when done.
    QString setInquiryLag(const exchange::JsonValue& v);

    FaultScript& faults_;
    AuthorityState& state_;
    Stopper& stopper_;
    std::function<void()> quit_;
    bool quitAtEnd_;
    std::thread thread_;
};

// Writes one line to standard output and flushes it; safe from any thread.
void writeOutputLine(const QByteArray& line);
