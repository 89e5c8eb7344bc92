#pragma once
// The members that the exchange reads from a 2xx answer of the authority; an answer that is
// not JSON or lacks a member ends the command with a message naming it.
#include "tax_exchange/core/json_value.h"
#include "tax_exchange/core/result.h"

#include <QString>

class AnswerReader {
public:
    explicit AnswerReader(const QString& answer); // throws RuntimeError when it is not JSON
    // A string's value or a number's digits; with `jsonText`, the member's JSON text.
    QString member(const QString& path, bool jsonText = false) const;

private:
    exchange::Result<exchange::JsonValue> parsed_;
};
