#pragma once
// Detached signatures of downloaded files, checked against a public key the installation pins
// (Base64 of its DER SubjectPublicKeyInfo: RSA or EC with SHA-256, or Ed25519).
#include <QByteArray>
#include <QString>

namespace file_signature {

// True when `signature` is a valid signature of `data` by the pinned key; otherwise false with
// the reason in `error` (no key set, a key that does not decode, a signature that fails).
bool verify(const QByteArray& data, const QByteArray& signature, const QString& publicKeyBase64, QString* error);

} // namespace file_signature
