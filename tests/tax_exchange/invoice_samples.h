#pragma once
// A small invoice in the shape the document builders read, for the document, normalisation
// and payload tests.
#include "tax_exchange/core/invoice_document.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace samples {

// Every field the builders read, empty unless `values` gives it.
inline exchange::FieldRow row(const QStringList& fields, std::initializer_list<std::pair<QString, QString>> values)
{
    exchange::FieldRow r;
    for (const QString& f : fields)
        r.set(f, QString());
    for (const auto& [name, text] : values)
        r.set(name, text);
    return r;
}

inline exchange::FieldRow header(std::initializer_list<std::pair<QString, QString>> overrides = {})
{
    // clang-format off
    exchange::FieldRow r = row(exchange::invoiceHeaderFields(),
                               {{u"inty_id"_s, u"1"_s},       {u"inno"_s, u"1A2B"_s},     {u"inp_id"_s, u"1"_s},
                                {u"ins_id"_s, u"1"_s},        {u"tins_lo"_s, u"14003778990"_s},
                                {u"tob_id"_s, u"2"_s},        {u"tinb"_s, u"10101010101"_s},
                                {u"bpc"_s, u"1234567890"_s},  {u"tprdis"_s, u"1000000"_s}, {u"tdis"_s, u"0"_s},
                                {u"tadis"_s, u"1000000"_s},   {u"tvam"_s, u"90000"_s},    {u"todam"_s, u"0"_s},
                                {u"tbill"_s, u"1090000"_s},   {u"setm_id"_s, u"1"_s},     {u"cap"_s, u"1090000"_s},
                                {u"insp"_s, u"0"_s},          {u"Tax17"_s, u"0"_s}});
    // clang-format on
    for (const auto& [name, text] : overrides)
        r.set(name, text);
    return r;
}

inline exchange::FieldRow line(std::initializer_list<std::pair<QString, QString>> overrides = {})
{
    // clang-format off
    exchange::FieldRow r = row(exchange::invoiceLineFields(),
                               {{u"sstid"_s, u"2330001234567"_s}, {u"sstt"_s, u"\u06a9\u0627\u0644\u0627"_s},
                                {u"am"_s, u"2"_s},                {u"mu_id"_s, u"164"_s},
                                {u"fee"_s, u"500000"_s},          {u"prdis"_s, u"1000000"_s},
                                {u"dis"_s, u"0"_s},               {u"adis"_s, u"1000000"_s},
                                {u"vra"_s, u"9"_s},               {u"vam"_s, u"90000"_s},
                                {u"tsstam"_s, u"1090000"_s},      {u"pspd"_s, u"0"_s}});
    // clang-format on
    for (const auto& [name, text] : overrides)
        r.set(name, text);
    return r;
}

inline QList<std::pair<QString, QString>> payment()
{
    // clang-format off
    return {{u"pey_pmt_id"_s, u"2"_s},   {u"pey_trn"_s, u"TR-77"_s}, {u"pey_pcn"_s, u"6037991234567890"_s},
            {u"pey_pdt"_s, u"1700000000000"_s}, {u"pey_pv"_s, u"1090000"_s}};
    // clang-format on
}

inline exchange::InvoiceRows invoice(int lines, bool withPayment = true)
{
    exchange::InvoiceRows inv;
    inv.header = header();
    if (withPayment)
        for (const auto& [name, text] : payment())
            inv.header.set(name, text);
    for (int i = 0; i < lines; ++i)
        inv.lines << line({{u"am"_s, QString::number(i + 1)}});
    return inv;
}

} // namespace samples
