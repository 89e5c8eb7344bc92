/*
 * Keeps the fake authority's memory behind one mutex: issued bearer tokens, claimed packet ids and
 * accepted invoices, plus the default outcome and inquiry lag that the control channel sets. A
 * token is issued with random text and a sequence number, looked up by its text, and can be
 * expired in bulk; when a record folder is active, the number-to-token map is rewritten on each
 * issue. A packet passes claimUid before accept stores it as an invoice with a fresh reference
 * number and the default outcome of that moment. byReference and byUid then filter by base and
 * fiscal id, and leave out invoices still inside their lag.
 */
#include "tools/fake_authority/authority_state.h"

#include "tools/fake_authority/record_folder.h"

#include <QDateTime>
#include <QMap>

#include <QRandomGenerator>
#include <QUuid>

using namespace Qt::StringLiterals;
using exchange::JsonValue;

std::optional<Outcome> Outcome::fromJson(const JsonValue& v, QString* error)
{
    // Only these five statuses are accepted; any other string, a non-string or an absent status
    // fails the whole outcome.
    static const QStringList known{u"SUCCESS"_s, u"FAILED"_s, u"PENDING"_s, u"IN_PROGRESS"_s, u"NOT_FOUND"_s};
    Outcome o;
    const JsonValue* status = v.member(u"status");
    if (!status || !status->isString() || !known.contains(status->text())) {
        if (error)
            *error = u"an outcome needs a status: "_s + known.join(u", "_s);
        return std::nullopt;
    }
    o.status = status->text();
    // Each pair binds a member name to the field of o it fills. An absent list leaves that field
    // at its default empty array; a present one must be an array and is copied whole.
    for (const auto& [name, into] : {std::pair{u"error"_s, &o.error}, std::pair{u"warning"_s, &o.warning}}) {
        if (const JsonValue* list = v.member(name)) {
            if (!list->isArray()) {
                if (error)
                    *error = name + u" must be an array"_s;
                return std::nullopt;
            }
            *into = *list;
        }
    }
    return o;
}

QString AuthorityState::issueToken(const QString& base, const QString& fiscalId, qint64 nowMs, qint64 lifetimeMs,
                                   int* number)
{
    // Random bytes in Base64 with the characters of a JWT, as real bearer tokens look.
    QByteArray raw(36, Qt::Uninitialized);
    // 36 bytes fill exactly nine 32-bit words, and the Base64 of 36 bytes is 48 characters with no
    // padding, so every value is "fa." plus 48 URL-safe characters. The random bytes are drawn
    // before the lock is taken, so the lock covers only the bookkeeping.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), raw.size() / 4);
    const QString value = u"fa."_s + QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding |
                                                                      QByteArray::OmitTrailingEquals));
    std::lock_guard lock(mutex_);
    // The counter is pre-incremented, so the first token is number 1 and no number repeats while
    // the state lives.
    const IssuedToken t{base, fiscalId, nowMs + lifetimeMs, ++tokenCount_};
    tokens_.insert(value, t);
    recordTokens();
    if (number)
        *number = t.number;
    return value;
}

// Rewritten whole at each issue, under the state's lock, so the file always lists every token.
void AuthorityState::recordTokens() const
{
    if (!record_ || !record_->active())
        return;
    // QHash has no order, so tokens are sorted by number first; the file then lists them as 1, 2,
    // 3 in issue order.
    QMap<int, QString> byNumber;
    for (auto it = tokens_.cbegin(); it != tokens_.cend(); ++it)
        byNumber.insert(it->number, it.key());
    JsonValue all = JsonValue::object();
    for (auto it = byNumber.cbegin(); it != byNumber.cend(); ++it)
        all.addMember(QString::number(it.key()), JsonValue::string(it.value()));
    record_->writePrivate(u"tokens.json"_s, all.toCompact().toUtf8());
}

std::optional<IssuedToken> AuthorityState::token(const QString& value) const
{
    std::lock_guard lock(mutex_);
    const auto it = tokens_.constFind(value);
    if (it == tokens_.cend())
        return std::nullopt;
    // A copy is returned, so the caller sees the token as it was at lookup even if expireTokens
    // runs afterwards.
    return *it;
}

void AuthorityState::expireTokens()
{
    std::lock_guard lock(mutex_);
    // Expiry becomes 0, a time already passed for any positive now. The tokens stay in the map, so
    // lookups still find them.
    for (IssuedToken& t : tokens_)
        t.expiresMs = 0;
}

bool AuthorityState::claimUid(const QString& base, const QString& fiscalId, const QString& uid)
{
    // Upper-casing the uid makes ids that differ only in letter case collide. The same uid under
    // another base or fiscal id is a separate claim.
    const QString key = base + u'\n' + fiscalId + u'\n' + uid.toUpper();
    std::lock_guard lock(mutex_);
    if (uids_.contains(key))
        return false;
    uids_.insert(key);
    return true;
}

StoredInvoice AuthorityState::accept(const QString& base, const QString& fiscalId, const QString& uid,
                                     const QString& taxId)
{
    std::lock_guard lock(mutex_);
    // The reference number is a fresh UUID without braces. The outcome is copied from the default
    // at this moment, so a later setDefaultOutcome leaves invoices already accepted unchanged.
    StoredInvoice inv{base, QUuid::createUuid().toString(QUuid::WithoutBraces), uid, fiscalId, taxId, defaultOutcome_};
    // The lag is measured from the wall clock, not from the request's time. With no lag,
    // hiddenUntilMs stays 0 and the invoice is visible at once.
    if (inquiryLagMs_ > 0)
        inv.hiddenUntilMs = QDateTime::currentMSecsSinceEpoch() + inquiryLagMs_;
    invoices_.append(inv);
    return inv;
}

QList<StoredInvoice> AuthorityState::find(const QString& base, const QString& fiscalId, const QStringList& values,
                                          bool (*matches)(const StoredInvoice&, const QString&)) const
{
    std::lock_guard lock(mutex_);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QList<StoredInvoice> out;
    // Results follow the order of the values asked for, then acceptance order; a value listed
    // twice returns its invoices twice.
    for (const QString& value : values)
        for (const StoredInvoice& inv : invoices_)
            if (inv.base == base && inv.fiscalId == fiscalId && matches(inv, value) && inv.hiddenUntilMs <= now)
                out.append(inv);
    return out;
}

QList<StoredInvoice> AuthorityState::byReference(const QString& base, const QString& fiscalId,
                                                 const QStringList& refs) const
{
    // Reference numbers must match exactly, letter case included.
    return find(base, fiscalId, refs, [](const StoredInvoice& inv, const QString& r) { return inv.referenceNumber == r; });
}

QList<StoredInvoice> AuthorityState::byUid(const QString& base, const QString& fiscalId,
                                           const QStringList& uids) const
{
    return find(base, fiscalId, uids, [](const StoredInvoice& inv, const QString& u) {
        // Case-insensitive, in line with the upper-cased key that claimUid keeps.
        return inv.uid.compare(u, Qt::CaseInsensitive) == 0;
    });
}

void AuthorityState::setInquiryLag(qint64 ms)
{
    std::lock_guard lock(mutex_);
    // A negative lag is stored as 0, which ends the lag.
    inquiryLagMs_ = std::max<qint64>(ms, 0);
}

void AuthorityState::setDefaultOutcome(const Outcome& o)
{
    std::lock_guard lock(mutex_);
    defaultOutcome_ = o;
}

bool AuthorityState::setOutcome(const QString& referenceNumber, const Outcome& o)
{
    std::lock_guard lock(mutex_);
    bool found = false;
    // Every invoice with that reference number is updated, not just the first.
    for (StoredInvoice& inv : invoices_)
        if (inv.referenceNumber == referenceNumber) {
            inv.outcome = o;
            found = true;
        }
    return found;
}
