#include "tax_exchange/core/my_setformat.h"

#include "tax_exchange/core/json_value.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using exchange::SetFormat;

class TestMySetFormat : public QObject {
    Q_OBJECT
private slots:
    void formats_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("json keeps order and numbers")
            << u"json"_s << u"{\"b\":1.50,\"a\":[true,null],\"c\":{}}"_s
            << u"{\r\n  \"b\": 1.50,\r\n  \"a\": [\r\n    true,\r\n    null\r\n  ],\r\n  \"c\": {}\r\n}"_s;
        QTest::newRow("json persian") << u"JSON"_s << u"{\"m\":\"خطا\"}"_s << u"{\r\n  \"m\": \"خطا\"\r\n}"_s;
        QTest::newRow("xml") << u"Xml"_s << u"<a><b>1</b></a>"_s << u"<a>\n  <b>1</b>\n</a>"_s;
        QTest::newRow("other format") << u"TEXT"_s << u"{ \"a\" : 1 }"_s << u"{ \"a\" : 1 }"_s;
    }
    void formats()
    {
        QFETCH(QString, format);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(SetFormat(format, text), expected);
    }

    void failuresGiveTheParsersMessage_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty json") << u"JSON"_s << QString();
        QTest::newRow("html as json") << u"JSON"_s << u"<html></html>"_s;
        QTest::newRow("broken xml") << u"XML"_s << u"<a><b></a>"_s;
    }
    void failuresGiveTheParsersMessage()
    {
        QFETCH(QString, format);
        QFETCH(QString, text);
        const QString out = SetFormat(format, text);
        QVERIFY2(out.startsWith(u"error:"_s) && out.size() > 6, qPrintable(out));
    }

    // The indentation multiplies a deep text's size: past the bound the result is a failure,
    // while the same values one level deep are formatted.
    void longIndentedTextIsAFailure()
    {
        QString zeros = u"0"_s;
        zeros += QString(u",0"_s).repeated(150000);
        const int depth = exchange::kMaxJsonDepth;
        const QString deep = SetFormat(u"JSON"_s, QString(depth, u'[') + zeros + QString(depth, u']'));
        QVERIFY2(deep.startsWith(u"error:the indented text is longer than %1 characters"_s.arg(
                     exchange::kMaxFormattedChars)),
                 qPrintable(deep.left(200)));
        const QString flat = SetFormat(u"JSON"_s, u'[' + zeros + u']');
        QVERIFY(flat.startsWith(u"[\r\n  0,\r\n  0,"_s));
        QVERIFY(flat.size() < exchange::kMaxFormattedChars);
    }

    void decodesBytesAsUtf8()
    {
        const QByteArray utf8 = u"پیام خطا"_s.toUtf8();
        QCOMPARE(exchange::DecodeISO88591AsUTF8(QString::fromLatin1(utf8)), u"پیام خطا"_s);
    }
};

QTEST_APPLESS_MAIN(TestMySetFormat)
#include "test_my_setformat.moc"
