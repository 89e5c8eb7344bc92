/*
 * Message constants for the database tool's file commands, as QStringLiteral values; kRunAsk comes
 * from service_texts under this namespace.
 */
#pragma once
// The texts of the database tool's backup, restore, archive, create, attach, detach, delete
// and script generation commands, as the users know them (letters kept as stored).
#include "foundation/service_texts.h"

#include <QString>

namespace dbfiles_texts {
inline const QString kNoFolder = QStringLiteral("مسیر انتخاب نشده است");
inline const QString kBackupAsk = QStringLiteral("آيا عمليات انجام شود؟\rbackup");
// Both texts carry a space at each end, so they can sit between other parts of one log line.
inline const QString kBackupLogDb = QStringLiteral(" دیتابیس ");
inline const QString kBackupLogPath = QStringLiteral(" مسیر ");
// Ends with a carriage return, the same separator restoreText puts between a file name and its
// error.
inline const QString kRestoreAsk = QStringLiteral("آيا برگرداندن اطلاعات انجام شود؟\r");
inline const QString kNoFile = QStringLiteral("فایل موجود نیست");
inline const QString kArchiveAsk = QStringLiteral("آيا آرشيو تنظيم شود؟\r");
inline const QString kQuickBackupSaved = QStringLiteral("فایل بک آپ در سرور ذخیره شد\r");
inline const QString kBadIndex = QStringLiteral("انديس نامعتبر است");
inline const QString kNoEmptyFiles = QStringLiteral("فايلهاي ديتابيس خالي موجود نيست");
inline const QString kDatabaseExists = QStringLiteral("ديتا بيس موجود است");
inline const QString kNoReportFolder = QStringLiteral("فولدر گزارشات مرجع موجود نيست\r");
inline const QString kCreateAsk = QStringLiteral("آيا ديتابيس ايجاد شود ؟\r");
inline const QString kNoFilestream = QStringLiteral("مشخصات فايل استريم مشخص نيست");
inline const QString kFilesMissing = QStringLiteral("فايلها موجود نيستند");
inline const QString kNoName = QStringLiteral("نام ديتابيس مشخص نيست");
using service_texts::kRunAsk;
// kDetachAsk1 ends with a space and kDetachAsk2 starts with one, leaving room for the text placed
// between them.
inline const QString kDetachAsk1 = QStringLiteral("آيا ديتا بس ");
inline const QString kDetachAsk2 = QStringLiteral(" پايين آورده شود؟ ");
inline const QString kAskAdmin = QStringLiteral("با ادمین سیستم تماس بگیرید");
// kDeleteAsk1 has a space at each end but kDeleteAsk2 has none at its start, so whatever goes
// between them must carry its own trailing space.
inline const QString kDeleteAsk1 = QStringLiteral(" آیا دیتابیس ");
inline const QString kDeleteAsk2 = QStringLiteral("پاک شود؟");
inline const QString kGenerateAsk = QStringLiteral("آيا عمليات انجام شود\r");
inline const QString kNoScriptFile = QStringLiteral("فايل اتنخاب نشده است");
inline const QString kNotLinked = QStringLiteral("بانک متصل نيست");
inline const QString kGenDropObjects = QStringLiteral("sc حذف آبجکت ها ");
inline const QString kGenVersion = QStringLiteral("sc تایید نسخه دیتابیس ");
inline const QString kGenDone = QStringLiteral(" انجام شد ");

// Our own texts, for what the server-side originals could not meet.
inline const QString kDumpFailed = QStringLiteral("پشتیبان گیری انجام نشد:");
inline const QString kRestoreFailed = QStringLiteral("بازیابی انجام نشد؛ دیتابیس قبلی دست نخورده ماند:");
inline const QString kAttachFailed = QStringLiteral("بار کردن دیتابیس انجام نشد:");
inline const QString kArchiveNeedsSuperuser =
    QStringLiteral("تنظیم آرشیو انجام نشد: ساختن فضای جدول (tablespace) کار کاربر مدیر سرور (superuser) است");
// %1 is filled with the line number from script_runner::clientCommandLine; the doubled backslash
// in the source is a single backslash in the text.
inline const QString kClientCommand = QStringLiteral(
    "فایل فرمان برنامه psql دارد (سطر %1 با \\ شروع می شود) و اجرا نشد: فقط فایل پشتیبان برنامه و اسکریپت SQL بدون "
    "فرمان های psql بار می شود");
// Ends with a space, ready for a name appended after it.
inline const QString kLeftoverDropped = QStringLiteral("نسخه موقت یک بازیابی ناتمام از سرور حذف شد: ");
// Ends with a carriage return, so text appended after it starts a new line.
inline const QString kFolderIsLink = QStringLiteral("پوشه دیتابیس یک پیوند است و فایل های آن پاک نشد:\r");
} // namespace dbfiles_texts
