/*
 * Holds the texts the shared services show the user, in Persian, along with the SQL labels and the
 * break used to build failure descriptions. A field's display name goes between kFieldEmptyBefore
 * and kFieldEmptyAfter, and displayLines turns kCR into a line break.
 */
#pragma once
// The shared services' own texts, as the users know them.
#include <QString>

namespace patern_texts {
inline const QString kAttention = QStringLiteral("توجه");
inline const QString kFieldEmptyBefore = QStringLiteral(" فيلد ");
inline const QString kFieldEmptyAfter = QStringLiteral(" حاوي مقدار نيست ");
inline const QString kReadOnly = QStringLiteral("داده ها در حالت فقط خواندني است");
inline const QString kUnsavedAsk = QStringLiteral("اطلاعات ذخيره نشده است آيا عمليات ذخيره انجام شود؟");
inline const QString kDbConnectFailed = QStringLiteral(":مشکل در ارتباط با بانک اطلاعاتي");
inline const QString kRegistryWriteFailed = QStringLiteral("مشکل در نوشتن در رجيستري");
inline const QString kSqlQuery = QStringLiteral(" sql query : ");
inline const QString kSqlExec = QStringLiteral(" sql exec : ");
inline const QString kCR = QStringLiteral("\r");
} // namespace patern_texts
