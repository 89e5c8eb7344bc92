#pragma once
// The authority's side of an invoice packet: the wrapped key is unwrapped with the authority's
// private key, the payload is decrypted and its tag checked, the XOR is undone, and the
// document is checked (compact form, tax id with its check digit, unique id format, and the
// invoice signature over the authority's own normalisation of the document). Every failed
// check throws CheckFailed naming it.
#include "tax_exchange/core/json_value.h"

#include <QByteArray>
#include <QString>

struct AuthorityKeys;

struct OpenedInvoice {
    QString document; // the compact document as decrypted
    QString taxId;
    QString uid;
};

OpenedInvoice openInvoicePacket(const exchange::JsonValue& packet, const AuthorityKeys& keys,
                                const QByteArray& taxpayerPublicPem);

// Checks the tax id of a document of fiscal id `fiscalId` (trimmed): its prefix, its hexadecimal
// day and serial parts and its check digit. Throws CheckFailed "taxid".
void checkTaxId(const QString& taxId, const QString& fiscalId, const exchange::JsonValue& header);

// True for a unique id of the form the program makes: a GUID of 36 characters with hyphens.
bool isGuidText(const QString& uid);
