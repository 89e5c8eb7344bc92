/*
 * Loads RSA keys from PEM text with OpenSSL and reports a failure as a message in an out
 * parameter. Both loaders first copy the PEM through tidyPem. Private keys go through the PEM
 * reader with a password callback that refuses, and public keys through a decoder limited to RSA
 * public keys. Decoded public keys are kept in a small locked cache keyed by their exact PEM text,
 * and errorText drains OpenSSL's error queue into each message.
 */
#include "tax_exchange/core/openssl_p.h"

#include <QStringList>
#include <mutex>
#include <vector>
#include <openssl/decoder.h>
#include <openssl/err.h>
#include <openssl/pem.h>

using namespace Qt::StringLiterals;

namespace exchange::ossl {

namespace {

// Password callback that refuses: a protected key fails to load instead of prompting.
int refusePassword(char*, int, int, void*)
{
    return -1;
}

bool mentions(QByteArrayView pem, QByteArrayView word)
{
    return pem.indexOf(word) >= 0;
}

// The PEM text with every line trimmed of blanks and carriage returns, so that a key pasted
// with indentation or Windows line breaks reads as well. Kept in a wiped buffer.
SecretBytes tidyPem(QByteArrayView pem)
{
    // One byte more than the input leaves room for the newline added after a final line that has
    // none: "abc" of three bytes becomes "abc\n" of four, and blank lines are dropped.
    SecretBytes out(pem.size() + 1);
    qsizetype n = 0;
    qsizetype start = 0;
    while (start < pem.size()) {
        qsizetype end = pem.indexOf('\n', start);
        if (end < 0)
            end = pem.size();
        qsizetype b = start, e = end;
        while (b < e && (pem[b] == ' ' || pem[b] == '\t' || pem[b] == '\r'))
            ++b;
        while (e > b && (pem[e - 1] == ' ' || pem[e - 1] == '\t' || pem[e - 1] == '\r'))
            --e;
        if (e > b) {
            std::copy(pem.begin() + b, pem.begin() + e, out.data() + n);
            n += e - b;
            out.data()[n++] = '\n';
        }
        start = end + 1;
    }
    out.truncate(n);
    return out;
}

} // namespace

QString errorText(const QString& context)
{
    QStringList parts;
    // ERR_get_error removes the oldest error and returns zero once the queue is empty, so the loop
    // both collects the errors and clears them.
    while (const unsigned long code = ERR_get_error()) {
        char buf[256];
        ERR_error_string_n(code, buf, sizeof buf);
        parts << QString::fromLatin1(buf);
    }
    if (parts.isEmpty())
        return context;
    return context % u": "_s % parts.join(u"; "_s);
}

Pkey loadRsaPrivateKey(QByteArrayView pem, QString& error)
{
    // Clearing first keeps errors from earlier calls out of this load's message.
    ERR_clear_error();
    if (pem.trimmed().isEmpty()) {
        error = u"No private key is given"_s;
        return nullptr;
    }
    if (!fitsInt(pem.size())) {
        error = u"The private key text is too large"_s;
        return nullptr;
    }
    const SecretBytes tidy = tidyPem(pem);
    Bio bio(BIO_new_mem_buf(tidy.data(), int(tidy.size())));
    if (!bio) {
        error = errorText(u"The private key cannot be read"_s);
        return nullptr;
    }
    Pkey key(PEM_read_bio_PrivateKey_ex(bio.get(), nullptr, refusePassword, nullptr, nullptr, nullptr));
    if (!key) {
        // The original text is searched because both encrypted PEM forms carry the word ENCRYPTED
        // in their headers.
        if (mentions(pem, "ENCRYPTED"))
            error = u"The private key is protected by a password; a key without one is needed"_s;
        else
            error = errorText(u"The private key cannot be read"_s);
        ERR_clear_error();
        return nullptr;
    }
    // The PEM reader accepts any key algorithm, so a non-RSA key is refused here.
    if (!EVP_PKEY_is_a(key.get(), "RSA")) {
        error = u"The private key is not an RSA key"_s;
        return nullptr;
    }
    return key;
}

namespace {

// Public keys already decoded, by their PEM text: every send wraps its key with the same
// authority key, and decoding PEM costs more than the encryption itself.
class PublicKeyCache {
public:
    Pkey find(QByteArrayView pem)
    {
        const std::lock_guard lock(mutex_);
        // A hit takes an extra reference before wrapping the key, so the caller and the cache each
        // own one; a failed up_ref skips that entry.
        for (const Entry& e : entries_)
            if (QByteArrayView(e.pem) == pem && EVP_PKEY_up_ref(e.key.get()) == 1)
                return Pkey(e.key.get());
        return nullptr;
    }
    void add(QByteArrayView pem, EVP_PKEY* key)
    {
        const std::lock_guard lock(mutex_);
        if (EVP_PKEY_up_ref(key) != 1)
            return;
        // The oldest entry is dropped first, so the cache never holds more than eight keys.
        if (entries_.size() >= 8)
            entries_.erase(entries_.begin());
        entries_.push_back(Entry{pem.toByteArray(), Pkey(key)});
    }

private:
    struct Entry {
        QByteArray pem;
        Pkey key;
    };
    std::mutex mutex_;
    std::vector<Entry> entries_;
};

PublicKeyCache& publicKeys()
{
    static PublicKeyCache cache;
    return cache;
}

} // namespace

Pkey loadRsaPublicKey(QByteArrayView pem, QString& error)
{
    // The lock is held only inside find and add, so decoding runs unlocked.
    if (Pkey cached = publicKeys().find(pem))
        return cached;
    Pkey key = decodeRsaPublicKey(pem, error);
    if (key)
        publicKeys().add(pem, key.get());
    return key;
}

Pkey decodeRsaPublicKey(QByteArrayView pem, QString& error)
{
    ERR_clear_error();
    if (pem.trimmed().isEmpty()) {
        error = u"No public key is given"_s;
        return nullptr;
    }
    EVP_PKEY* raw = nullptr;
    std::unique_ptr<OSSL_DECODER_CTX, decltype(&OSSL_DECODER_CTX_free)> dctx(
        OSSL_DECODER_CTX_new_for_pkey(&raw, "PEM", nullptr, "RSA", EVP_PKEY_PUBLIC_KEY, nullptr, nullptr),
        &OSSL_DECODER_CTX_free);
    if (!dctx) {
        error = errorText(u"The public key cannot be read"_s);
        return nullptr;
    }
    const SecretBytes tidy = tidyPem(pem);
    const unsigned char* data = bytes(tidy.view());
    size_t length = size_t(tidy.size());
    // The decoder advances data and shrinks length as it reads; a success that leaves raw null
    // still counts as a failure.
    if (!OSSL_DECODER_from_data(dctx.get(), &data, &length) || !raw) {
        EVP_PKEY_free(raw);
        error = errorText(u"The public key cannot be read"_s);
        return nullptr;
    }
    return Pkey(raw);
}

} // namespace exchange::ossl
