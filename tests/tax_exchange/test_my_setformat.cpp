#include "tax_exchange/core/my_setformat.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using exchange::SetFormat;

class TestMySetFormat : public QObject
{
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

    void decodesBytesAsUtf8()
    {
        const QByteArray utf8 = u"پیام خطا"_s.toUtf8();
        QCOMPARE(exchange::DecodeISO88591AsUTF8(QString::fromLatin1(utf8)), u"پیام خطا"_s);
    }
};

QTEST_APPLESS_MAIN(TestMySetFormat)
#include "test_my_setformat.moc"
