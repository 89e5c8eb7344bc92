/*
 * Runs a thread that reads test commands from standard input, splits them into lines and answers
 * each with one JSON line on standard output. Each command is parsed and applied directly to the
 * shared fault script or authority state, or calls the quit callback. The thread ends when the
 * stopper reports stopped or when input ends.
 */
#include "tools/fake_authority/control_channel.h"

#include "tools/fake_authority/authority_state.h"
#include "tools/fake_authority/fault_script.h"
#include "tools/fake_authority/json_build.h"
#include "tools/fake_authority/stopper.h"

#include <cstdio>
#include <mutex>
#include <poll.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using exchange::JsonValue;
using namespace jb;

void writeOutputLine(const QByteArray& line)
{
    // A function-local mutex serialises writers, so answer lines from this thread and output from
    // other threads never mix within a line.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

ControlChannel::ControlChannel(FaultScript& faults, AuthorityState& state, Stopper& stopper,
                               std::function<void()> quit, bool quitAtEnd)
    : faults_(faults), state_(state), stopper_(stopper), quit_(std::move(quit)), quitAtEnd_(quitAtEnd)
{
}

ControlChannel::~ControlChannel()
{
    // join waits for loop to return, which happens within about 200 ms after the stopper reports
    // stopped, or at the end of input.
    if (thread_.joinable())
        thread_.join();
}

void ControlChannel::start()
{
    thread_ = std::thread([this] { loop(); });
}

void ControlChannel::loop()
{
    QByteArray pending;
    while (!stopper_.stopped()) {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        // The 200 ms timeout lets the loop recheck the stopper even when no command comes; a
        // timeout or a failed poll just loops again.
        const int ready = ::poll(&p, 1, 200);
        if (ready <= 0)
            continue;
        char buf[4096];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        // 0 means end of input and a negative value means a read error; both end the thread, and
        // the server quits only when quitAtEnd_ was given.
        if (n <= 0) {
            if (quitAtEnd_)
                quit_();
            return; // no more commands
        }
        // Bytes after the last newline stay in pending until the rest of their line arrives, so a
        // command split across reads is still handled whole. Blank lines get no answer.
        pending.append(buf, qsizetype(n));
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(nl).trimmed();
            pending.remove(0, nl + 1);
            if (!line.isEmpty())
                writeOutputLine(handle(line));
        }
    }
}

QString ControlChannel::setInquiryLag(const JsonValue& v)
{
    const JsonValue* ms = v.member(u"ms");
    bool ok = false;
    // A non-number, or a number with a fraction or exponent that toLongLong rejects, leaves ok
    // false. The upper bound, 24 * 3600 * 1000, is one day.
    const qint64 lag = ms && ms->isNumber() ? ms->text().toLongLong(&ok) : 0;
    if (!ok || lag < 0 || lag > 24 * 3600 * 1000)
        return u"inquiry_lag needs \"ms\": a whole number of milliseconds, 0 to 86400000"_s;
    state_.setInquiryLag(lag);
    return {};
}

QByteArray ControlChannel::handle(const QByteArray& line)
{
    QString cmd, error;
    const auto parsed = JsonValue::parse(QString::fromUtf8(line));
    if (!parsed || !parsed.value().isObject()) {
        error = u"a command is one JSON object"_s;
    } else {
        const JsonValue& v = parsed.value();
        cmd = textOf(v.member(u"cmd"));
        if (cmd == u"fault"_s) {
            const auto f = Fault::fromJson(v);
            if (f)
                faults_.add(f.value());
            else
                error = f.error();
        } else if (cmd == u"clear_faults"_s) {
            faults_.clear();
        } else if (cmd == u"outcome"_s || cmd == u"set_outcome"_s) {
            // Every member except cmd and referenceNumber is handed to Outcome::fromJson, which
            // reports a bad status or list through error.
            JsonValue rest = JsonValue::object();
            for (const exchange::JsonMember& m : v.members())
                if (m.name != u"cmd"_s && m.name != u"referenceNumber"_s)
                    rest.addMember(m.name, m.value);
            const auto o = Outcome::fromJson(rest, &error);
            // outcome sets the default for invoices accepted later. set_outcome changes the named
            // accepted invoice and fails when its reference number is absent or unknown.
            if (o && cmd == u"outcome"_s)
                state_.setDefaultOutcome(*o);
            else if (o && !state_.setOutcome(textOf(v.member(u"referenceNumber")), *o))
                error = u"no invoice has that reference number"_s;
        } else if (cmd == u"inquiry_lag"_s) {
            error = setInquiryLag(v);
        } else if (cmd == u"expire_tokens"_s) {
            state_.expireTokens();
        } else if (cmd == u"quit"_s) {
            quit_();
        } else if (cmd != u"ping"_s) {
            error = u"unknown command"_s;
        }
    }
    // When the line was not a JSON object, cmd is still empty, so the answer carries an empty cmd
    // alongside the error.
    JsonValue answer = obj({{u"ok"_s, boolean(error.isEmpty())}, {u"cmd"_s, str(cmd)}});
    if (!error.isEmpty())
        answer.addMember(u"error"_s, str(error));
    return answer.toCompact().toUtf8();
}
