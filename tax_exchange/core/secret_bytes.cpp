/*
 * Holds key bytes in a std::vector<char> that is overwritten with OPENSSL_cleanse before its
 * storage is let go, by clear, truncate and the destructor. Moves hand the vector over and leave
 * the source empty, and copies cannot be made.
 */
#include "tax_exchange/core/secret_bytes.h"

#include <openssl/crypto.h>

namespace exchange {

SecretBytes::SecretBytes(qsizetype size) : bytes_(size_t(size), '\0') {}

SecretBytes SecretBytes::copyOf(QByteArrayView bytes)
{
    SecretBytes s(bytes.size());
    if (!bytes.isEmpty())
        std::copy(bytes.begin(), bytes.end(), s.bytes_.begin());
    return s;
}

SecretBytes SecretBytes::adopt(std::vector<char>&& bytes) noexcept
{
    SecretBytes s;
    s.bytes_ = std::move(bytes);
    return s;
}

SecretBytes::~SecretBytes()
{
    clear();
}

SecretBytes::SecretBytes(SecretBytes&& other) noexcept : bytes_(std::move(other.bytes_))
{
    // Leaves the source empty, so its later clear and destructor have nothing left to wipe.
    other.bytes_.clear();
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept
{
    if (this != &other) {
        // Wipes the bytes this object held before the incoming vector replaces them.
        clear();
        bytes_ = std::move(other.bytes_);
        other.bytes_.clear();
    }
    return *this;
}

void SecretBytes::truncate(qsizetype size)
{
    if (size >= this->size())
        return;
    OPENSSL_cleanse(bytes_.data() + size, bytes_.size() - size_t(size));
    bytes_.resize(size_t(size));
}

void SecretBytes::clear()
{
    if (!bytes_.empty())
        OPENSSL_cleanse(bytes_.data(), bytes_.size());
    bytes_.clear();
    // Releases the storage once it is wiped, rather than keeping its capacity.
    bytes_.shrink_to_fit();
}

} // namespace exchange
