/*
 * User-facing texts of the administration services, each a Qt string constant built at compile
 * time.
 */
#pragma once
// The administration services' own texts, as the users know them.
#include <QString>

namespace admin_texts {
// Two adjacent literals joined into one message at compile time.
inline const QString kServerSettingsRefused =
    QStringLiteral("تنظیم سرور بانک اطلاعاتی انجام نشد: این کاربر اجازه تغییر تنظیمات سرور (ALTER SYSTEM) را ندارد؛"
                   " با کاربر مدیر سرور (superuser) وارد شوید");
inline const QString kFreeTempAsk = QStringLiteral("آیا بهینه سازی ویندوز انجام شود؟");
inline const QString kTempNotOurs =
    QStringLiteral("این پوشه، پوشه موقت برنامه نیست و پاک نشد:");
// A carriage return sits inside the message, before its last word.
inline const QString kRegionalDone = QStringLiteral("تنظیمات Regional Format Settings \rانجام شد");
inline const QString kUnknownComputer = QStringLiteral("نامشخص");
} // namespace admin_texts
