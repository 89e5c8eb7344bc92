/*
 * Holds the reference-lists window's user texts as inline Persian constants, and brings in three
 * shared texts from service_texts.
 */
#pragma once
// The texts of the reference-lists window, as its users know them.
#include "foundation/service_texts.h"

#include <QString>

namespace ref_texts {
inline const QString kMenuDocuments = QStringLiteral("دانلود اسناد");
inline const QString kMenuOperations = QStringLiteral("غملیات");
// Shown with a line break and the item name of the current invoice line after it.
inline const QString kCopyAsk = QStringLiteral("آیا ویرایس انجام شود ؟");
// Followed by a line break and the rate typed in e_change.
inline const QString kRateAsk = QStringLiteral("شناسه های انتخاب شده با درصد جاری جایگذاری شود ");
inline const QString kDeleteAllAsk = QStringLiteral("آیاهمه رکورد ها حذف شود ؟");
inline const QString kSetDefAsk = QStringLiteral("آیا آخرین رفرنس های ورژن درج شود ؟");
inline const QString kUpdated = QStringLiteral("بروز شد");
inline const QString kDocumentsNotice =
    QStringLiteral("اسناد و رفرنس های مالیاتی در صحفه اصلی ورود به کار پوشه موجود میباشد");
using service_texts::kNoFileChosen;
using service_texts::kToWorkbookAsk;
inline const QString kExportProgress = QStringLiteral(" ارسال شناسه به اکسل ");
inline const QString kCheckAsk = QStringLiteral("دیتای جاری چگ شود؟");
inline const QString kGeneralOnlyAsk = QStringLiteral("آیا فقط شناسه های عمومی درج شوند ؟");
inline const QString kGeneral = QStringLiteral("عمومی");
inline const QString kImportProgress = QStringLiteral("فراخوانی از اکسل");
using service_texts::kDone;
// %1 is the row number as the spreadsheet shows it, %2 the identifier and %3 the rate cell's text;
// the two-argument arg fills %2 and %3 in that order.
inline const QString kRateNotNumber = QStringLiteral("درصد مالیات ردیف %1 (شناسه %2) عدد نیست: «%3»");
inline const QString kDownloadAsk =
    QStringLiteral("آیا آخرین بروز رسانی شناسه های عمومی کالا و خدمات از شرکت دانلود شود ؟");
inline const QString kShowFileAsk = QStringLiteral("آیا فایل  نمایش داده شود ؟");
} // namespace ref_texts
