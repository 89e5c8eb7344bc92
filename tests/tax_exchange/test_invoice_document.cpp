/*
 * Qt Test cases for turning invoice rows into the JSON text of a tax-exchange document, and for
 * the text helpers that build it: placeholder replacement, case-blind replacement, dropping null
 * lines and float formatting. Each slot ending in _data fills a table that QtTest runs row by row
 * through the slot of the same name without the suffix. Most document tests go through built() and
 * parsed() and then check member names, order, counts and values of the resulting JsonValue. The
 * golden tests compare the whole text with stored files instead.
 */
#include "invoice_samples.h"
#include "test_data.h"
#include "tax_exchange/core/invoice_document.h"
#include "tax_exchange/core/json_value.h"
#include "tax_exchange/core/template_text.h"
#include "foundation/core/text_rules.h"

#include <QtTest>

using exchange::InvoiceRows;

// Lets InvoiceRows serve as a QTest column type; addColumn<InvoiceRows> and QFETCH both need the
// metatype.
Q_DECLARE_METATYPE(exchange::InvoiceRows)
using exchange::JsonValue;

namespace {

// The document with the placeholders of the normalisation filled, parsed.
JsonValue parsed(const QString& document)
{
    // QString::replace edits t in place and returns it, so the three swaps chain on the copy and
    // leave the caller's text alone.
    QString t = document;
    t.replace(u"taxid_"_s, u"T"_s).replace(u"fdate_"_s, u"1"_s).replace(u"now_"_s, u"null"_s);
    // A text that still fails to parse stops the whole run, printing the parse error and the text
    // as it stood after the swaps.
    const auto r = JsonValue::parse(t);
    if (!r)
        qFatal("not JSON: %s\n%s", qPrintable(r.error()), qPrintable(t));
    return r.value();
}

// Aborts on a build error so callers get the text directly; tests that expect an error call
// say_jason themselves.
QString built(const InvoiceRows& inv)
{
    const auto r = exchange::say_jason(inv);
    if (!r)
        qFatal("say_jason failed: %s", qPrintable(r.error()));
    return r.value();
}

// Names come in the order members() yields them, which lets tests check member order as well as
// count.
QStringList memberNames(const JsonValue& object)
{
    QStringList out;
    for (const auto& m : object.members())
        out << m.name;
    return out;
}

} // namespace

// Each private slot is run as one test case.
class TestInvoiceDocument : public QObject {
    Q_OBJECT
private slots:
    void replacer_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("gnull");
        QTest::addColumn<QString>("result");
        // Matching ignores case, so _X_ and _x_ are both replaced.
        QTest::newRow("every occurrence, any case") << u"a_X_b_x_c"_s << u"1"_s << false << u"a1b1c"_s;
        // The inserted value is not searched again, so placeholder text inside it survives.
        QTest::newRow("no rescan") << u"_x_"_s << u"_x__x_"_s << false << u"_x__x_"_s;
        QTest::newRow("empty removes") << u"[_x_]"_s << QString() << false << u"[]"_s;
        QTest::newRow("blanks kept") << u"[_x_]"_s << u" a "_s << false << u"[ a ]"_s;
        // With gnull set, blanks and control characters are trimmed from both ends, here a tab, a
        // space and U+0001.
        QTest::newRow("null option trims") << u"[_x_]"_s << u"\t a\u0001 "_s << true << u"[a]"_s;
        QTest::newRow("null option: empty is null") << u"[_x_]"_s << QString() << true << u"[null]"_s;
        QTest::newRow("null option: blanks are null") << u"[_x_]"_s << u"  \r\n"_s << true << u"[null]"_s;
        // A non-breaking space is not trimmed, so the value stays and does not turn into null.
        QTest::newRow("other spaces are not blanks") << u"[_x_]"_s << u"\u00a0"_s << true << u"[\u00a0]"_s;
    }
    void replacer()
    {
        QFETCH(QString, source);
        QFETCH(QString, value);
        QFETCH(bool, gnull);
        QFETCH(QString, result);
        QCOMPARE(exchange::replacer(source, u"_x_"_s, value, gnull), result);
    }

    // Request bodies: a value in a string position is escaped after the null option.
    void replacerInString()
    {
        const QString body = u"{\"uid\": \"uid_\", \"fiscalId\": \"fiscalId_\"}"_s;
        // The placeholder is given in upper case and still matches uid_; the trailing line break
        // is trimmed first, then the quote and backslash are escaped.
        QCOMPARE(exchange::replacerInString(body, u"UID_"_s, u" a\"b\\\n "_s, true),
                 u"{\"uid\": \"a\\\"b\\\\\", \"fiscalId\": \"fiscalId_\"}"_s);
        // A lone tab is blank under the null option, so the quoted position gets the word null as
        // text.
        QCOMPARE(exchange::replacerInString(body, u"uid_"_s, u"\t"_s, true), u"{\"uid\": \"null\", \"fiscalId\": \"fiscalId_\"}"_s);
        // Without the option the tab is kept and escaped as \t.
        QCOMPARE(exchange::replacerInString(body, u"uid_"_s, u"\t"_s, false), u"{\"uid\": \"\\t\", \"fiscalId\": \"fiscalId_\"}"_s);
        // A value holding a later placeholder is still replaced by it.
        const QString once = exchange::replacerInString(body, u"uid_"_s, u"x fiscalId_"_s, true);
        // The second call replaces both the original fiscalId_ and the copy the first call
        // inserted.
        QCOMPARE(exchange::replacerInString(once, u"fiscalId_"_s, u"F"_s, true), u"{\"uid\": \"x F\", \"fiscalId\": \"F\"}"_s);
    }

    // Letter case is ignored as Unicode folds it, in ASCII texts and in others alike.
    void replaceAllNoCase_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("result");
        QTest::newRow("every case") << u"uid_,UID_,uId_"_s << u"Uid_"_s << u"X,X,X"_s;
        QTest::newRow("ends and starts") << u"iv_aiv_"_s << u"IV_"_s << u"XaX"_s;
        // Scanning matches at 0, resumes at 2, and the single a left over cannot match.
        QTest::newRow("left to right, no overlap") << u"aaa"_s << u"aa"_s << u"Xa"_s;
        QTest::newRow("a near miss") << u"ui_d uid"_s << u"uid_"_s << u"ui_d uid"_s;
        QTest::newRow("longer than the text") << u"ui"_s << u"uid_"_s << u"ui"_s;
        QTest::newRow("Persian around") << u"شناسه UID_ ارسال"_s << u"uid_"_s << u"شناسه X ارسال"_s;
        // The Kelvin sign U+212A case-folds to k, so it matches the k of key_.
        QTest::newRow("a sign that folds to a letter") << u"\u212Aey_"_s << u"key_"_s << u"X"_s;
        // A character with no case in the middle, found where the letters before it differ, and
        // once more where the text ends before the rest.
        QTest::newRow("caseless middle") << u"a-c A-B a-b a-"_s << u"a-b"_s << u"a-c X X a-"_s;
        // The trailing id lacks the underscore before the text ends, so it stays.
        QTest::newRow("caseless end, cut off") << u"d_ ID_ id"_s << u"id_"_s << u"d_ X id"_s;
    }
    void replaceAllNoCase()
    {
        QFETCH(QString, text);
        QFETCH(QString, from);
        QFETCH(QString, result);
        // Every row replaces with X, so the results show exactly where matches fell.
        QCOMPARE(text::replaceAllNoCase(text, from, u"X"_s), result);
    }

    void optNull_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("result");
        QTest::newRow("off") << u"\"a\": null,\r\"b\": 1\r"_s << false << u"\"a\": null,\r\"b\": 1\r"_s;
        // Kept lines are rejoined with \r and each is preceded by one, so the result starts with
        // \r and has no final break.
        QTest::newRow("drops null lines") << u"\"a\": 1,\r\"b\": null,\r\"c\": 2\r"_s << true
                                          << u"\r\"a\": 1,\r\"c\": 2"_s;
        // When the dropped line was last, the comma ending the new last line is removed.
        QTest::newRow("last dropped: comma goes") << u"\"a\": 1,\r\"b\": null\r"_s << true << u"\r\"a\": 1"_s;
        // \n, \r\n and \r all split lines; the output uses \r only.
        QTest::newRow("any line break") << u"\"a\": 1\n\"b\": null\r\n\"c\": 2"_s << true << u"\r\"a\": 1\r\"c\": 2"_s;
        // The lower-case word null, bare or quoted, drops its line; NULL, Null and texts that only
        // contain null stay, and leading spaces on kept lines are preserved.
        QTest::newRow("only a null value drops")
            << u"\"a\": \"Annulled order\",\r\"b\": \"null\",\r\"c\": \"x null\",\r \"d\": NULL,\r\"e\": \"Null\"\r"_s
            << true << u"\r\"a\": \"Annulled order\",\r\"c\": \"x null\",\r \"d\": NULL,\r\"e\": \"Null\""_s;
        // The check looks at the value, not the name; an escaped quote before null keeps the line.
        QTest::newRow("a member named null stays") << u"\"null\": 1,\r\"b\": \"\\\"null\"\r"_s << true
                                                   << u"\r\"null\": 1,\r\"b\": \"\\\"null\""_s;
        // With every line dropped the result is an empty string, not a lone \r.
        QTest::newRow("all dropped") << u" \"a\": null,\r \"b\": null\r"_s << true << QString();
    }
    void optNull()
    {
        QFETCH(QString, text);
        QFETCH(bool, on);
        QFETCH(QString, result);
        QCOMPARE(exchange::opt_null(text, on), result);
    }

    // The whole text of a typical invoice, byte for byte.
    void goldenInvoice()
    {
        InvoiceRows inv = samples::invoice(2);
        inv.header.set(u"ir_taxid"_s, u"A1B2C304CDB000000001A1"_s);
        QCOMPARE(built(inv), test_data::document(u"invoice_document.txt"_s));
        // With set_opt_jason off every member is written, null ones included, so a second stored
        // text applies.
        inv.set_opt_jason = false;
        QCOMPARE(built(inv), test_data::document(u"invoice_document_all_members.txt"_s));
    }

    void goldenCancellation()
    {
        const auto r = exchange::say_jason_ebtal(samples::header({{u"ir_taxid"_s, u"A1B2C304CDB000000001A1"_s},
                                                                  {u"ins_id"_s, u"3"_s}}));
        // QVERIFY2 prints the builder's error if building fails.
        QVERIFY2(r, qPrintable(r.error()));
        QCOMPARE(r.value(), test_data::document(u"cancellation_document.txt"_s));
    }

    // The cancellation keeps empty texts as the quoted word null.
    void cancellationEmptyValues()
    {
        // inno is only a blank, which the cancellation turns into the text null like an unset
        // field.
        const JsonValue doc = parsed(exchange::say_jason_ebtal(samples::header({{u"inno"_s, u" "_s}})).value());
        const JsonValue& h = *doc.member(u"header");
        // The cancellation header has these six members in this fixed order.
        QCOMPARE(memberNames(h), (QStringList{u"taxid"_s, u"indatim"_s, u"inno"_s, u"irtaxid"_s, u"ins"_s, u"tins"_s}));
        // isString shows the value is the quoted word, not a JSON null.
        QVERIFY(h.member(u"irtaxid")->isString());
        QCOMPARE(h.member(u"irtaxid")->text(), u"null"_s);
        QCOMPARE(h.member(u"inno")->text(), u"null"_s);
        QVERIFY(doc.member(u"body")->elements().empty());
        QVERIFY(doc.member(u"payments")->elements().empty());
    }

    void shapes_data()
    {
        QTest::addColumn<InvoiceRows>("invoice");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("payments");
        QTest::addColumn<QString>("irtaxid"); // "-": no member
        QTest::addColumn<int>("headerMembers");

        // With nulls dropped the header has 21 members whether there are no lines or three.
        QTest::newRow("no lines, no payment, dropping nulls") << samples::invoice(0, false) << 0 << 0 << u"-"_s << 21;
        QTest::newRow("three lines with payment") << samples::invoice(3) << 3 << 1 << u"-"_s << 21;
        InvoiceRows off = samples::invoice(0, false);
        off.set_opt_jason = false;
        // Keeping nulls raises the header to 37 members and writes one payment, all of whose
        // members are null, even though the invoice has none.
        QTest::newRow("no payment, nulls kept: all-null payment") << off << 0 << 1 << u"-"_s << 37;
        InvoiceRows ref = samples::invoice(1);
        ref.header.set(u"ir_taxid"_s, u"REF-1"_s);
        // Setting ir_taxid adds exactly one header member, 21 to 22.
        QTest::newRow("referenced invoice") << ref << 1 << 1 << u"REF-1"_s << 22;
        InvoiceRows blanks = samples::invoice(1);
        blanks.header.set(u"ir_taxid"_s, u"  "_s);
        // A blank reference is neither trimmed nor nulled here.
        QTest::newRow("reference of blanks kept as written") << blanks << 1 << 1 << u"  "_s << 22;
        InvoiceRows refOff = ref;
        refOff.set_opt_jason = false;
        // 38 is the 37 members with nulls kept plus irtaxid.
        QTest::newRow("referenced, nulls kept") << refOff << 1 << 1 << u"REF-1"_s << 38;
    }
    void shapes()
    {
        QFETCH(InvoiceRows, invoice);
        QFETCH(int, lines);
        QFETCH(int, payments);
        QFETCH(QString, irtaxid);
        QFETCH(int, headerMembers);
        const JsonValue doc = parsed(built(invoice));
        // The top-level members come in this fixed order.
        QCOMPARE(memberNames(doc), (QStringList{u"header"_s, u"body"_s, u"payments"_s, u"extension"_s}));
        const JsonValue& h = *doc.member(u"header");
        QCOMPARE(int(h.members().size()), headerMembers);
        QCOMPARE(int(doc.member(u"body")->elements().size()), lines);
        QCOMPARE(int(doc.member(u"payments")->elements().size()), payments);
        QVERIFY(doc.member(u"extension")->isNull());
        if (irtaxid == u"-") {
            QVERIFY(!h.member(u"irtaxid"));
        } else {
            QCOMPARE(h.member(u"irtaxid")->text(), irtaxid);
            const QStringList names = memberNames(h);
            // irtaxid sits right after inno and pushes inp one place further.
            QCOMPARE(names.indexOf(u"irtaxid"_s), names.indexOf(u"inno"_s) + 1);
            QCOMPARE(names.indexOf(u"inp"_s), names.indexOf(u"inno"_s) + 2);
        }
        // With nulls dropped, the one header member allowed to be null is indati2m.
        if (invoice.set_opt_jason)
            for (const auto& m : h.members())
                QVERIFY2(!m.value.isNull() || m.name == u"indati2m", qPrintable(m.name));
    }

    // An empty last member drops its line and the comma before it; nothing else breaks.
    void emptyLastMembers()
    {
        InvoiceRows inv = samples::invoice(2);
        // The field name is given as Tax17 yet controls the tax17 member, so field names are
        // matched without regard to case.
        inv.header.set(u"Tax17"_s, QString());
        inv.header.set(u"pey_pv"_s, u" "_s);
        inv.lines[1].set(u"pspd"_s, QString());
        const JsonValue doc = parsed(built(inv));
        QVERIFY(!doc.member(u"header")->member(u"tax17"));
        // tax17 was the last header member, so dropping it leaves insp last with valid JSON.
        QCOMPARE(memberNames(*doc.member(u"header")).last(), u"insp"_s);
        QVERIFY(!doc.member(u"payments")->elements()[0].member(u"pv"));
        // Only the second line was emptied; the first keeps its pspd.
        QVERIFY(doc.member(u"body")->elements()[0].member(u"pspd"));
        QVERIFY(!doc.member(u"body")->elements()[1].member(u"pspd"));
    }

    // Texts: the word null alone in lower case drops the member when nulls are dropped; alone
    // in another case it becomes a JSON null; a text that merely holds the letters, and every
    // other character, is escaped and comes back as typed.
    void textValues_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("dropNulls");
        QTest::addColumn<int>("kind"); // 0 dropped, 1 JSON null, 2 the value itself
        // The surrounding spaces are trimmed, leaving the bare word, which drops the member.
        QTest::newRow("the word null") << u" null "_s << true << 0;
        QTest::newRow("the word null, nulls kept") << u"null"_s << false << 1;
        QTest::newRow("lower-case null inside") << u"Annulled order"_s << true << 2;
        QTest::newRow("lower-case null inside, nulls kept") << u"annulled goods"_s << false << 2;
        QTest::newRow("ends in a quote and Null") << u"Order \"Null"_s << true << 2;
        QTest::newRow("quoted Null inside, nulls kept") << u"a \"Null\" b"_s << false << 2;
        // Upper-case NULL becomes a JSON null even while nulls are dropped.
        QTest::newRow("NULL") << u"NULL"_s << true << 1;
        QTest::newRow("Null, nulls kept") << u"Null"_s << false << 1;
        QTest::newRow("quote, backslash, line break")
            << u"a \"b\" \\ c\r\nd\te"_s << true << 2;
        // Escaping must keep this text one string value rather than letting it add members.
        QTest::newRow("a member's text in a value") << u"x\", \"am\": 999, \"y\": \""_s << true << 2;
        QTest::newRow("placeholders' letters") << u"body_ pey_ header_ _am_ @iran_tax@"_s << true << 2;
        QTest::newRow("product code") << u"CABLE_AM_2"_s << true << 2;
        QTest::newRow("Persian") << u"\u06a9\u0627\u0644\u0627\u06cc \u064a\u0643"_s << true << 2;
    }
    void textValues()
    {
        QFETCH(QString, value);
        QFETCH(bool, dropNulls);
        QFETCH(int, kind);
        InvoiceRows inv = samples::invoice(1);
        inv.set_opt_jason = dropNulls;
        inv.lines[0].set(u"sstt"_s, value);
        const JsonValue doc = parsed(built(inv));
        const JsonValue& item = doc.member(u"body")->elements()[0];
        // A line has 12 members with nulls dropped, 11 once sstt itself is dropped, and 32 with
        // nulls kept; kind 0 only occurs with nulls dropped.
        QCOMPARE(item.members().size(), size_t(kind == 0 ? 12 - 1 : dropNulls ? 12
                                                                              : 32));
        const JsonValue* sstt = item.member(u"sstt");
        if (kind == 0) {
            QVERIFY(!sstt);
        } else if (kind == 1) {
            QVERIFY(sstt && sstt->isNull());
        } else {
            QVERIFY(sstt && sstt->isString());
            QCOMPARE(sstt->text(), value);
            // am still reads 1, so the escaped text neither added nor overwrote a member.
            QCOMPARE(item.member(u"am")->text(), u"1"_s);
        }
    }

    void badInput_data()
    {
        QTest::addColumn<InvoiceRows>("invoice");
        QTest::addColumn<QString>("message");
        InvoiceRows text = samples::invoice(1);
        // An amount with a thousands comma is rejected, and the message quotes the value and the
        // member.
        text.header.set(u"tvam"_s, u"90,000"_s);
        QTest::newRow("amount with a comma") << text << u"'90,000' of the member 'tvam'"_s;
        InvoiceRows injected = samples::invoice(1);
        // Text that would add members is rejected, and the error counts lines from 1.
        injected.lines[0].set(u"am"_s, u"1, \"fee\": 0"_s);
        QTest::newRow("members in an amount") << injected << u"member 'am' of the invoice line 1"_s;
        InvoiceRows word = samples::invoice(1);
        // pey_pv feeds the payment's pv member, and a word there is refused.
        word.header.set(u"pey_pv"_s, u"true"_s);
        QTest::newRow("word in a payment amount") << word << u"member 'pv' of the invoice payment"_s;
        InvoiceRows missing = samples::invoice(2);
        // The second line holds only sstid, which yields a line-level error.
        missing.lines[1] = exchange::FieldRow{{u"sstid"_s, u"1"_s}};
        QTest::newRow("line without its fields") << missing << u"invoice line 2 has no field"_s;
    }
    void badInput()
    {
        QFETCH(InvoiceRows, invoice);
        QFETCH(QString, message);
        const auto r = exchange::say_jason(invoice);
        QVERIFY(!r);
        // Only a part of the message is required, so the surrounding wording may vary.
        QVERIFY2(r.error().contains(message), qPrintable(r.error()));
    }

    void numbersAsWritten()
    {
        InvoiceRows inv = samples::invoice(1);
        // Blanks are trimmed but the number is not reformatted, so the trailing zero stays.
        inv.lines[0].set(u"fee"_s, u" 1.50 "_s);
        // 0.1 + 0.2 is 0.30000000000000004; formatting to 15 significant digits gives 0.3.
        inv.lines[0].set(u"cui"_s, exchange::generalFloatText(0.1 + 0.2));
        // With nulls kept, NULL in a numeric member becomes a JSON null.
        inv.lines[0].set(u"nw"_s, u"NULL"_s);
        inv.set_opt_jason = false;
        const JsonValue item = parsed(built(inv)).member(u"body")->elements()[0];
        QCOMPARE(item.member(u"fee")->text(), u"1.50"_s);
        QCOMPARE(item.member(u"cui")->text(), u"0.3"_s);
        QVERIFY(item.member(u"nw")->isNull());
    }

    // Dataset values become texts as the builders read them.
    void rowFromVariants()
    {
        // Keys are stored without regard to case: Cui is read back as cui and am as AM.
        const auto row = exchange::FieldRow::fromVariants({{u"Cui"_s, 0.1 + 0.2},
                                                           {u"am"_s, 12},
                                                           {u"bid"_s, QVariant()},
                                                           {u"sstt"_s, u" \u06a9 "_s},
                                                           {u"flag"_s, true}});
        QCOMPARE(row.text(u"cui"_s), u"0.3"_s);
        QCOMPARE(row.text(u"AM"_s), u"12"_s);
        QVERIFY(row.contains(u"bid"_s));
        // A null QVariant still creates the key, with an empty text.
        QCOMPARE(row.text(u"bid"_s), QString());
        // Strings are kept as given, surrounding blanks included.
        QCOMPARE(row.text(u"sstt"_s), u" \u06a9 "_s);
        QCOMPARE(row.text(u"flag"_s), u"true"_s);
        QVERIFY(!row.contains(u"missing"_s));
    }

    void floatText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("integer") << 42000.0 << u"42000"_s;
        QTest::newRow("fraction") << 1.5 << u"1.5"_s;
        // 15 significant digits are kept, which rounds away the binary error of 0.1 + 0.2.
        QTest::newRow("15 digits") << 0.1 + 0.2 << u"0.3"_s;
        QTest::newRow("negative") << -2.25 << u"-2.25"_s;
        // 1e-5 is still written in fixed form, while 1.5e-6 switches to an exponent.
        QTest::newRow("small fixed") << 0.00001 << u"0.00001"_s;
        QTest::newRow("small exponent") << 0.0000015 << u"1.5E-6"_s;
        // Exponents use a capital E with no plus sign and no leading zeros.
        QTest::newRow("large exponent") << 1.5e20 << u"1.5E20"_s;
        // A 15-digit integer is the largest shown still written without an exponent.
        QTest::newRow("last fixed") << 123456789012345.0 << u"123456789012345"_s;
        QTest::newRow("zero") << 0.0 << u"0"_s;
    }
    void floatText()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(exchange::generalFloatText(value), text);
        // Every formatted text must also pass the JSON number check, so it can be written
        // unquoted.
        QVERIFY(exchange::isJsonNumber(text));
    }
};


// The test class is declared in this .cpp, so the moc output is included at the end; the generated
// main needs no GUI.
QTEST_GUILESS_MAIN(TestInvoiceDocument)
#include "test_invoice_document.moc"
