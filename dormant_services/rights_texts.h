#pragma once
// Texts of the rights, dictionary, skin and blob services.
#include <QString>

namespace rights_texts {

inline const QString kNoRight = QStringLiteral(" فاقد مجوز ");
inline const QString kInForm = QStringLiteral(" در فرم ");
inline const QString kSkinMissing = QStringLiteral("فايلهاي رويه يافت نشد");
inline const QString kBadName = QStringLiteral("نام جدول يا ستون پذيرفته نيست: ");
inline const QString kNoSignedInUser = QStringLiteral("نام کاربر سيستم عامل خوانده نشد");

// The words a refusal shows for an action; empty for an action outside the table.
QString refusalWords(const QString& act);
// The code the action log stores for an action; -1 for one that has none.
int logCode(const QString& act);

} // namespace rights_texts
