#pragma once
// The texts of the maintenance commands and the login set-up, as the users know them (letters
// kept as stored).
#include <QString>

namespace maintenance_texts {
inline const QString kRepairAsk = QStringLiteral("آيا عمليات انجام شود؟repair");
inline const QString kRepairLog = QStringLiteral("repair_db ");
inline const QString kShrinkLog = QStringLiteral("shirink_db ");
inline const QString kRecompileLog = QStringLiteral("recompile_db ");
inline const QString kFixDataLog = QStringLiteral("تصحيح اطلاعات ");
inline const QString kOptimised = QStringLiteral("تنظیمات و بهینه سازی انجام شد");
inline const QString kLoginAsk = QStringLiteral("آيا تنظيم لاگين انجام شود؟");
inline const QString kLoginFile = QStringLiteral("sql_login.txt");
inline const QString kUserFile = QStringLiteral("sql_user.txt");
inline const QString kOptimisingData = QStringLiteral("درحال بهینه سازی دیتا");
inline const QString kDataOptimised = QStringLiteral("دیتا بهینه شد");
inline const QString kBadLogin = QStringLiteral("نام لاگین معتبر نیست:\r");
inline const QString kPlaceholderInName = QStringLiteral("نام شامل @vu است");
inline const QString kNoVerifier = QStringLiteral("رمز ورود آماده نشد");
// Shown in place of the statement that carries the password's verifier.
inline const QString kPasswordStatement = QStringLiteral("-- رمز ورود (پنهان)");
} // namespace maintenance_texts
