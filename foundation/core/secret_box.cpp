/*
 * Encrypts and decrypts short secrets with AES-256-GCM under a 32-byte key kept in the box's key
 * file, which is created when first needed. protect and unprotect each call loadKey afresh.
 * loadKey creates the file through createKeyFile when stat cannot find it, and it refuses a file
 * owned by another user or open to others. Key and plain-text bytes are held in Wiped, so they are
 * cleansed on every exit, throws included. A value's decoded bytes are the nonce, then ciphertext
 * as long as the UTF-8 plain text, then the tag.
 */
#include "foundation/core/secret_box.h"

#include "foundation/core/app_paths.h"
#include "foundation/core/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A decoded value is at least 12 + 16 = 28 bytes; "abc" gives 12 + 3 + 16 = 31 bytes, which Base64
// writes as 44 characters after the prefix.
constexpr int kKeyLen = 32;
constexpr int kNonceLen = 12;
constexpr int kTagLen = 16;
const QString kPrefix = u"enc1:"_s;

// Wipes the buffer's bytes before it is released.
struct Wiped {
    QByteArray bytes;
    ~Wiped()
    {
        if (!bytes.isEmpty())
            OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    }
};

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

QString sysError(const QString& what, const QString& path)
{
    // The text comes from errno as it is at the call, so the failing call must be the last to
    // touch errno before this; createKeyFile restores errno for that reason.
    return u"%1 %2: %3"_s.arg(what, path, QString::fromLocal8Bit(std::strerror(errno)));
}

// Writes a new key file atomically: a private temporary file linked into place, so two
// processes starting at once agree on one key.
void createKeyFile(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    Wiped key;
    key.bytes.resize(kKeyLen);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.bytes.data()), kKeyLen) != 1)
        throw RuntimeError(u"No random data for the key file"_s);
    QByteArray tmpl = QFile::encodeName(path + u".XXXXXX"_s);
    // mkstemp rewrites the six X's inside tmpl, so afterwards tmpl names the temporary file that
    // link and unlink use.
    const int fd = mkstemp(tmpl.data());
    if (fd < 0)
        throw RuntimeError(sysError(u"Cannot create the key file"_s, path));
    // The mode is narrowed before any key byte is written.
    fchmod(fd, S_IRUSR | S_IWUSR);
    const bool written = write(fd, key.bytes.constData(), kKeyLen) == kKeyLen && fsync(fd) == 0;
    close(fd);
    // link refuses to replace an existing name, so when another process linked its key first, that
    // key stays and this one is dropped; loadKey then reads the file that won.
    const bool linked = written && link(tmpl.constData(), QFile::encodeName(path).constData()) == 0;
    // Saved because unlink below may overwrite errno.
    const int linkErr = errno;
    // The temporary name is removed in every case; after a successful link the key lives on under
    // the final name.
    unlink(tmpl.constData());
    if (!written)
        throw RuntimeError(sysError(u"Cannot write the key file"_s, path));
    // EEXIST means another process created the key file first, which is not an error here.
    if (!linked && linkErr != EEXIST) {
        errno = linkErr;
        throw RuntimeError(sysError(u"Cannot create the key file"_s, path));
    }
}

} // namespace

SecretBox::SecretBox(QString keyFile) : keyFile_(std::move(keyFile)) {}

SecretBox SecretBox::forUser()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return SecretBox(dir + u"/belqor/user.key"_s);
}

SecretBox SecretBox::forInstallation()
{
    return SecretBox(app_paths::dataDir() + u"install.key"_s);
}

QByteArray SecretBox::loadKey() const
{
    const QByteArray path = QFile::encodeName(keyFile_);
    struct stat st {};
    // Any stat failure, not only a missing file, leads to a creation attempt, which accepts an
    // already existing file.
    if (stat(path.constData(), &st) != 0)
        createKeyFile(keyFile_);
    // With O_NOFOLLOW a symbolic link at the key path makes open fail.
    const int fd = open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        throw RuntimeError(sysError(u"Cannot read the key file"_s, keyFile_));
    // Checked on the open descriptor, so the checks concern the file actually read; mode 0640 is
    // refused, 0600 or 0400 passes.
    if (fstat(fd, &st) != 0 || (st.st_mode & (S_IRWXG | S_IRWXO)) != 0 || st.st_uid != geteuid()) {
        close(fd);
        throw RuntimeError(u"The key file %1 must belong to this user and be readable by its owner alone"_s.arg(keyFile_));
    }
    QByteArray key(kKeyLen, '\0');
    // One read of 32 bytes: a shorter file is reported damaged, and a longer one contributes only
    // its first 32 bytes.
    const ssize_t n = read(fd, key.data(), kKeyLen);
    close(fd);
    if (n != kKeyLen) {
        OPENSSL_cleanse(key.data(), size_t(key.size()));
        throw RuntimeError(u"The key file %1 is damaged"_s.arg(keyFile_));
    }
    return key;
}

bool SecretBox::isProtected(const QString& value)
{
    return value.startsWith(kPrefix);
}

QString SecretBox::protect(const QString& plain) const
{
    Wiped key{loadKey()};
    Wiped clear{plain.toUtf8()};
    QByteArray out(kNonceLen + clear.bytes.size() + kTagLen, '\0');
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    // Each call draws a fresh nonce, so the same plain text protects to a different value every
    // time.
    if (RAND_bytes(o, kNonceLen) != 1)
        throw RuntimeError(u"No random data for the nonce"_s);
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int len = 0, total = 0;
    bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                                        reinterpret_cast<const unsigned char*>(key.bytes.constData()), o) == 1;
    ok = ok && EVP_EncryptUpdate(ctx.get(), o + kNonceLen, &len,
                                 reinterpret_cast<const unsigned char*>(clear.bytes.constData()),
                                 int(clear.bytes.size())) == 1;
    total = len;
    ok = ok && EVP_EncryptFinal_ex(ctx.get(), o + kNonceLen + total, &len) == 1;
    // The tag goes right after the ciphertext, which GCM makes as long as the plain text.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagLen, o + kNonceLen + clear.bytes.size()) == 1;
    if (!ok)
        throw RuntimeError(u"Encryption of a secret failed"_s);
    return kPrefix + QString::fromLatin1(out.toBase64());
}

std::optional<QString> SecretBox::unprotect(const QString& value) const
{
    if (!isProtected(value))
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(value.mid(kPrefix.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // Fewer than 28 bytes cannot hold nonce and tag; exactly 28 is the value of an empty plain
    // text.
    if (!decoded || decoded.decoded.size() < kNonceLen + kTagLen)
        return std::nullopt;
    const QByteArray& data = decoded.decoded;
    const auto* d = reinterpret_cast<const unsigned char*>(data.constData());
    const int ctLen = int(data.size()) - kNonceLen - kTagLen;
    // A key file that cannot be made or read throws here, while every other failure returns
    // nullopt.
    Wiped key{loadKey()};
    Wiped clear;
    clear.bytes.resize(ctLen);
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int len = 0;
    bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                                        reinterpret_cast<const unsigned char*>(key.bytes.constData()), d) == 1;
    ok = ok && EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(clear.bytes.data()), &len,
                                 d + kNonceLen, ctLen) == 1;
    // The expected tag must be set before the final step, which checks it and fails on a wrong key
    // or any altered byte.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagLen,
                                   const_cast<unsigned char*>(d + kNonceLen + ctLen)) == 1;
    ok = ok && EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(clear.bytes.data()) + len, &len) == 1;
    if (!ok)
        return std::nullopt;
    return QString::fromUtf8(clear.bytes);
}
