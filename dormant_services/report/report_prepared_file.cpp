/*
 * Packs prepared-report XML for storage and unpacks it again. pack optionally gzips the XML; when
 * a password is given, it then seals the result with AES-256-GCM under a key derived by
 * PBKDF2-HMAC-SHA256 from the password and a random salt. The sealed layout is the magic header,
 * 16-byte salt, 12-byte nonce, ciphertext and 16-byte tag. unpack recognises each layer by its
 * leading bytes, decrypting when the header is present and gunzipping when the gzip signature
 * follows, so plain, compressed and encrypted data all go through the same call.
 */
#include "dormant_services/report/report_prepared_file.h"

#include "foundation/core/errors.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <zlib.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace report_prepared_file {

namespace {

// Marks an encrypted file; unpack reads the salt and nonce at fixed offsets after it.
const QByteArray kMagic = QByteArrayLiteral("TAVRIX-FP3-AES1\n");
// Every pack with a password, and every unpack of encrypted data, derives the key once with
// 200,000 rounds.
constexpr int kSalt = 16, kNonce = 12, kTag = 16, kRounds = 200000;
// Bounds a damaged or hostile file's expansion.
constexpr qsizetype kMaxXml = qsizetype(1) << 30;

[[noreturn]] void damaged() { throw RuntimeError(u"The prepared report cannot be read: the file is damaged"_s); }

// Derives the 32-byte key from the UTF-8 password and the salt. The same pair always gives the
// same key, which is how unpack rebuilds it from the stored salt.
QByteArray keyFor(const QString& password, const QByteArray& salt)
{
    const QByteArray pw = password.toUtf8();
    QByteArray key(32, '\0');
    if (PKCS5_PBKDF2_HMAC(pw.constData(), int(pw.size()), reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()), kRounds,
                          EVP_sha256(), int(key.size()), reinterpret_cast<unsigned char*>(key.data())) != 1)
        throw RuntimeError(u"The prepared report's key cannot be made"_s);
    return key;
}

using Cipher = std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)>;

// Compresses in one Z_FINISH call into a buffer sized by deflateBound, then trims it to the bytes
// written. Window bits 15 + 16 select the gzip wrapper rather than zlib's.
QByteArray gzip(const QByteArray& in)
{
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw RuntimeError(u"The prepared report cannot be compressed"_s);
    QByteArray out(qsizetype(deflateBound(&z, uLong(in.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    z.avail_in = uInt(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    if (rc != Z_STREAM_END)
        throw RuntimeError(u"The prepared report cannot be compressed"_s);
    return out;
}

// Inflates gzip-wrapped data in 64 KiB chunks until the stream reports its end.
QByteArray gunzip(const QByteArray& in)
{
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK)
        damaged();
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    z.avail_in = uInt(in.size());
    QByteArray out;
    char buf[65536];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        // Any zlib error, or output already past 1 GiB, is treated as damage. The size is checked
        // before appending, so the result can exceed the bound by at most one chunk.
        if ((rc != Z_OK && rc != Z_STREAM_END) || out.size() > kMaxXml) {
            inflateEnd(&z);
            damaged();
        }
        out.append(buf, qsizetype(sizeof buf - z.avail_out));
        // All input has been consumed and the buffer was not filled, yet the stream has not ended.
        // The data is truncated, and refusing it here stops the loop from spinning.
        if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) { // ends before its end
            inflateEnd(&z);
            damaged();
        }
    }
    inflateEnd(&z);
    return out;
}

} // namespace

bool isEncrypted(const QByteArray& data) { return data.startsWith(kMagic); }
// The two leading bytes are the gzip signature.
bool isCompressed(const QByteArray& data) { return data.startsWith("\x1f\x8b"); }

// An empty password skips encryption and returns the plain or compressed body. The key buffer is
// cleansed whether or not encryption succeeded.
QByteArray pack(const QByteArray& xml, const ReportPreparedFileSettings& s)
{
    QByteArray body = s.compress ? gzip(xml) : xml;
    if (s.password.isEmpty())
        return body;
    QByteArray salt(kSalt, '\0'), nonce(kNonce, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSalt) != 1 || RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), kNonce) != 1)
        throw RuntimeError(u"The prepared report cannot be encrypted"_s);
    const QByteArray key = keyFor(s.password, salt);
    Cipher ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    QByteArray out(body.size() + 16, '\0'), tag(kTag, '\0');
    int n = 0, tail = 0;
    // Each step runs only if the previous one succeeded; the tag is read after the final call.
    const bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()), reinterpret_cast<const unsigned char*>(nonce.constData())) == 1 && EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n, reinterpret_cast<const unsigned char*>(body.constData()), int(body.size())) == 1 && EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + n, &tail) == 1 && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTag, tag.data()) == 1;
    OPENSSL_cleanse(const_cast<char*>(key.constData()), std::size_t(key.size()));
    if (!ok)
        throw RuntimeError(u"The prepared report cannot be encrypted"_s);
    out.resize(n + tail);
    return kMagic + salt + nonce + out + tag;
}

// Data without the magic header is taken as unencrypted, and the password is ignored. Encrypted
// data shorter than the header plus the tag is treated as damaged.
QByteArray unpack(const QByteArray& data, const QString& password)
{
    QByteArray body = data;
    if (isEncrypted(data)) {
        if (password.isEmpty())
            throw RuntimeError(u"The prepared report is encrypted: its password is needed"_s);
        const qsizetype head = kMagic.size() + kSalt + kNonce;
        if (data.size() < head + kTag)
            damaged();
        const QByteArray key = keyFor(password, data.mid(kMagic.size(), kSalt));
        const QByteArray nonce = data.mid(kMagic.size() + kSalt, kNonce);
        const QByteArray sealed = data.mid(head, data.size() - head - kTag);
        QByteArray tag = data.right(kTag);
        Cipher ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
        body = QByteArray(sealed.size() + 16, '\0');
        int n = 0, tail = 0;
        // The expected tag is set before DecryptFinal, which fails if the ciphertext, nonce or tag
        // changed or the key is wrong. A wrong password and a damaged file therefore give the same
        // error.
        const bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()), reinterpret_cast<const unsigned char*>(nonce.constData())) == 1 && EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(body.data()), &n, reinterpret_cast<const unsigned char*>(sealed.constData()), int(sealed.size())) == 1 && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTag, tag.data()) == 1 && EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(body.data()) + n, &tail) == 1;
        OPENSSL_cleanse(const_cast<char*>(key.constData()), std::size_t(key.size()));
        if (!ok)
            throw RuntimeError(u"The prepared report cannot be opened: the password is wrong or the file is damaged"_s);
        body.resize(n + tail);
    }
    // The decrypted or plain body is gunzipped only if it starts with the gzip signature;
    // otherwise it is returned as it is.
    return isCompressed(body) ? gunzip(body) : body;
}

} // namespace report_prepared_file
