#pragma once
// The one blocking HTTPS request of the exchange: a JSON body posted to one address over
// HTTP/1.1, TLS 1.2 or later with the server's certificate and host name checked against the
// system's roots and the installation's extra CA file (TLS errors are never ignored). The
// request waits in a local event loop that takes no user input, bounded as a whole by the read
// time-out, redirects included.
#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>

class QNetworkAccessManager;

struct ApiRequest {
    QString url;
    QByteArray body;   // UTF-8, sent as it is
    QString accept;    // the Accept header; none when empty
    QString timestamp; // the requestTraceId and timestamp headers; none when empty
    QString bearer;    // the token of the Authorization header; none when empty
    int readTimeoutMs = 60000;
    // Follows redirects within the address's own scheme, host and port; one that leads
    // elsewhere ends the request, so the token and the signed body never go there. Without it
    // a 3xx status is an answer like any other.
    bool followRedirects = true;
};

struct ApiAnswer {
    int status = 0;
    bool success() const { return status >= 200 && status < 300; }
    QString statusLine; // "HTTP/1.1 400 Bad Request"
    QByteArray body;
    // Sent more than once: the kept connection it first went on was found closed by the server
    // before any byte of an answer, and it went again on a fresh one.
    bool retried = false;
};

// Nanoseconds the requests have waited for their answers, for the benchmarks.
inline std::atomic<long long> requestWaitNs{0};

// The largest answer body read; a larger one ends the request with a message.
inline constexpr qint64 kMaxAnswerBytes = 1024 * 1024;

// Posts the request with `client`, whose connections are kept for its next requests. When the
// server has closed a kept connection, the request goes again on a fresh one (Qt does so
// itself; where it gives up, this does once more), but only when not a byte of an answer came
// back on the closed one: never after a time-out or a part of an answer. The send log gets the request line, the headers (the
// Authorization value masked) and the body, as 7-bit text, for every request sent (a followed
// redirect too). Every status is an answer (the body read whatever the status); no status at
// all (no connection, TLS failure, time-out), a body over kMaxAnswerBytes and a redirect that
// is not followed throw a RuntimeError with a message for the user.
ApiAnswer postRequest(QNetworkAccessManager& client, const ApiRequest& request, const QString& extraCaFile,
                      const std::function<void(const QString&)>& sendLog);

// The value the send log and every shown text put in place of a token.
QString secretMask();
