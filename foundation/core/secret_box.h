#pragma once
// Secrets at rest: AES-256-GCM under a random key kept in a file that only its owner can read.
// A protected value is "enc1:" + Base64(nonce | ciphertext | tag).
#include <QString>
#include <optional>

class SecretBox {
public:
    // The key file is created (0600, 32 random bytes) on first use.
    explicit SecretBox(QString keyFile);

    // The current user's box: ~/.config/belqor/user.key (the SQL password in the settings).
    static SecretBox forUser();
    // The installation's box: appdir/data/install.key (the companies' private keys).
    static SecretBox forInstallation();

    // Throws RuntimeError when the key file cannot be made or read.
    QString protect(const QString& plain) const;
    // The plain text of a value made by protect(); nullopt for anything else (a legacy
    // plain value, a value protected under another key, damaged data).
    std::optional<QString> unprotect(const QString& value) const;
    static bool isProtected(const QString& value);

    const QString& keyFile() const { return keyFile_; }

private:
    QByteArray loadKey() const;
    QString keyFile_;
};
