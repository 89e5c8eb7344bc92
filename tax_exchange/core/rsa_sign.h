#pragma once
// RS256 signatures (RSASSA-PKCS1-v1_5 with SHA-256) of the signing texts.
//
// Window method backed here: Sign_RSA, which signs the invoice's normalised text and every
// request's signed text.
#include "tax_exchange/core/result.h"

#include <QByteArrayView>
#include <QString>
#include <initializer_list>

namespace exchange {

// The RS256 signature of APayload with the RSA private key in APrivateKey (PEM, PKCS#1 or
// PKCS#8, without a password), in standard Base64 on one line. Fails with a clear message
// for an unreadable, password-protected or non-RSA key.
Result<QString> Sign_RSA(QByteArrayView APayload, QByteArrayView APrivateKey);

// Sign_RSA with the key of `owner` (a company in one mode): its key text is decoded once and
// kept, beside a wiped copy of the text, for every later signature of that owner and text.
// Another text for the owner is decoded anew and the old key dropped, also when the new text
// is refused. Sign_RSA itself reuses a key kept here for its text.
Result<QString> signWithKeyOf(const QString& owner, QByteArrayView payload, QByteArrayView privateKeyPem);

// The same signatures of the UTF-8 bytes of a text, or of `parts` joined into one: the bytes are
// made a piece at a time as they are signed, so a long text (a packet) is never held whole as
// bytes, nor joined as text.
Result<QString> Sign_RSA(QStringView text, QByteArrayView APrivateKey);
Result<QString> signWithKeyOf(const QString& owner, std::initializer_list<QStringView> parts,
                              QByteArrayView privateKeyPem);

// Checks an RS256 signature (Base64) of `payload` against an RSA public key in PEM: the
// authority's side of Sign_RSA.
Status verify_RSA(QByteArrayView payload, const QString& signatureBase64, QByteArrayView publicKeyPem);

} // namespace exchange
