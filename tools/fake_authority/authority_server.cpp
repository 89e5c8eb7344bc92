/*
 * Runs the HTTPS side of the substitute authority. bind prepares TLS and one catch-all handler per
 * method, run serves, and stop wakes the stopper before halting the server. serve splits each
 * request's path into base and endpoint and takes a fault from the script. It then lets the
 * service answer, answers from the script, or does both, and decides how the bytes go out. Every
 * request ends as one journal line. The sequence counter and the set of served connections are
 * shared by concurrent handlers, so one is atomic and the other sits behind a mutex.
 */
#include "tools/fake_authority/authority_server.h"

#include "tax_exchange/core/json_edit.h"
#include "tools/fake_authority/authority_config.h"
#include "tools/fake_authority/authority_service.h"
#include "tools/fake_authority/fault_script.h"
#include "tools/fake_authority/journal.h"
#include "tools/fake_authority/json_build.h"
#include "tools/fake_authority/stopper.h"

#include <QDateTime>
#include <QDir>
#include <array>
#include <limits>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

using namespace Qt::StringLiterals;
using exchange::JsonValue;
using namespace jb;

namespace {

const QString kMask = QStringLiteral("***");

QString fromStd(const std::string& s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Headers the server library adds to a request for its own use, not sent by the client.
bool isServerHeader(const std::string& name)
{
    // These are dropped from the headers handed to the service and journal, so only what the
    // client sent is checked and recorded.
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

int portOf(const sockaddr_storage& a)
{
    if (a.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
    if (a.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
    // Families other than IPv4 and IPv6 give -1, which never equals a real port, so such
    // descriptors are never matched.
    return -1;
}

// Closes this process's socket of the connection between the two ports at once, both ways:
// the client gets the end of the connection and not a byte more.
void closeConnection(int localPort, int remotePort)
{
    // Every open descriptor of this process is scanned; getsockname or getpeername fails on
    // anything that is not a connected socket, and those are skipped.
    const QStringList fds = QDir(u"/proc/self/fd"_s).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : fds) {
        const int fd = name.toInt();
        sockaddr_storage local{}, remote{};
        socklen_t localSize = sizeof local, remoteSize = sizeof remote;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
            getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &remoteSize) != 0)
            continue;
        if (portOf(local) == localPort && portOf(remote) == remotePort)
            ::shutdown(fd, SHUT_RDWR);
    }
}

} // namespace

// The service runs the request for real, so an invoice is stored or a token issued. Only its
// identifying fields are copied onto the scripted answer, whose status and body go out unchanged.
Answer AuthorityServer::takenThenScripted(const Incoming& in, Answer scripted)
{
    const Answer taken = service_.handle(in);
    scripted.fiscalId = taken.fiscalId;
    scripted.tokenNumber = taken.tokenNumber;
    scripted.secret = taken.secret;
    scripted.document = taken.document;
    scripted.referenceNumber = taken.referenceNumber;
    return scripted;
}

// Sends text one byte per call to the content provider, pausing everyMs between bytes.
void AuthorityServer::trickle(httplib::Response& res, std::string text, const std::string& type, int everyMs)
{
    // The length is announced in full; the bytes follow one by one until the client gives up.
    const size_t length = text.size();
    res.set_content_provider(length, type,
                             [this, text = std::move(text), everyMs](size_t offset, size_t, httplib::DataSink& sink) {
                                 // The library calls the provider again with a larger offset while
                                 // it returns true, until the announced length is delivered. A
                                 // failed write ends the response.
                                 if (!sink.write(text.data() + offset, 1))
                                     return false;
                                 // Stopping continues only while waitFor returns false, so the
                                 // stopper can end a trickle early.
                                 return !stopper_.waitFor(everyMs);
                             });
}

AuthorityServer::AuthorityServer(const AuthorityConfig& config, AuthorityService& service, FaultScript& faults,
                                 Journal& journal, Stopper& stopper)
    : config_(config), service_(service), faults_(faults), journal_(journal), stopper_(stopper)
{
}

AuthorityServer::~AuthorityServer() = default;

int AuthorityServer::bind(const TlsFiles& tls, QString* error)
{
    const QByteArray chain = tls.serverChain.toLocal8Bit(), key = tls.serverKey.toLocal8Bit();
    // The setup callback runs while the server is built, so the local chain and key buffers it
    // captures by reference are still alive. If any step fails, is_valid reports false below.
    server_ = std::make_unique<httplib::SSLServer>([&](SSL_CTX& ctx) {
        SSL_CTX_set_min_proto_version(&ctx, TLS1_2_VERSION);
        return SSL_CTX_use_certificate_chain_file(&ctx, chain.constData()) == 1 &&
               SSL_CTX_use_PrivateKey_file(&ctx, key.constData(), SSL_FILETYPE_PEM) == 1 &&
               SSL_CTX_check_private_key(&ctx) == 1;
    });
    if (!server_->is_valid()) {
        *error = u"the TLS certificate or key cannot be loaded"_s;
        return 0;
    }
    // Bodies up to 16 MiB are accepted.
    server_->set_payload_max_length(16 * 1024 * 1024);
    // Small answers go out at once; without it every new connection stalls on delayed ACKs.
    server_->set_tcp_nodelay(true);
    // A client keeps its connection for as many requests as it likes (the library's default
    // closes it after five, and every sixth request then paid a new TLS handshake).
    server_->set_keep_alive_max_count(std::numeric_limits<size_t>::max());
    // An exception escaping serve becomes a 500 answer whose message is the exception text,
    // instead of leaving the library to handle it.
    const auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        try {
            serve(req, res);
        } catch (const std::exception& e) {
            res.status = 500;
            res.set_content(std::string("{\"check\":\"internal\",\"message\":\"") + e.what() + "\"}",
                            "application/json; charset=utf-8");
        }
    };
    // The pattern matches every path, so routing, 404 and 405 answers are all decided by the
    // service, not the library.
    server_->Get(".*", handler);
    server_->Post(".*", handler);
    server_->Put(".*", handler);
    server_->Patch(".*", handler);
    server_->Delete(".*", handler);

    const std::string host = config_.address.toStdString();
    int port = config_.port;
    // Port 0 lets the system pick a free port, whose number is returned. A fixed port that cannot
    // be bound becomes -1, which the check below turns into 0 and an error.
    if (port == 0)
        port = server_->bind_to_any_port(host);
    else if (!server_->bind_to_port(host, port))
        port = -1;
    if (port <= 0) {
        *error = u"cannot listen on "_s + config_.address + u':' + QString::number(config_.port);
        return 0;
    }
    return port;
}

void AuthorityServer::run()
{
    server_->listen_after_bind();
}

void AuthorityServer::stop()
{
    stopper_.stop();
    // The stopper is woken first so that delays and trickles waiting on it return, and connections
    // can close.
    if (server_)
        server_->stop();
}

void AuthorityServer::serve(const httplib::Request& req, httplib::Response& res)
{
    Incoming in;
    in.method = fromStd(req.method);
    in.fullPath = fromStd(req.path);
    in.nowMs = QDateTime::currentMSecsSinceEpoch();
    // The longer base first, in case one is a prefix of the other.
    const bool sandboxFirst = config_.sandboxBase.size() > config_.productionBase.size();
    for (const auto& [name, base] : sandboxFirst ? std::array{std::pair{u"sandbox"_s, config_.sandboxBase},
                                                              std::pair{u"production"_s, config_.productionBase}}
                                                 : std::array{std::pair{u"production"_s, config_.productionBase},
                                                              std::pair{u"sandbox"_s, config_.sandboxBase}}) {
        if (in.fullPath.startsWith(base)) {
            in.base = name;
            in.path = in.fullPath.mid(base.size());
            break;
        }
    }
    // The endpoint is the last path segment. For "/sandbox/req/api/self-tsp/sync/GET_TOKEN" it is
    // "GET_TOKEN".
    in.endpoint = in.fullPath.section(u'/', -1);
    for (const auto& [name, value] : req.headers)
        if (!isServerHeader(name))
            in.headers.append({fromStd(name), fromStd(value)});
    in.body = QByteArray(req.body.data(), qsizetype(req.body.size()));

    bool kept = false;
    {
        const std::lock_guard lock(connectionsMutex_);
        // The connection is identified by its TLS session object and client port. A failed insert
        // means the same connection served an earlier request, so kept is true for every request
        // after its first.
        kept = !servedConnections_.insert({req.ssl, req.remote_port}).second;
    }
    // The fault script picks its fault from base, endpoint, path and whether the connection is
    // being reused.
    const std::optional<Fault> fault = faults_.take(in.base, in.endpoint, in.path, kept);
    // The journal's line: what came, then what was done with it.
    JsonValue line = obj({{u"seq"_s, num(++sequence_)},
                          {u"time"_s, num(in.nowMs)},
                          {u"method"_s, str(in.method)},
                          {u"path"_s, str(in.fullPath)},
                          {u"base"_s, in.base.isEmpty() ? null() : str(in.base)},
                          {u"endpoint"_s, str(in.endpoint)},
                          {u"connection"_s, num(req.remote_port)}});
    // A closeKept fault shuts the socket without any answer. The journal records status 0, and the
    // service never sees the request.
    if (fault && fault->closeKept) {
        closeConnection(req.local_port, req.remote_port);
        line.addMember(u"status"_s, num(0));
        line.addMember(u"fault"_s, fault->toJson());
        journal_.write(line);
        return;
    }
    // The delay happens before the answer is computed, and the stopper can end it early.
    if (fault && fault->delayMs > 0)
        stopper_.waitFor(fault->delayMs);

    Answer a;
    const std::optional<QString> generated = fault ? fault->generatedBody() : std::nullopt;
    if (fault && fault->replacesAnswer()) {
        // A scripted status of 0 means 200. The body is the script's literal text if given, else
        // its generated body, else a generic scripted failure object.
        a.status = fault->status ? fault->status : 200;
        // clang-format off
        a.raw = fault->body        ? *fault->body
                : generated        ? *generated
                                   : obj({{u"timestamp"_s, num(in.nowMs)}, {u"check"_s, str(u"scripted"_s)},
                                          {u"message"_s, str(u"scripted failure"_s)}})
                                         .toCompact();
        // clang-format on
        a.contentType = fault->contentType;
        a.location = fault->location;
        // With taken, the service still handles the request, so its side effects happen even
        // though the client sees the scripted answer.
        if (fault->taken)
            a = takenThenScripted(in, std::move(a));
    } else {
        a = service_.handle(in);
        // Only a successful (2xx) service answer is altered. replacedAt is given no value at the
        // path in fault->missing, while errors pass through untouched.
        if (fault && !fault->missing.isEmpty() && a.status / 100 == 2)
            a.json = exchange::replacedAt(a.json, fault->missing, std::nullopt);
    }

    // A raw text answer wins over the JSON value; the JSON is sent compact.
    const QString answerText = a.raw ? *a.raw : a.json.toCompact();
    res.status = a.status;
    const QString type = a.contentType.isEmpty() ? u"application/json; charset=utf-8"_s : a.contentType;
    // The announced length is the UTF-8 size of the real answer, but the provider refuses at once,
    // so only the headers reach the client.
    if (fault && fault->hangUp) {
        // The request is handled (an invoice stored), but the answer never arrives whole: the
        // headers go out and the connection closes before the body.
        res.set_content_provider(size_t(answerText.toUtf8().size()), type.toStdString(),
                                 [](size_t, size_t, httplib::DataSink&) { return false; });
    } else if (fault && fault->trickleMs > 0) {
        trickle(res, answerText.toStdString(), type.toStdString(), fault->trickleMs);
    } else {
        res.set_content(answerText.toStdString(), type.toStdString());
    }
    if (!a.location.isEmpty())
        res.set_header("Location", a.location.toStdString());

    // Bearer tokens in the Authorization header are journaled as "Bearer ***"; every other header
    // is kept as it came.
    JsonValue headers = JsonValue::object();
    for (const auto& [name, value] : in.headers)
        headers.addMember(name, str(name.compare(u"Authorization"_s, Qt::CaseInsensitive) == 0 &&
                                            value.startsWith(u"Bearer "_s)
                                        ? u"Bearer "_s + kMask
                                        : value));
    // A generated body is noted by its size: the journal stays small enough to read back.
    QString journalAnswer = generated && !fault->body
                                ? u"<generated: "_s + QString::number(answerText.size()) + u" bytes>"_s
                                : answerText;
    // The token issued by GET_TOKEN is masked in the journaled answer too, so the journal never
    // carries a usable token.
    if (!a.secret.isEmpty())
        journalAnswer.replace(a.secret, kMask);
    // The request, the answer and what the service learned are appended to the line that was
    // started before the fault was applied. tlsResumed tells whether the TLS session was resumed
    // rather than newly negotiated.
    const std::pair<QString, JsonValue> members[] = {
        {u"headers"_s, headers},
        {u"body"_s, str(QString::fromUtf8(in.body))},
        {u"status"_s, num(a.status)},
        {u"answer"_s, str(journalAnswer)},
        {u"check"_s, a.check.isEmpty() ? null() : str(a.check)},
        {u"message"_s, a.message.isEmpty() ? null() : str(a.message)},
        {u"fault"_s, fault ? fault->toJson() : null()},
        {u"fiscalId"_s, a.fiscalId.isEmpty() ? null() : str(a.fiscalId)},
        {u"token"_s, a.tokenNumber ? num(a.tokenNumber) : null()},
        {u"referenceNumber"_s, a.referenceNumber.isEmpty() ? null() : str(a.referenceNumber)},
        {u"document"_s, a.document.isEmpty() ? null() : str(a.document)},
        {u"tlsResumed"_s, JsonValue::boolean(req.ssl && SSL_session_reused(req.ssl) == 1)}};
    for (const auto& [name, value] : members)
        line.addMember(name, value);
    journal_.write(line);
}
