/*
 * Checks that exchange::putUtf8, writing into a buffer sized by exchange::utf8Room, yields the
 * same bytes as QString::toUtf8 for texts built around ASCII runs, multi-byte letters and
 * surrogates.
 */
#include "tax_exchange/core/utf8_bytes.h"

#include <QtTest>

using namespace Qt::StringLiterals;

class TestUtf8Bytes : public QObject {
    Q_OBJECT
private slots:
    // The bytes are those of QString::toUtf8 wherever a run of ASCII begins and ends against the
    // blocks written at once, and a pair or lone surrogate falls.
    void asToUtf8_data()
    {
        QTest::addColumn<QString>("text");
        const QString pair = u"\U0001F600"_s;
        const QString persian = u"\u06a9\u0627\u0644"_s;
        QTest::newRow("empty") << QString();
        // Lengths one below, at and one above 8 and 16, and either side of 32, so an ASCII run
        // ends at each place against the blocks.
        for (const int n : {7, 8, 9, 15, 16, 17, 31, 33})
            QTest::addRow("ascii %d", n) << QString(n, u'x');
        QTest::newRow("persian after a block") << QString(16, u'a') + persian;
        QTest::newRow("persian inside a block") << QString(10, u'a') + persian + QString(20, u'b');
        QTest::newRow("two-byte letter last of a block") << QString(15, u'a') + u"\u00e9"_s + QString(16, u'b');
        // With 15 'a's, the high surrogate is the 16th unit and its low half the 17th.
        QTest::newRow("pair across a block's end") << QString(15, u'a') + pair + QString(16, u'b');
        QTest::newRow("lone high then ascii") << QString(16, u'a') + pair.left(1) + QString(16, u'b');
        QTest::newRow("lone high at the end") << QString(16, u'a') + pair.left(1);
        QTest::newRow("lone low") << pair.mid(1) + QString(16, u'a');
        QTest::newRow("control and top of ascii") << u"\u0001\u007f"_s + QString(16, u'\u007f');
    }
    void asToUtf8()
    {
        QFETCH(QString, text);
        QByteArray out(exchange::utf8Room(text.size()) + 1, '\0');
        // putUtf8 returns the end of what it wrote; only that span is compared, so the extra
        // zeroed byte and any unused room are left out.
        const char* end = exchange::putUtf8(out.data(), text);
        QCOMPARE(QByteArray(out.constData(), end - out.constData()), text.toUtf8());
    }
};

QTEST_GUILESS_MAIN(TestUtf8Bytes)
#include "test_utf8_bytes.moc"
