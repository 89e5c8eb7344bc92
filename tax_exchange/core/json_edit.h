#pragma once
// Edits of a JSON value by path ("result.data.publicKeys[0].key"): copies in which one member
// or element is replaced or removed. Used to mask a secret before an answer is shown and by
// the substitute authority to leave a member out of an answer.
#include "tax_exchange/core/json_value.h"

#include <QStringView>
#include <optional>

namespace exchange {

// A copy of `root` in which the value at `path` is `replacement`, or is left out when
// `replacement` is empty. A path that leads nowhere gives an unchanged copy.
JsonValue replacedAt(const JsonValue& root, QStringView path, const std::optional<JsonValue>& replacement);

} // namespace exchange
