#pragma once
// The seven paths of the taxpayer API, each with the checks the authority makes of it. The
// service is called from the server's worker threads; its state locks itself.
#include "tools/fake_authority/answer.h"
#include "tools/fake_authority/authority_config.h"
#include "tools/fake_authority/authority_keys.h"
#include "tools/fake_authority/authority_state.h"
#include "tools/fake_authority/incoming.h"
#include "tools/fake_authority/taxpayer_keys.h"

#include <QStringList>

class AuthorityService {
public:
    AuthorityService(const AuthorityConfig& config, const AuthorityKeys& keys, const TaxpayerKeys& taxpayers,
                     AuthorityState& state);

    // The endpoint names, last segments of the paths.
    static const QStringList& endpoints();
    // The path after a base of an endpoint ("req/api/self-tsp/sync/GET_TOKEN").
    static QString pathOf(const QString& endpoint);

    Answer handle(const Incoming& in);

private:
    enum class Kind { Open,
                      Token,
                      Signed,
                      Economic };
    struct Context;

    void checkHeaders(const Incoming& in, Kind kind, Context& c) const;
    void checkToken(const Incoming& in, Context& c, const QString& packetFiscalId) const;
    QByteArray taxpayerKey(const QString& fiscalId) const;
    void checkSignature(const QString& signedText, const QString& signature, const QString& fiscalId) const;

    void serverInformation(Context& c, Answer& a);
    void getToken(Context& c, Answer& a);
    void fiscalInformation(Context& c, Answer& a);
    void enqueue(Context& c, Answer& a);
    void inquiryByReference(Context& c, Answer& a);
    void inquiryByUid(Context& c, Answer& a);
    void economicCode(Context& c, Answer& a);

    const AuthorityConfig& config_;
    const AuthorityKeys& keys_;
    const TaxpayerKeys& taxpayers_;
    AuthorityState& state_;
};
