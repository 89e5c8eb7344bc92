/*
 * Persian messages of the SQL, process, file and dataset helpers, each an inline constant, so
 * every file that includes the header shares one object. Many contain a carriage return as a line
 * break, or end in a space or ": " so that a name, version or detail can be appended.
 */
#pragma once
// The texts the SQL, process, file and dataset helpers show.
#include <QString>

namespace helper_texts {
// kDbBehind and kDbAhead begin with a space and end in a carriage return, so whatever follows them
// starts a new line.
inline const QString kDbBehind = QStringLiteral(" نسخه پایگاه داده از برنامه عقبتر است \r");
inline const QString kDbAhead = QStringLiteral(" نسخه پایگاه داده از برنامه جلوتر است \r");
inline const QString kProgram = QStringLiteral(" برنامه: ");
inline const QString kDatabase = QStringLiteral(" پايگاه داده ");
inline const QString kAskUpdateDb =
    QStringLiteral("برای ادامه باید پایگاه داده بروز رسانی شود آیا بروز رسانی انجام شود؟");
inline const QString kAskCopyProgram =
    QStringLiteral("برای ادامه باید برنامه بروز شود آیا برنامه از دستگاه مرکزی کپی شود؟");
// The carriage return inside puts its last word on a line of its own; kVersionsDifferDb ends in a
// space instead.
inline const QString kVersionsDiffer = QStringLiteral("نسخه برنامه و پایگاه داده یکسان نیست\rبرنامه");
inline const QString kVersionsDifferDb = QStringLiteral("پایگاه داده ");
inline const QString kNoVersion = QStringLiteral("نسخه پایگاه داده خوانده نشد");
inline const QString kNoDblink = QStringLiteral("افزونه dblink در پایگاه داده نصب نشده است");
inline const QString kNoLink = QStringLiteral("اتصال dblink به سرور برقرار نشد: ");

inline const QString kZipped = QStringLiteral(" فایل فشرده شد \r");
inline const QString kZipSave = QStringLiteral(" ذخیره zip");
inline const QString kZipEntryOutside = QStringLiteral("فایل فشرده مسیری بیرون از پوشه مقصد دارد: ");
inline const QString kUploading = QStringLiteral("درحال آپلود ...");
inline const QString kUploaded = QStringLiteral("بارگذاری انجام شد");
inline const QString kNoHelpViewer = QStringLiteral("برنامه ای برای نمایش راهنما نصب نیست\r");
inline const QString kFolderRefused = QStringLiteral("این پوشه حذف نمی شود: ");

// kFieldReadOnlyBefore ends with a carriage return and kFieldReadOnlyAfter begins with one, so
// text set between them stands on its own line; the two Line texts use spaces instead and keep
// everything on one line.
inline const QString kFieldReadOnlyBefore = QStringLiteral(" فيلد \r");
inline const QString kFieldReadOnlyAfter = QStringLiteral("\r در حالت فقط خواندني است ");
inline const QString kFieldReadOnlyLine = QStringLiteral("فيلد ");
inline const QString kFieldReadOnlyLineAfter = QStringLiteral(" در حالت فقط خواندني است ");
inline const QString kAskClearField = QStringLiteral("آيا فيلد مورد نظر خالي شود؟");
inline const QString kValueBefore = QStringLiteral(" مقدار  ");
inline const QString kValueAfter = QStringLiteral(" پر نشده است");
inline const QString kBadDate = QStringLiteral("تاريخ نامعتبر\r");
inline const QString kAskKeepChanges = QStringLiteral("آيا تغييرات ذخيره شوند؟");
} // namespace helper_texts
