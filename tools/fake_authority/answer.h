#pragma once
// What the authority answers to one request, and what the journal notes of it.
#include "tax_exchange/core/json_value.h"

#include <QString>
#include <optional>

struct Answer {
    int status = 200;
    exchange::JsonValue json;   // the answer, unless a scripted body replaces it
    std::optional<QString> raw; // a scripted body, sent as it is
    QString contentType;        // of a scripted body
    QString location;           // a Location header

    // A failed check (status 4xx).
    QString check;
    QString message;

    // For the journal.
    QString fiscalId;
    int tokenNumber = 0; // the token the request carried or was given
    QString secret;      // a value (a token) that the journal masks wherever it stands
    QString document;    // an accepted invoice's decrypted document
    QString referenceNumber;
};
