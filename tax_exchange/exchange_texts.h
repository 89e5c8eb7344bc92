#pragma once
// Texts that more than one exchange command shows, as the users know them.
#include <QString>

namespace exchange_texts {
inline const QString kServerError = QStringLiteral("خطای سرور ،، لطفا بعدا تلاش کنید");
} // namespace exchange_texts
