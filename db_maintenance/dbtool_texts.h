/*
 * Constants of the database tool: the names of its databases, its user-facing texts, and kDone
 * brought in from service_texts.
 */
#pragma once
// The database tool's own texts, as the users know them (letters kept as stored).
#include "foundation/service_texts.h"

#include <QString>

namespace dbtool_texts {
// The maker's company databases are named kolvar_ and the company's id; kolvar_sys is the
// shared system database.
inline const QString kCompanyPrefix = QStringLiteral("kolvar_");
// db_files::of compares names against this one to keep its files directly in the data folder
// rather than in a folder of its own.
inline const QString kSharedDatabase = QStringLiteral("kolvar_sys");
inline const QString kConnected = QStringLiteral("اتصال");
inline const QString kNotConnected = QStringLiteral("انصال بر قرار نيست");
inline const QString kRunnerNotConnected = QStringLiteral("اتصال برقرار نيست");
inline const QString kNoneSelected = QStringLiteral("هيچ ديتابيسي انتخاب نشده است");
inline const QString kSelectOne = QStringLiteral("لطفا یک دیتابیس را انتخاب کنید");
using service_texts::kDone;
inline const QString kNoScript = QStringLiteral("اسکریپتی در فهرست انتخاب نشده است");
inline const QString kRunSelectedAsk =
    QStringLiteral("آیا اسکریپت های انتخاب شده برای دیتابیس های انتخاب شده اجرا شود ؟");
inline const QString kUpdateAsk = QStringLiteral("آيا بروز رساني انجام شود؟");
inline const QString kUpdatedRestart = QStringLiteral("بروز رسانی انجام شد برنامه برنامه را مجددا اجرا نمایید");
inline const QString kSeparator = QStringLiteral("-------------------------------------------------");
inline const QString kUpdatingShared = QStringLiteral("در حال بروز رساني ديتابيس مشترک");
inline const QString kSharedUpdated = QStringLiteral("دیتا بیس مشترک بروز شد");
// This and the texts below that carry a space at each end are meant to sit inside a longer line.
inline const QString kOptimisingShared = QStringLiteral(" بهینه سازی دیتابیس مشترک ");
inline const QString kUpdateEnd = QStringLiteral("---------------------اتمام---------------------------");
inline const QString kUpdateStart = QStringLiteral(" شروع بروز رسانی دیتابیس ");
inline const QString kAfterScript = QStringLiteral("بررسی دیتا و بهینه سازی دیتابیس");
inline const QString kUpdateFinished = QStringLiteral(" بروز رسانی انجام شد ");
// %1 takes the rejected text, shown inside single quotes.
inline const QString kNotWholeNumber = QStringLiteral("'%1' is not a valid integer value");
} // namespace dbtool_texts
