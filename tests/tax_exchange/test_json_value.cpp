#include "tax_exchange/core/json_value.h"
#include "tax_exchange/core/refusal_text.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using exchange::JsonValue;

class TestJsonValue : public QObject {
    Q_OBJECT
private slots:
    // Member order, numbers as written and the three writers on one document.
    void keepsOrderAndNumbers()
    {
        const QString text =
            u"{ \"z\": 1.50, \"a\": [ -0, 1E+2, 0.000 ], \"m\": { \"y\": true, \"b\": null },\r"
            u"\"s\": \"\u062e\u0637\u0627 \\\"q\\\" \\\\ \\n\\u0001\", \"e\": {}, \"f\": [] }"_s;
        const auto parsed = JsonValue::parse(text);
        QVERIFY2(parsed, qPrintable(parsed.error()));
        const JsonValue& v = parsed.value();
        QStringList names;
        for (const auto& m : v.members())
            names << m.name;
        QCOMPARE(names, (QStringList{u"z"_s, u"a"_s, u"m"_s, u"s"_s, u"e"_s, u"f"_s}));
        QCOMPARE(v.member(u"z")->text(), u"1.50"_s);
        QCOMPARE(v.member(u"s")->text(), u"\u062e\u0637\u0627 \"q\" \\ \n\u0001"_s);

        QCOMPARE(v.toCompact(), u"{\"z\":1.50,\"a\":[-0,1E+2,0.000],\"m\":{\"y\":true,\"b\":null},"
                                u"\"s\":\"\u062e\u0637\u0627 \\\"q\\\" \\\\ \\n\\u0001\",\"e\":{},\"f\":[]}"_s);
        // The signing text's form escapes the quote only.
        QCOMPARE(v.member(u"s")->toCompact(JsonValue::Strings::QuoteOnly), u"\"\u062e\u0637\u0627 \\\"q\\\" \\ \n\u0001\""_s);
        QCOMPARE(JsonValue::parse(v.toCompact()).value().toCompact(), v.toCompact());

        QCOMPARE(JsonValue::parse(u"{\"a\":[1,{\"b\":\"x\"}],\"c\":{}}").value().toIndented(),
                 u"{\r\n  \"a\": [\r\n    1,\r\n    {\r\n      \"b\": \"x\"\r\n    }\r\n  ],\r\n  \"c\": {}\r\n}"_s);
    }

    // The payload's writer gives the bytes of the compact text in UTF-8, whatever the strings
    // hold: every escape, two-, three- and four-byte letters, and lone surrogates.
    void compactUtf8_data()
    {
        QTest::addColumn<QString>("text");
        const char16_t lone[] = {u'a', 0xd800, u'"', 0xdc00, u'b', 0xd83d, 0xde00, 0xd800};
        JsonValue doc = JsonValue::object();
        doc.addMember(u"شرح"_s, JsonValue::string(QString::fromUtf16(lone, 8)));
        doc.addMember(u"k"_s, JsonValue::string(QString::fromUtf16(lone + 1, 1)));
        QTest::newRow("lone surrogates") << doc.toCompact();
        QTest::newRow("escapes and letters")
            << u"{\"s\":\"\\\"q\\\" \\\\ \\/ \\b\\f\\n\\r\\t\\u0001\\u001f \u00e9 \u20ac \u06a9\u200c\u06cc \\ud83d\\ude00 _\","
               u"\"n\":[-0,1.50,1E+2,true,false,null],\"o\":{\"\":{},\"a\":[]}}"_s;
        QTest::newRow("escaped member names") << u"{\"q\\\"\\u0001\u06a9\":1,\"o\":{\"\\n\":null,\"\\\\\":\"\"}}"_s;
        QTest::newRow("empty string") << u"\"\""_s;
        QTest::newRow("number alone") << u"0.000"_s;
    }
    void compactUtf8()
    {
        QFETCH(QString, text);
        const auto v = JsonValue::parse(text);
        QVERIFY2(v, qPrintable(v.error()));
        QCOMPARE(v.value().toCompactUtf8(), v.value().toCompact().toUtf8());
    }

    void surrogatePairsAndDuplicates()
    {
        const auto v = JsonValue::parse(u"{\"k\":\"\\ud83d\\ude00\",\"k\":2}").value();
        QCOMPARE(v.member(u"k")->text(), QString::fromUtf8("\xF0\x9F\x98\x80"));
        QCOMPARE(v.members().size(), size_t(2)); // both kept, the first found by name
    }

    void paths()
    {
        const auto v = JsonValue::parse(u"{\"result\":[{\"referenceNumber\":\"r-1\"}],"
                                        u"\"data\":{\"publicKeys\":[{\"key\":\"K\",\"id\":7}]}}")
                           .value();
        QCOMPARE(v.find(u"result[0].referenceNumber")->text(), u"r-1"_s);
        QCOMPARE(v.find(u"data.publicKeys[0].id")->text(), u"7"_s);
        QVERIFY(!v.find(u"result[1].referenceNumber"));
        QVERIFY(!v.find(u"result[x]"));
        QVERIFY(!v.find(u"data.missing"));
        QVERIFY(!v.find(u"data.publicKeys.key")); // an array is not an object
    }

    // A copy owns its own elements and members: changing one side leaves the other as it was.
    void copiesAreDeep()
    {
        JsonValue original = JsonValue::parse(u"{\"a\":[1,{\"b\":2}]}").value();
        JsonValue copy = original;
        copy.addMember(u"c"_s, JsonValue::number(u"3"_s));
        JsonValue assigned;
        assigned = original;
        original.addMember(u"d"_s, JsonValue::array());
        QCOMPARE(copy.toCompact(), u"{\"a\":[1,{\"b\":2}],\"c\":3}"_s);
        QCOMPARE(assigned.toCompact(), u"{\"a\":[1,{\"b\":2}]}"_s);
        QCOMPARE(original.toCompact(), u"{\"a\":[1,{\"b\":2}],\"d\":[]}"_s);
        QVERIFY(JsonValue::number(u"1"_s).elements().empty() && JsonValue::object().members().empty());
    }

    void rejects_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("where");
        QTest::newRow("empty") << QString() << u"line 1, column 1"_s;
        QTest::newRow("not json") << u"<xml/>"_s << u"column 1"_s;
        QTest::newRow("trailing comma") << u"{\"a\":1,}"_s << u"column 8"_s;
        QTest::newRow("leading zero") << u"[012]"_s << u"column 2"_s;
        QTest::newRow("bare point") << u"[1.]"_s << u"column 2"_s;
        QTest::newRow("raw control char") << u"[\"a\tb\"]"_s << u"column 4"_s;
        QTest::newRow("bad escape") << u"[\"\\x\"]"_s << u"column 4"_s;
        QTest::newRow("short unicode escape") << u"[\"\\u12\"]"_s << u"column 5"_s;
        QTest::newRow("unterminated") << u"{\"a\":\"b"_s << u"column 8"_s;
        QTest::newRow("second value") << u"{} {}"_s << u"column 4"_s;
        QTest::newRow("misspelt word") << u"[nul]"_s << u"column 2"_s;
        QTest::newRow("second line") << u"{\r\"a\": x}"_s << u"line 2, column 6"_s;
    }
    void rejects()
    {
        QFETCH(QString, text);
        QFETCH(QString, where);
        const auto parsed = JsonValue::parse(text);
        QVERIFY(!parsed);
        QVERIFY2(parsed.error().contains(where), qPrintable(parsed.error()));
    }

    // Nesting is bounded: the cap itself parses, one level more fails with a message naming the
    // bound, and a hostile depth fails the same way instead of exhausting the stack.
    void deepNesting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        const int cap = exchange::kMaxJsonDepth;
        const auto arrays = [](int n) -> QString { return QString(n, u'[') + QString(n, u']'); };
        const auto objects = [](int n) -> QString {
            return QString(u"{\"a\":"_s).repeated(n - 1) + u"{}"_s + QString(n - 1, u'}');
        };
        QTest::newRow("arrays at the cap") << arrays(cap) << true;
        QTest::newRow("arrays past the cap") << arrays(cap + 1) << false;
        QTest::newRow("objects at the cap") << objects(cap) << true;
        QTest::newRow("objects past the cap") << objects(cap + 1) << false;
        QTest::newRow("mixed past the cap")
            << QString(u"{\"a\":["_s).repeated(cap / 2) + u"{}"_s + QString(u"]}"_s).repeated(cap / 2) << false;
        QTest::newRow("hostile") << QString(100000, u'[') << false;
    }
    void deepNesting()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        const auto parsed = JsonValue::parse(text);
        QCOMPARE(bool(parsed), accepted);
        if (!accepted)
            QVERIFY2(parsed.error().contains(u"nested more than %1 levels deep"_s.arg(exchange::kMaxJsonDepth)),
                     qPrintable(parsed.error()));
    }

    void numberGrammar_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("number");
        for (const char* s : {"0", "-0", "12", "1.50", "1e5", "1E-7", "-0.5e+3"})
            QTest::newRow(s) << QString::fromLatin1(s) << true;
        for (const char* s : {"", "-", "01", ".5", "1.", "1e", "+1", "1,5", " 1", "0x1A", "NaN", "1e5.0"})
            QTest::newRow(s[0] ? s : "(empty)") << QString::fromLatin1(s) << false;
    }
    void numberGrammar()
    {
        QFETCH(QString, text);
        QFETCH(bool, number);
        QCOMPARE(exchange::isJsonNumber(text), number);
    }

    // An error answer's messages and codes, whatever the answer's shape, for the sentence the
    // clerk reads; the sentence names the invoice, and an answer without a message its status.
    void refusalMessages_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("said"); // "message|code" each
        QTest::newRow("check and message")
            << u"{\"timestamp\": 1, \"check\": \"token\", \"message\": \"token expired\"}"_s
            << QStringList{u"token expired|token"_s};
        QTest::newRow("list of errors")
            << u"{\"result\": [{\"errors\": [{\"code\": 100, \"message\": \"bad tax id\"}, "
               u"{\"code\": \"0401\", \"message\": \"بدون پرونده\"}]}]}"_s
            << QStringList{u"bad tax id|100"_s, u"بدون پرونده|0401"_s};
        QTest::newRow("error text") << u"{\"error\": \"سرویس در دسترس نیست\"}"_s
                                    << QStringList{u"سرویس در دسترس نیست|"_s};
        QTest::newRow("no message") << u"{\"timestamp\": 1}"_s << QStringList();
        QTest::newRow("not JSON") << u"<html>Bad Gateway</html>"_s << QStringList();
    }
    void refusalMessages()
    {
        QFETCH(QString, body);
        QFETCH(QStringList, said);
        QStringList got;
        for (const exchange::Refusal& r : exchange::refusalsOf(body))
            got << r.message + u'|' + r.code;
        QCOMPARE(got, said);
        const QString sentence = exchange::refusalSentence(body, u"HTTP 502 Bad Gateway"_s, u"(شاخص 7)"_s);
        QVERIFY(sentence.startsWith(u"سامانه مالیاتی صورت حساب (شاخص 7) را نپذیرفت."_s));
        if (said.isEmpty())
            QVERIFY(sentence.contains(u"پاسخ سامانه: HTTP 502 Bad Gateway\r"_s + body));
        for (const exchange::Refusal& r : exchange::refusalsOf(body))
            QVERIFY(sentence.contains(u"پیام سامانه: "_s + r.message));
    }
};

QTEST_GUILESS_MAIN(TestJsonValue)
#include "test_json_value.moc"
