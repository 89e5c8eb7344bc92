#pragma once
// The invoice workbook's layout, shared by its writing and its reading: ten sheets, a header
// sheet and a line sheet whose columns are the fields of a workbook level, and eight sheets of
// reference codes.
#include "foundation/dataset.h"
#include "foundation/service_texts.h"

#include <QList>
#include <QString>

namespace invoice_workbook {

using namespace Qt::StringLiterals;

inline constexpr int kHeaderSheet = 0, kBodySheet = 1, kSheetCount = 10;
// Sheets 0 and 1: row 0 holds the field names, row 1 their labels, data from row 2.
inline constexpr int kNameRow = 0, kLabelRow = 1, kFirstDataRow = 2;
// 4000 units of 1/256 character.
inline constexpr double kColumnWidth = 4000.0 / 256.0;

// Levels carried in a field's tag: 0 never in the workbook.
inline constexpr int kBasic = 1, kFull = 2;

inline const QString kHeaderSheetName = u"header اطلاعات صورت"_s;
inline const QString kBodySheetName = u"body اقلام صورت"_s;

using service_texts::kNoFileChosen;
using service_texts::kToWorkbookAsk;
inline const QString kFullAsk = u"آیا فرمت کامل ساخته شود ؟"_s;
inline const QString kWriteProgress = u" ارسال صورت ها به اکسل "_s;
using service_texts::kRunAsk;

// The fields of `ds` in a workbook of `level` (kBasic or kFull), in the dataset's order.
inline QList<int> fieldsOf(const Dataset& ds, int level)
{
    QList<int> out;
    for (int i = 0; i < ds.fieldCount(); ++i) {
        const int tag = ds.fieldDef(i).tag;
        if (tag > 0 && tag <= level)
            out << i;
    }
    return out;
}

} // namespace invoice_workbook
