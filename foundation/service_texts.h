/*
 * Gathers message texts and summary captions as inline QString constants, so every translation
 * unit that includes the header shares one definition of each; callers join them with typed
 * values, file paths and counts.
 */
#pragma once
// Texts of the grid, progress, file and language services, as the users know them.
#include <QString>

namespace service_texts {
inline const QString kSelectAllAsk = QStringLiteral("آیا همه رکورد ها انتخاب شود ؟");
inline const QString kNoRowSelected = QStringLiteral("حداقل يک رکورد براي درخواست انتخاب کنيد");
// The spaces at both ends belong to the text, so a count can be joined to it without adding any.
inline const QString kRowCount = QStringLiteral(" تعداد رکورد  ");
inline const QString kDone = QStringLiteral("انجام شد");
inline const QString kRunAsk = QStringLiteral("آيا عمليات انجام شود؟");
inline const QString kToWorkbookAsk = QStringLiteral("آیا دیتا به اکسل ارسال شود؟");
inline const QString kNoFileChosen = QStringLiteral("فایل انتخاب نشده است");
inline const QString kFileMissing = QStringLiteral("فايل موجود نيست");
// This text and the next two end in a colon and a space, so the file name or error text is
// appended directly after them.
inline const QString kFileNotRead = QStringLiteral("فایل خوانده نشد: ");
inline const QString kFileNotWritten = QStringLiteral("فایل نوشته نشد: ");
inline const QString kError = QStringLiteral("خطا: ");
inline const QString kOpenFailed = QStringLiteral("فایل باز نشد: برنامه ای برای باز کردن آن پیدا نشد. فایل در این مسیر است:");
inline const QString kLanguageFailed = QStringLiteral("مشکل در فراخواني تنظيمات زبان");
inline const QString kDownload = QStringLiteral(" دانلود ");
// The %1 and %2 placeholders are filled by QString::arg in that order, and the \r inside starts a
// second line of the message.
inline const QString kDownloadTooLarge = QStringLiteral("فایل دانلود شده از اندازه مجاز (%1 بایت) بزرگتر است:\r%2");
inline const QString kDownloadTooLong = QStringLiteral("دانلود در %1 ثانیه به پایان نرسید:\r%2");
// A date editor whose text is no Solar Hijri date goes back to its last valid date.
inline const QString kInvalidDate = QStringLiteral("تاریخ معتبر نیست: ");
// ShDateEdit::keepValid puts this after a \r and before the restored date, following kInvalidDate
// and the rejected text.
inline const QString kDateKept = QStringLiteral("تاریخ قبلی به جای آن ماند: ");

// Summary captions, English and (with the switch rtl_reading) Persian.
inline const QString kSum = QStringLiteral(" sum ");
inline const QString kMin = QStringLiteral(" min  ");
inline const QString kMax = QStringLiteral(" max ");
inline const QString kCount = QStringLiteral(" count ");
inline const QString kAvg = QStringLiteral(" avg ");
inline const QString kSumFa = QStringLiteral(" جمع ");
inline const QString kMinFa = QStringLiteral(" کمترين  ");
inline const QString kMaxFa = QStringLiteral(" بيشترين ");
inline const QString kCountFa = QStringLiteral(" تعداد ");
inline const QString kAvgFa = QStringLiteral(" ميانگين ");
inline const QString kSummaryFormatTail = QStringLiteral(" ,0 ");
} // namespace service_texts
