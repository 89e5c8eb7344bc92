/*
 * Holds the user-facing messages of the device services as inline constants, so every unit that
 * includes this header shares one instance of each. Several constants are not messages but fixed
 * printer and file names. Messages ending in ": " are prefixes for a name: device_programs::run
 * appends the program name to kProgramMissing, kProgramFailed and kProgramTimeout.
 */
#pragma once
// The texts of the fax, printing, scanning, line, voice and SMS services, as the users know them.
#include "foundation/service_texts.h"

#include <QString>

namespace device_texts {
// Fax and printing.
inline const QString kNoNumber = QStringLiteral("شماره مشخص نيست");
inline const QString kNoFile = QStringLiteral("فايل مشخص نيست");
inline const QString kFaxJob = QStringLiteral("شاخص وظیفه : ");
inline const QString kFaxFailed = QStringLiteral("ارسال ناموفق ");
inline const QString kFaxSending = QStringLiteral("درحال ارسال");
inline const QString kFaxMaking = QStringLiteral("ساختن فکس");
inline const QString kFaxQueued = QStringLiteral("فاکس به صف ارسال شد");
inline const QString kFaxDone = QStringLiteral("اتمام");
inline const QString kPrinterNotFound = QStringLiteral(" پرينتر پيدا نشد ");
// Printer names (kFaxPrinter, kPdfPrinter) and file names, not messages shown to the user.
inline const QString kFaxPrinter = QStringLiteral("kolvar_fax");
inline const QString kPdfPrinter = QStringLiteral("pdf");
inline const QString kFaxFinished = QStringLiteral("finisher.txt");
inline const QString kFaxTiff = QStringLiteral("faxer.tif");
inline const QString kPdfResult = QStringLiteral("pdf_er.pdf");
inline const QString kPdfFinished = QStringLiteral("finish_pdf.txt");
// The printer's software did not write its file within the bound.
inline const QString kPrinterNoAnswer = QStringLiteral("چاپگر در زمان مقرر پاسخ نداد");
// After kProgramFailed, device_programs::run may also append a carriage return and the program's
// own error output.
inline const QString kProgramMissing = QStringLiteral("برنامه پيدا نشد: ");
inline const QString kProgramFailed = QStringLiteral("اجراي برنامه ناموفق بود: ");
inline const QString kProgramTimeout = QStringLiteral("برنامه در زمان مقرر تمام نشد: ");

// Scanning.
inline const QString kPdfScan = QStringLiteral("pdfscan.pdf");
// File names for scan results, one per output format.
inline const QString kTifScan = QStringLiteral("tifscan.tif");
inline const QString kNoScanner = QStringLiteral("اسکنري پيدا نشد");
inline const QString kScanFailed = QStringLiteral("اسکن ناموفق: ");
inline const QString kScanFileFailed = QStringLiteral("فايل اسکن ساخته نشد: ");
inline const QString kTiffUnreadable = QStringLiteral("فايل TIFF خوانده نشد: ");

// Lines.
using service_texts::kError;
inline const QString kNoWave = QStringLiteral("قابليت پخش و ضبط فايل صوتي در اين مودم نيست");
inline const QString kLineOn = QStringLiteral("خط ارتباطي فعال شد");
inline const QString kLineOff = QStringLiteral("خط ارتباطي غير فعال شد");
inline const QString kOn = QStringLiteral(" - فعال");
inline const QString kOff = QStringLiteral(" - غيرفعال");

// Voice.
inline const QString kVoiceFileFailed = QStringLiteral("فايل صوتي ساخته نشد: ");

// SMS.
inline const QString kSmsReceived = QStringLiteral("پيام کوتاه دريافت شد");
inline const QString kSmsSent = QStringLiteral("پيام کوتاه به مخزن ارسال شد");
inline const QString kSmsDelivered = QStringLiteral("گزارش دريافت انجام شد");
} // namespace device_texts
