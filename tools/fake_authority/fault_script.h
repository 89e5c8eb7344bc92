#pragma once
// Failures a test scripts per path: a status, a body, a delay, a member left out of the
// answer, for a number of requests or for all of them.
#include "tax_exchange/core/json_value.h"
#include "tax_exchange/core/result.h"

#include <QList>
#include <QString>
#include <mutex>
#include <optional>

struct Fault {
    QString path;                // an endpoint ("GET_TOKEN"), a path after the base, or "*" for every path
    QString base;                // "production", "sandbox", or empty for both
    int status = 0;              // answer this status instead of the real answer (0: the real status)
    std::optional<QString> body; // answer this body instead of the real answer
    QString contentType;         // of a scripted body; JSON when empty
    QString location;            // a Location header of the scripted answer (redirects)
    int delayMs = 0;             // wait this long before answering
    QString missing;             // leave this member out of the real answer ("result.data.token")
    int times = -1;              // how many requests it applies to; -1 every request
    int trickleMs = 0;           // send the answer one byte at a time, this long after each
    int nest = 0;                // answer a generated body: this many nested arrays ...
    int size = 0;                // ... around zeros that make it about this many bytes
    bool hangUp = false;         // handle the request, then close the connection without a whole answer
    // Applies only to a request on a kept connection (one that served an earlier request): the
    // request is not handled and the connection closes without a byte of answer, as when a
    // server closes an idle kept connection just as the next request comes.
    bool closeKept = false;
    // The request is handled as usual (an invoice packet is stored), and then the scripted
    // status and body replace its answer: a gateway in front of the authority that answers
    // 502 or 504 after the authority took the packet.
    bool taken = false;

    // The generated body, when nest or size asks for one.
    std::optional<QString> generatedBody() const;

    // The JSON form: {"path":..., "base":..., "status":..., "body":..., "contentType":...,
    // "location":..., "delay":ms, "missing":..., "times":n, "trickle":ms, "nest":levels,
    // "size":bytes, "hangUp":true, "closeKept":true, "taken":true}.
    static exchange::Result<Fault> fromJson(const exchange::JsonValue& v);
    exchange::JsonValue toJson() const;
    bool replacesAnswer() const { return status != 0 || body.has_value() || nest > 0 || size > 0; }
};

class FaultScript {
public:
    void add(const Fault& f);
    void clear();
    // The first fault that applies to a request, counted as used. `kept`: the request came on
    // a connection that served an earlier one.
    std::optional<Fault> take(const QString& base, const QString& endpoint, const QString& path, bool kept);

private:
    std::mutex mutex_;
    QList<Fault> faults_;
};
