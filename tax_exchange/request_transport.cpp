#include "tax_exchange/request_transport.h"

#include "foundation/busy_mark.h"
#include "foundation/core/errors.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

// A read time-out of 0 or below would wait without limit; it gets the default bound.
constexpr int kDefaultTimeoutMs = 60000;
constexpr int kMaxRedirects = 5;

using Headers = QList<QPair<QByteArray, QByteArray>>;

// The certificates of the files and folders OpenSSL's SSL_CERT_FILE and SSL_CERT_DIR name: the
// standard way to point OpenSSL programs at another bundle, which Qt itself does not read.
QList<QSslCertificate> opensslEnvironmentRoots()
{
    QList<QSslCertificate> roots;
    const QString file = qEnvironmentVariable("SSL_CERT_FILE");
    if (!file.isEmpty())
        roots += QSslCertificate::fromPath(file, QSsl::Pem);
    const QStringList dirs = qEnvironmentVariable("SSL_CERT_DIR").split(u':', Qt::SkipEmptyParts);
    for (const QString& dir : dirs) {
        const QFileInfoList entries = QDir(dir).entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
        for (const QFileInfo& entry : entries)
            roots += QSslCertificate::fromPath(entry.filePath(), QSsl::Pem);
    }
    return roots;
}

// The system's trusted roots, read once for the process.
const QList<QSslCertificate>& systemRoots()
{
    static const QList<QSslCertificate> roots = [] {
        QList<QSslCertificate> all = QSslConfiguration::systemCaCertificates() + opensslEnvironmentRoots();
        QSet<QSslCertificate> seen;
        all.removeIf([&seen](const QSslCertificate& c) {
            if (seen.contains(c))
                return true;
            seen.insert(c);
            return false;
        });
        return all;
    }();
    return roots;
}

// Setting any CA list switches off Qt's on-demand loading of the system roots, so the list
// holds them too. Built at the first request and again only when the setting names another
// extra file; a file that does not read is tried again at the next request.
QSslConfiguration tlsConfiguration(const QString& extraCaFile)
{
    struct Cached {
        bool built = false;
        QString extraCaFile;
        QSslConfiguration tls;
    };
    static std::mutex mutex;
    static Cached cached;
    const std::lock_guard lock(mutex);
    if (cached.built && cached.extraCaFile == extraCaFile)
        return cached.tls;

    QList<QSslCertificate> roots = systemRoots();
    if (!extraCaFile.isEmpty()) {
        const QList<QSslCertificate> extra = QSslCertificate::fromPath(extraCaFile, QSsl::Pem);
        if (extra.isEmpty())
            throw RuntimeError(u"فایل گواهی مورد اعتماد خوانده نشد: "_s + extraCaFile);
        roots += extra;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    tls.setCaCertificates(roots);
    // Session tickets and sharing stay allowed, so that a client's new connection may resume
    // the TLS session of its earlier one where the TLS library offers it; the kept connection
    // itself is what spares the handshake of every request after a client's first.
    tls.setSslOption(QSsl::SslOptionDisableSessionTickets, false);
    tls.setSslOption(QSsl::SslOptionDisableSessionSharing, false);
    cached = Cached{true, extraCaFile, tls};
    return tls;
}

// Bytes as 7-bit text: every byte outside ASCII becomes "?".
QString sevenBit(const QByteArray& bytes)
{
    QString s(bytes.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(s.data());
    for (const char c : bytes)
        *out++ = static_cast<unsigned char>(c) < 0x80 ? char16_t(c) : u'?';
    return s;
}

QString sentText(const QByteArray& verb, const QUrl& url, const Headers& headers, const QByteArray& body)
{
    QString log = QString::fromLatin1(verb) + u' ' + url.path(QUrl::FullyEncoded) + u" HTTP/1.1\r\nHost: "_s +
                  url.authority() + u"\r\n"_s;
    for (const auto& [name, value] : headers) {
        const bool secret = name.compare("Authorization", Qt::CaseInsensitive) == 0;
        log += sevenBit(name) + u": "_s + (secret ? u"Bearer "_s + secretMask() : sevenBit(value)) + u"\r\n"_s;
    }
    log += u"Content-Length: "_s + QString::number(body.size()) + u"\r\n\r\n"_s + sevenBit(body);
    return log;
}

QString timeoutText(const QUrl& url, int timeoutMs)
{
    return u"پاسخ سامانه از "_s + url.host() + u" در زمان انتظار ("_s + QString::number(timeoutMs / 1000.0) +
           u" ثانیه) نرسید"_s;
}

QString failureText(QNetworkReply& reply, const QUrl& url, const QList<QSslError>& tlsErrors, int timeoutMs)
{
    const QString host = url.host();
    if (reply.error() == QNetworkReply::OperationCanceledError || reply.error() == QNetworkReply::TimeoutError)
        return timeoutText(url, timeoutMs);
    if (!tlsErrors.isEmpty()) {
        QStringList texts;
        for (const QSslError& e : tlsErrors)
            texts << e.errorString();
        return u"ارتباط امن با "_s + host + u" برقرار نشد: "_s + texts.join(u"; "_s);
    }
    return u"خطا در ارتباط با "_s + host + u": "_s + reply.errorString();
}

QString statusLineOf(int status, const QByteArray& reason)
{
    return u"HTTP/1.1 "_s + QString::number(status) + u' ' + QString::fromLatin1(reason);
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port(443) == b.port(443);
}

// What has come of the answer, up to one byte past the largest body with what was `received`
// before. Read by what is there: a read of a size allocates that size first.
QByteArray readUpToLimit(QNetworkReply& reply, const QByteArray& received)
{
    return reply.read(std::min<qint64>(reply.bytesAvailable(), kMaxAnswerBytes + 1 - received.size()));
}

struct Hop {
    ApiAnswer answer;
    QUrl location; // of a 3xx answer, resolved against the request's address; empty when none
};

// One request and its answer, read as it arrives so that an oversized body is refused before
// it is held; the wait ends at `deadline`. `stale` is set when the request failed on a kept
// connection that the server had closed, with not a byte of answer.
Hop sendOnce(QNetworkAccessManager& client, const QUrl& url, const QByteArray& verb, const Headers& headers,
             const QByteArray& body, const QSslConfiguration& tls, const QDeadlineTimer& deadline, int timeoutMs,
             bool* stale)
{
    *stale = false;
    QNetworkRequest req(url);
    req.setSslConfiguration(tls);
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Redirects are followed by postRequest itself, which knows where the credentials may go.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto& [name, value] : headers)
        req.setRawHeader(name, value);
    if (deadline.hasExpired())
        throw RuntimeError(timeoutText(url, timeoutMs));

    QPointer<QNetworkReply> reply = verb == "GET" ? client.get(req) : client.post(req, body);
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(reply, [](QNetworkReply* r) {
        r->deleteLater();
    });
    QList<QSslError> tlsErrors;
    QByteArray received;
    bool tooLarge = false;
    bool timedOut = false;
    bool newConnection = false; // no kept connection was free: the client connected anew
    bool answered = false;      // some byte of an answer arrived
    int sent = 0;               // Qt itself sends a request again on a fresh connection when the kept one closed unanswered
    QObject::connect(reply, &QNetworkReply::socketStartedConnecting, reply, [&newConnection] { newConnection = true; });
    QObject::connect(reply, &QNetworkReply::requestSent, reply, [&sent] { ++sent; });
    // TLS errors are collected for the message only: the request fails on them, never ignored.
    QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                     [&tlsErrors](const QList<QSslError>& errors) { tlsErrors += errors; });
    const auto refuseLarge = [&reply, &tooLarge] {
        tooLarge = true;
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&reply, &answered, refuseLarge] {
        answered = true;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > kMaxAnswerBytes)
            refuseLarge();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&reply, &received, refuseLarge] {
        received += readUpToLimit(*reply, received);
        if (received.size() > kMaxAnswerBytes)
            refuseLarge();
    });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, reply, [&reply, &timedOut] {
        timedOut = true;
        reply->abort();
    });
    timer.start(std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 0)));
    if (!reply->isFinished()) {
        // Timers still fire in this loop: the mark keeps every guarded command out meanwhile.
        const PendingMark pending;
        QElapsedTimer waited;
        waited.start();
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        requestWaitNs += waited.nsecsElapsed();
    }
    timer.stop();
    if (!reply)
        throw RuntimeError(u"درخواست به سامانه ناتمام ماند"_s);

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QByteArray reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    if (timedOut)
        throw RuntimeError(timeoutText(url, timeoutMs));
    if (tooLarge)
        throw RuntimeError(u"پاسخ سامانه از "_s + url.host() + u" بزرگ‌تر از حد مجاز ("_s +
                           QString::number(kMaxAnswerBytes / 1024) + u" کیلوبایت) است"_s +
                           (status.isValid() ? u" ("_s + statusLineOf(status.toInt(), reason) + u')' : QString()));
    // Errors below 200 are of the connection (and the proxy): any status that came with them
    // belongs to an answer that did not arrive whole.
    const QNetworkReply::NetworkError error = reply->error();
    if (!status.isValid() || (error != QNetworkReply::NoError && int(error) < 200)) {
        *stale = error == QNetworkReply::RemoteHostClosedError && !newConnection && !answered && !status.isValid() &&
                 received.isEmpty() && reply->bytesAvailable() == 0;
        throw RuntimeError(failureText(*reply, url, tlsErrors, timeoutMs));
    }

    Hop hop;
    hop.answer.retried = sent > 1;
    hop.answer.status = status.toInt();
    hop.answer.statusLine = statusLineOf(hop.answer.status, reason);
    received += readUpToLimit(*reply, received);
    if (received.size() > kMaxAnswerBytes)
        throw RuntimeError(u"پاسخ سامانه از "_s + url.host() + u" بزرگ‌تر از حد مجاز است"_s);
    hop.answer.body = received;
    const QByteArray location = reply->rawHeader("Location");
    if (!location.isEmpty())
        hop.location = url.resolved(QUrl::fromEncoded(location, QUrl::StrictMode));
    return hop;
}

} // namespace

QString secretMask()
{
    return u"********"_s;
}

ApiAnswer postRequest(QNetworkAccessManager& client, const ApiRequest& request, const QString& extraCaFile,
                      const std::function<void(const QString&)>& sendLog)
{
    QUrl url(request.url, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https"_s || url.host().isEmpty())
        throw RuntimeError(u"نشانی سامانه معتبر نیست: "_s + request.url);
    // Before the clock starts: the first request of the program reads the system's roots,
    // which the time-out the company gives the authority must not pay for.
    const QSslConfiguration tls = tlsConfiguration(extraCaFile);
    const int timeoutMs = request.readTimeoutMs > 0 ? request.readTimeoutMs : kDefaultTimeoutMs;
    // One bound for the whole request: a server that trickles its answer, or redirects again
    // and again, cannot hold the program past it.
    const QDeadlineTimer deadline(timeoutMs, Qt::PreciseTimer);

    Headers headers;
    if (!request.accept.isEmpty())
        headers.append({QByteArray("Accept"), request.accept.toLatin1()});
    headers.append({QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")});
    if (!request.timestamp.isEmpty()) {
        headers.append({QByteArray("requestTraceId"), request.timestamp.toLatin1()});
        headers.append({QByteArray("timestamp"), request.timestamp.toLatin1()});
    }
    if (!request.bearer.isEmpty())
        headers.append({QByteArray("Authorization"), QByteArray("Bearer " + request.bearer.toUtf8())});
    headers.append({QByteArray("User-Agent"), QByteArray("tavrix")});

    QByteArray verb = "POST";
    QByteArray body = request.body;
    bool retried = false;
    for (int redirects = 0;; ++redirects) {
        if (sendLog)
            sendLog(sentText(verb, url, headers, body));
        Hop hop;
        bool stale = false;
        try {
            hop = sendOnce(client, url, verb, headers, body, tls, deadline, timeoutMs, &stale);
        } catch (const RuntimeError&) {
            // A server may close a kept connection between two requests, and the next request
            // then meets the closed connection. The server read nothing of it (it answered not
            // a byte), so it goes once more on a fresh connection.
            if (!stale || retried)
                throw;
            retried = true;
            client.clearConnectionCache();
            if (sendLog)
                sendLog(sentText(verb, url, headers, body));
            hop = sendOnce(client, url, verb, headers, body, tls, deadline, timeoutMs, &stale);
        }
        hop.answer.retried = hop.answer.retried || retried;
        if (!request.followRedirects || !isRedirect(hop.answer.status) || !hop.location.isValid())
            return std::move(hop.answer);
        if (!sameOrigin(url, hop.location))
            throw RuntimeError(u"سامانه با پاسخ "_s + hop.answer.statusLine + u" درخواست را به نشانی دیگری فرستاد ("_s +
                               hop.location.toDisplayString() + u")؛ درخواست به آن نشانی فرستاده نشد"_s);
        if (redirects == kMaxRedirects)
            throw RuntimeError(u"سامانه درخواست را بیش از "_s + QString::number(kMaxRedirects) +
                               u" بار به نشانی دیگری فرستاد"_s);
        // As browsers do: 307 and 308 repeat the request, the others fetch the new address.
        if (hop.answer.status != 307 && hop.answer.status != 308 && verb != "GET") {
            verb = "GET";
            body.clear();
            headers.removeIf([](const auto& h) { return h.first == "Content-Type"; });
        }
        url = hop.location;
    }
}
