#pragma once
// A byte buffer for key material: never copied, wiped when it is cleared, moved from or freed.
#include <QByteArrayView>
#include <vector>

namespace exchange {

class SecretBytes {
public:
    SecretBytes() = default;
    // `size` zero bytes.
    explicit SecretBytes(qsizetype size);
    static SecretBytes copyOf(QByteArrayView bytes);
    // Takes over `bytes` without a copy; they are wiped from then on.
    static SecretBytes adopt(std::vector<char>&& bytes) noexcept;
    ~SecretBytes();

    SecretBytes(SecretBytes&& other) noexcept;
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    char* data() noexcept { return bytes_.data(); }
    const char* data() const noexcept { return bytes_.data(); }
    qsizetype size() const noexcept { return qsizetype(bytes_.size()); }
    bool isEmpty() const noexcept { return bytes_.empty(); }
    QByteArrayView view() const noexcept { return QByteArrayView(bytes_.data(), size()); }

    // Wipes the bytes, then drops the tail past `size` (which must not exceed size()).
    void truncate(qsizetype size);
    void clear();

private:
    std::vector<char> bytes_;
};

} // namespace exchange
