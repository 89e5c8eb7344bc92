#pragma once
// Fixed invoices whose signing text and payload are kept as digests under
// tests/tax_exchange/data/send_outputs.txt: what a send made of them before the document was
// built as one tree, so any change of those bytes shows. Persian text, the escapes and the
// number forms the document keeps as written, with the null-dropping step on and off.
#include "invoice_samples.h"

#include <QDateTime>
#include <QList>

namespace send_outputs {

struct Case {
    QString name;
    bool cancellation = false;
    exchange::InvoiceRows invoice; // for a cancellation, its header alone
    QString inno, date, fiscal, taxId;
};

// The payload's key and nonce, fixed so its ciphertext is too.
inline QByteArray key()
{
    return QByteArrayLiteral("k3Y9aZ0bQ7mN2pL5xW8vR4tU6sE1cD0f");
}
inline QByteArray nonce()
{
    return QByteArrayLiteral("N0nce7Hq2Lm9Zx4B");
}

// Texts of the line at index i: Persian with a zero-width non-joiner, Arabic letters, quote,
// backslash, underscore, number sign, blanks and words that look like null.
inline QString lineText(int i)
{
    static const QStringList texts = {
        u"\u06a9\u0627\u0644\u0627\u06cc \u0634\u0645\u0627\u0631\u0647"_s,
        u"\u0645\u06cc\u200c\u0634\u0648\u062f \u064a\u0643 \u0643\u064a\u0641"_s,
        u"pipe 3/4\" \\ coupling_A #12"_s,
        u"  blanks inside  kept  "_s,
        u"NULL"_s,
        u"annulled goods"_s,
        u"\u0633\u0631\u0648\u06cc\u0633 \u00ab\u0648\u06cc\u0698\u0647\u00bb"_s,
    };
    return texts[i % texts.size()];
}

// The number forms of the line at index i (bare members keep their text).
inline QString amount(int i)
{
    static const QStringList forms = {u"1.50"_s, u"2"_s, u"-0"_s, u"0.000"_s, u"1E+2"_s,
                                      u"1e-7"_s, u"-3.25"_s, u"12.500"_s, u"0"_s, u"98765432109876"_s};
    return forms[i % forms.size()];
}

inline exchange::FieldRow lineOf(int i)
{
    exchange::FieldRow l = samples::line({{u"am"_s, amount(i)},
                                          {u"sstt"_s, lineText(i)},
                                          {u"fee"_s, amount(i + 3)},
                                          {u"cut_lo"_s, i % 3 == 0 ? u"IRR"_s : QString()},
                                          {u"exr"_s, i % 3 == 0 ? u"1.0"_s : QString()},
                                          {u"bsrn"_s, i % 4 == 1 ? u"\u0633\u0631\u06cc NULL"_s : QString()},
                                          {u"cui"_s, i % 5 == 2 ? u"0.3"_s : QString()},
                                          {u"pspd"_s, i % 2 ? u"0"_s : QString()}});
    return l;
}

inline exchange::InvoiceRows invoiceOf(int lines, bool dropNulls, bool reference)
{
    exchange::InvoiceRows inv = samples::invoice(0);
    inv.set_opt_jason = dropNulls;
    inv.header.set(u"bpn"_s, u"\u0628\u0647\u0646\u0627\u0645 \"\u0645\u0647\u0631\u0627\u0646\""_s);
    inv.header.set(u"tvam"_s, u"90000.00"_s);
    inv.header.set(u"Tax17"_s, QString());
    if (reference)
        inv.header.set(u"ir_taxid"_s, u"A1B2C304CDB000000001A1"_s);
    for (int i = 0; i < lines; ++i)
        inv.lines << lineOf(i);
    return inv;
}

inline QList<Case> all()
{
    QList<Case> out;
    out << Case{u"1 line"_s, false, invoiceOf(1, true, false), u"1A2B"_s, u"1403/02/16"_s, u"A1B2C3"_s, {}};
    out << Case{u"20 lines, referenced"_s, false, invoiceOf(20, true, true), u" 00FF "_s, u"1402/12/29"_s, u"A1B2C3"_s, {}};
    out << Case{u"200 lines, nulls kept"_s, false, invoiceOf(200, false, false), u"7"_s, u"1403/07/01"_s,
                u" A1B2C3 "_s, u"A1B2C304CDB0000000070E"_s};
    Case cancellation{u"cancellation"_s, true, {}, u"1A2B"_s, u"1403/02/16"_s, u"A1B2C3"_s, {}};
    cancellation.invoice.header = samples::header({{u"ins_id"_s, u"3"_s}, {u"ir_taxid"_s, u"REF_\u06f1"_s}});
    out << cancellation;
    return out;
}

// The moment the invoice times are taken at.
inline QDateTime now()
{
    return QDateTime(QDate(2024, 5, 5), QTime(10, 15, 30, 250), Qt::UTC);
}

} // namespace send_outputs
