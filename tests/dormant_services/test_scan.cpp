// Scanning through SANE's test backend into PDF and TIFF, and the TIFF page count.
#include "dormant_services/scan_info.h"
#include "foundation/core/errors.h"
#include "foundation/upatern.h"
#include "standins.h"
#include "tests/support/run_command.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QImage>
#include <QRegularExpression>
#include <QtTest>

#include <tiffio.h>

using namespace Qt::StringLiterals;

namespace {

// The compression of every page of a TIFF.
QList<int> compressions(const QString& file)
{
    QList<int> out;
    TIFF* tif = TIFFOpen(QFile::encodeName(file).constData(), "r");
    if (!tif)
        return out;
    do {
        uint16_t c = 0;
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &c);
        out << c;
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return out;
}

int pdfPages(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression page(u"/Type\\s*/Page(?!s)"_s);
    return int(QString::fromLatin1(f.readAll()).count(page));
}

} // namespace

class TestScan : public QObject {
    Q_OBJECT
    std::unique_ptr<Tpatern> p;
    ScriptedUi* ui = nullptr;
    QTemporaryDir sane;

    // The test backend's starting options for the next scan.
    void backend(const QByteArray& mode, int depth, const QByteArray& extra = {})
    {
        QFile f(sane.path() + u"/test.conf"_s);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("number_of_devices 1\nmode " + mode + "\ndepth " + QByteArray::number(depth) +
                "\nresolution 50.0\ntest-picture \"Color pattern\"\nbr_x 40.0\nbr_y 50.0\n" + extra);
    }

private slots:
    void initTestCase()
    {
        p = std::make_unique<Tpatern>();
        ui = ScriptedUi::install(*p);
        QDir().mkpath(Tpatern::tempdir());
        // SANE reads only this folder: the test backend and nothing of the machine's.
        QFile dll(sane.path() + u"/dll.conf"_s);
        QVERIFY(dll.open(QIODevice::WriteOnly));
        dll.write("test\n");
        dll.close();
        qputenv("SANE_CONFIG_DIR", sane.path().toUtf8());
        setDeviceSetting(u"scan_device"_s, u"test:0"_s);
    }
    void init()
    {
        setDeviceSetting(u"scan_source"_s, u"Automatic Document Feeder"_s);
        setDeviceSetting(u"scan_max_pages"_s, 3);
    }

    void colourPdfOfThreePages()
    {
        backend("Color", 8);
        const QString file = p->scan(0);
        QCOMPARE(file, Tpatern::tempdir() + u"pdfscan.pdf"_s);
        QCOMPARE(pdfPages(file), 3);
    }

    void tiffCompressionFollowsThePage_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("compression");
        QTest::newRow("black and white: group 4") << QByteArray("Gray") << 1 << int(COMPRESSION_CCITTFAX4);
        QTest::newRow("true colour: JPEG") << QByteArray("Color") << 8 << int(COMPRESSION_JPEG);
        QTest::newRow("grey: PackBits") << QByteArray("Gray") << 8 << int(COMPRESSION_PACKBITS);
    }
    void tiffCompressionFollowsThePage()
    {
        QFETCH(QByteArray, mode);
        QFETCH(int, depth);
        QFETCH(int, compression);
        backend(mode, depth);
        const QString file = p->scan(1);
        QCOMPARE(file, Tpatern::tempdir() + u"tifscan.tif"_s);
        QCOMPARE(Tpatern::tif_page_count(file), 3);
        QCOMPARE(compressions(file), QList<int>(3, compression));
    }

    void flatbedGivesOnePage()
    {
        setDeviceSetting(u"scan_source"_s, QString());
        backend("Gray", 1);
        QCOMPARE(Tpatern::tif_page_count(p->scan(1)), 1);
    }

    void feederUntilEmpty()
    {
        // The test backend's feeder holds ten sheets.
        setDeviceSetting(u"scan_max_pages"_s, 100);
        backend("Gray", 1);
        QCOMPARE(Tpatern::tif_page_count(p->scan(1)), 10);
    }

    void failingScanLeavesAnEmptyFile()
    {
        backend("Gray", 8, "read-status-code \"SANE_STATUS_JAMMED\"\n");
        QString file = u"unchanged"_s;
        const QString outcome = runCommand([&] { file = p->scan(1); });
        QVERIFY2(outcome.startsWith(u"اسکن ناموفق: "_s), qPrintable(outcome));
        QCOMPARE(file, u"unchanged"_s);
        QCOMPARE(QFileInfo(Tpatern::tempdir() + u"tifscan.tif"_s).size(), 0);
    }

    void noScanner()
    {
        setDeviceSetting(u"scan_device"_s, QString());
        QFile dll(sane.path() + u"/dll.conf"_s);
        QVERIFY(dll.open(QIODevice::WriteOnly | QIODevice::Truncate));
        dll.close();
        QCOMPARE(runCommand([&] { p->scan(0); }), u"اسکنري پيدا نشد"_s);
        QVERIFY(dll.open(QIODevice::WriteOnly));
        dll.write("test\n");
        dll.close();
        setDeviceSetting(u"scan_device"_s, u"test:0"_s);
    }

    void otherTypeScansNothing() { QCOMPARE(p->scan(2), QString()); }

    void tifPageCountNeedsTif_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<int>("pages");
        QTest::newRow(".tif") << u"a.tif"_s << QString() << 2;
        QTest::newRow(".TIF") << u"b.TIF"_s << QString() << 0;
        QTest::newRow(".tiff") << u"c.tiff"_s << QString() << 0;
        QTest::newRow("missing") << u"none.tif"_s << QString() << 0;
        QTest::newRow("not a TIFF") << u"text.tif"_s << u"فايل TIFF خوانده نشد: "_s << -1;
    }
    void tifPageCountNeedsTif()
    {
        QFETCH(QString, name);
        QFETCH(QString, outcome);
        QFETCH(int, pages);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        if (name == u"text.tif"_s) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("no tiff here");
        } else if (name != u"none.tif"_s) {
            // Two pages written as a scan writes them.
            TScanInfo info;
            info.FileName = path.left(path.lastIndexOf(u'.')) + u".tif"_s;
            info.Stream = std::make_unique<QFile>(info.FileName);
            QVERIFY(info.Stream->open(QIODevice::ReadWrite | QIODevice::Truncate));
            info.Graphic = ScanGraphic::forFile(info.FileName, info.Stream.get());
            QImage page(20, 10, QImage::Format_Grayscale8);
            page.fill(128);
            p->OnAcquire(page, 100, 100, info);
            p->OnAcquire(page, 100, 100, info);
            QCOMPARE(info.ImageCount, 2);
            QString error;
            QVERIFY(info.Graphic->finish(&error));
            info.Stream->close();
            if (info.FileName != path)
                QVERIFY(QFile::rename(info.FileName, path));
        }
        int n = -1;
        const QString got = runCommand([&] { n = Tpatern::tif_page_count(path); });
        QVERIFY2(got.startsWith(outcome), qPrintable(got));
        QCOMPARE(n, pages);
    }
};

TAVRIX_TEST_MAIN(TestScan)
#include "test_scan.moc"
