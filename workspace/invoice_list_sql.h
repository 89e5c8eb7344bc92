#pragma once
// The text of the invoice list's query, apart from the window so that its plan can be looked at
// on its own.
#include <QString>

namespace invoice_list {

// A company's invoices (its id the one "?"): the undated and those `dateRange` admits (a
// condition that starts with "or", or nothing). They come in the list's own order, undated
// first, then by date and id, the order of the index the schema keeps for it, so the server
// hands over the first rows without sorting the rest first.
inline QString sql(const QString& dateRange)
{
    using namespace Qt::StringLiterals;
    return u"SELECT * FROM tbl_page_header WHERE sherkat_id= ? and( isnull(tarikh,'' )='' "_s + dateRange +
           u") ORDER BY isnull(tarikh,''), id"_s;
}

} // namespace invoice_list
