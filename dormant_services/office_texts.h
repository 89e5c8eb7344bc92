#pragma once
// The texts of the office document services, as the users know them.
#include <QString>

namespace office_texts {
inline const QString kNoTemplate = QStringLiteral("فايل الگو موجود نيست ");
inline const QString kNoDataset = QStringLiteral("ديتا ست فعال نيست ");
inline const QString kWordProblem = QStringLiteral("مشکل در استفاده از microsoft word");
// The head of the placeholder list.
inline const QString kFieldcapHead1 = QStringLiteral(" برای جایگذاری پیشنویش باید فایل ورد --داک باشد   ");
inline const QString kFieldcapHead2 = QStringLiteral(" .doc  ");
inline const QString kFieldcapHead3 = QStringLiteral(" ==============پارامتر های قابل درج در فایل==========   ");
// The yes of a Boolean written into a bookmark, and its no.
inline const QString kHas = QStringLiteral("دارد");
inline const QString kHasNot = QStringLiteral("ندارد");

inline const QString kNotDocx = QStringLiteral("فایل سند ورد (docx) نیست:\r%1");
inline const QString kDocxTooLarge = QStringLiteral("سند ورد پس از باز شدن از اندازه مجاز بزرگتر است:\r%1");
inline const QString kDocxDamaged = QStringLiteral("سند ورد آسیب دیده است:\r%1\r%2");
inline const QString kNotPicture = QStringLiteral("محتوای فیلد تصویر خوانده نشد: ");
inline const QString kNoDocument = QStringLiteral("سند وردی باز نیست");
inline const QString kNotConverted = QStringLiteral("تبدیل فایل انجام نشد: ");
} // namespace office_texts
