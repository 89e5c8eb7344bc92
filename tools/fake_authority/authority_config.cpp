/*
 * Turns the substitute authority's command line into an AuthorityConfig, checking each value and
 * returning the first problem as a message, or an empty string on success. Options that are given
 * overwrite the values the config already holds, while --taxpayer-keys, --state-dir and --journal
 * are always taken. Because checking stops at the first failure, the config can come back partly
 * filled alongside an error. Scripted faults are appended from each --fault value first, then from
 * the --faults file; each text is either one JSON fault or an array of them.
 */
#include "tools/fake_authority/authority_config.h"

#include <QCommandLineParser>
#include <QFile>

using namespace Qt::StringLiterals;
using exchange::JsonValue;

namespace {

// Adds a leading and a trailing slash only where missing: "sandbox" becomes "/sandbox/",
// "/production/" stays as it is, and an empty string becomes "/".
QString normalisedBase(QString base)
{
    if (!base.startsWith(u'/'))
        base.prepend(u'/');
    if (!base.endsWith(u'/'))
        base.append(u'/');
    return base;
}

// Returns an error prefixed "fault: " at the first text or element that does not parse. Faults
// appended before that element stay in the config.
QString addFaults(const QString& text, AuthorityConfig& config)
{
    const auto parsed = JsonValue::parse(text);
    if (!parsed)
        return u"fault: "_s + parsed.error();
    QList<JsonValue> items;
    if (parsed.value().isArray())
        items = QList<JsonValue>(parsed.value().elements().begin(), parsed.value().elements().end());
    else
        items.append(parsed.value());
    for (const JsonValue& item : items) {
        const auto fault = Fault::fromJson(item);
        if (!fault)
            return u"fault: "_s + fault.error();
        config.faults.append(fault.value());
    }
    return {};
}

} // namespace

bool isIpv4Literal(const QString& text)
{
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4)
        return false;
    for (const QString& p : parts) {
        bool ok = p.size() <= 3 && !p.isEmpty();
        for (const QChar c : p)
            ok = ok && c >= u'0' && c <= u'9';
        if (!ok || p.toInt() > 255)
            return false;
    }
    return true;
}

bool isLoopbackAddress(const QString& address)
{
    return isIpv4Literal(address) && address.section(u'.', 0, 0).toInt() == 127;
}

// helpText may be null. When --help is given the function returns empty before any check, leaving
// the config untouched, so a caller tells help apart only by a filled helpText.
QString parseArguments(const QStringList& arguments, AuthorityConfig& config, QString* helpText)
{
    QCommandLineParser p;
    p.setApplicationDescription(u"Substitute of the tax authority's taxpayer API, over HTTPS on loopback."_s);
    const QCommandLineOption help(u"help"_s, u"Shows this text."_s);
    const QCommandLineOption address(u"address"_s, u"Loopback address to listen on (127.0.0.1)."_s, u"addr"_s);
    const QCommandLineOption port(u"port"_s, u"Port; 0 takes a free one (0)."_s, u"n"_s);
    const QCommandLineOption production(u"production-base"_s, u"Path of the production API (/production/)."_s,
                                        u"path"_s);
    const QCommandLineOption sandbox(u"sandbox-base"_s, u"Path of the sandbox API (/sandbox/)."_s, u"path"_s);
    const QCommandLineOption keys(u"taxpayer-keys"_s, u"Folder of trusted taxpayer keys, <fiscal id>.pem each."_s,
                                  u"dir"_s);
    const QCommandLineOption state(u"state-dir"_s,
                                   u"Folder for the authority's key pair and TLS certificates (kept between runs)."_s,
                                   u"dir"_s);
    const QCommandLineOption host(u"tls-host"_s,
                                  u"Name or address the server certificate is for; repeatable (127.0.0.1, localhost)."_s,
                                  u"name"_s);
    const QCommandLineOption journal(u"journal"_s, u"File that gets one JSON line per request."_s, u"file"_s);
    const QCommandLineOption fault(u"fault"_s, u"A scripted failure as JSON; repeatable."_s, u"json"_s);
    const QCommandLineOption faults(u"faults"_s, u"A file with a JSON array of scripted failures."_s, u"file"_s);
    const QCommandLineOption skew(u"max-skew"_s, u"Allowed age or lead of request time stamps in seconds (600)."_s,
                                  u"s"_s);
    const QCommandLineOption lifetime(u"token-lifetime"_s, u"Lifetime of issued tokens in seconds (3600)."_s, u"s"_s);
    const QCommandLineOption outcome(u"outcome"_s,
                                     u"Status that accepted invoices get: SUCCESS, FAILED, PENDING, IN_PROGRESS."_s,
                                     u"status"_s);
    const QCommandLineOption record(u"record-name"_s,
                                    u"Name of this instance's folder under TAX_AUTHORITY_RECORD (authority)."_s,
                                    u"name"_s);
    const QCommandLineOption exitWithStdin(u"exit-with-stdin"_s,
                                           u"Stop when standard input ends (for a controlling process)."_s);
    p.addOptions({help, address, port, production, sandbox, keys, state, host, journal, fault, faults, skew, lifetime,
                  outcome, record, exitWithStdin});
    if (!p.parse(arguments))
        return p.errorText();
    if (p.isSet(help)) {
        if (helpText)
            *helpText = p.helpText();
        return {};
    }

    // "localhost" is the only name mapped to an address; any other name then fails the loopback
    // check. The default address is checked too.
    if (p.isSet(address))
        config.address = p.value(address) == u"localhost"_s ? u"127.0.0.1"_s : p.value(address);
    if (!isLoopbackAddress(config.address))
        return u"--address must be a loopback address (127.0.0.0/8)"_s;
    // An unset option leaves `into` as it was. A value that is not an integer or lies outside
    // min..max returns false without writing.
    auto number = [&p](const QCommandLineOption& o, int min, int max, int& into) {
        if (!p.isSet(o))
            return true;
        bool ok = false;
        const int n = p.value(o).toInt(&ok);
        if (!ok || n < min || n > max)
            return false;
        into = n;
        return true;
    };
    if (!number(port, 0, 65535, config.port))
        return u"--port must be a number from 0 to 65535"_s;
    // The upper bound 365 * 86400 is 31536000 seconds, one year.
    if (!number(skew, 1, 365 * 86400, config.maxSkewSeconds))
        return u"--max-skew must be a positive number of seconds"_s;
    if (!number(lifetime, 1, 365 * 86400, config.tokenLifetimeSeconds))
        return u"--token-lifetime must be a positive number of seconds"_s;
    if (p.isSet(production))
        config.productionBase = p.value(production);
    if (p.isSet(sandbox))
        config.sandboxBase = p.value(sandbox);
    // Normalising after the overrides covers the defaults as well, and the comparison then treats
    // "sandbox" and "/sandbox/" as the same base.
    config.productionBase = normalisedBase(config.productionBase);
    config.sandboxBase = normalisedBase(config.sandboxBase);
    if (config.productionBase == config.sandboxBase)
        return u"the production and sandbox bases must differ"_s;
    config.taxpayerKeys = p.value(keys);
    config.stateDir = p.value(state);
    if (config.taxpayerKeys.isEmpty() || config.stateDir.isEmpty())
        return u"--taxpayer-keys and --state-dir are required"_s;
    // Given hosts replace the default list entirely rather than adding to it.
    if (p.isSet(host))
        config.tlsHosts = p.values(host);
    config.journal = p.value(journal);
    if (p.isSet(outcome)) {
        config.outcome = p.value(outcome);
        // The match is case-sensitive, so "success" is refused.
        static const QStringList known{u"SUCCESS"_s, u"FAILED"_s, u"PENDING"_s, u"IN_PROGRESS"_s};
        if (!known.contains(config.outcome))
            return u"--outcome must be one of "_s + known.join(u", "_s);
    }
    if (p.isSet(record))
        config.recordName = p.value(record);
    config.exitWithStdin = p.isSet(exitWithStdin);
    for (const QString& f : p.values(fault))
        if (QString e = addFaults(f, config); !e.isEmpty())
            return e;
    if (p.isSet(faults)) {
        QFile file(p.value(faults));
        if (!file.open(QIODevice::ReadOnly))
            return u"--faults: "_s + file.errorString();
        if (QString e = addFaults(QString::fromUtf8(file.readAll()), config); !e.isEmpty())
            return e;
    }
    return {};
}
