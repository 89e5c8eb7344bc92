#pragma once
// The HTTPS front of the authority: routes every request to the service under the production
// or sandbox base, applies the scripted failures and writes the journal.
#include "tools/fake_authority/answer.h"
#include "tools/fake_authority/incoming.h"
#include "tools/fake_authority/tls_material.h"

#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>

struct AuthorityConfig;
class AuthorityService;
class FaultScript;
class Journal;
class Stopper;

namespace httplib {
class SSLServer;
struct Request;
struct Response;
} // namespace httplib

class AuthorityServer {
public:
    AuthorityServer(const AuthorityConfig& config, AuthorityService& service, FaultScript& faults, Journal& journal,
                    Stopper& stopper);
    ~AuthorityServer();

    // Binds the address and port of the configuration; returns the port, or 0 with `error` set.
    int bind(const TlsFiles& tls, QString* error);
    // Serves until stop().
    void run();
    void stop();

private:
    void serve(const httplib::Request& req, httplib::Response& res);
    void trickle(httplib::Response& res, std::string text, const std::string& type, int everyMs);
    // The request handled by the authority, then the scripted answer in place of its own; the
    // journal keeps what the authority did (an accepted packet's reference number and document).
    Answer takenThenScripted(const Incoming& in, Answer scripted);

    const AuthorityConfig& config_;
    AuthorityService& service_;
    FaultScript& faults_;
    Journal& journal_;
    Stopper& stopper_;
    std::unique_ptr<httplib::SSLServer> server_;
    std::atomic<qint64> sequence_{0};
    // The connections that have served a request, by TLS session object and client port.
    std::mutex connectionsMutex_;
    std::set<std::pair<const void*, int>> servedConnections_;
};
