// Recording into a WAV file through a stand-in arecord, and playing through a stand-in aplay.
#include "foundation/core/errors.h"
#include "foundation/upatern.h"
#include "standins.h"
#include "tests/support/run_command.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QtEndian>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

quint32 u32(const QByteArray& b, int at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

quint16 u16(const QByteArray& b, int at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

} // namespace

class TestVoice : public QObject {
    Q_OBJECT
    std::unique_ptr<Tpatern> p;
    ScriptedUi* ui = nullptr;
    std::unique_ptr<StandIns> s;
    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        p = std::make_unique<Tpatern>();
        ui = ScriptedUi::install(*p);
        s = std::make_unique<StandIns>();
    }
    void cleanupTestCase() { s.reset(); }
    void init()
    {
        ui->clear();
        s->clearLogs();
        s->restorePath();
        // 1,001 bytes of samples, then the recording goes on until it is stopped.
        s->add(u"arecord"_s, "i=0; while [ $i -lt 100 ]; do printf 'abcdefghij'; i=$((i+1)); done; printf 'x'\n"
                             "exec sleep 60");
        s->add(u"aplay"_s, "");
    }

    void recordedWaveHeader()
    {
        const QString file = dir.filePath(u"call.wav"_s);
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(5000, 'o'));
        old.close();
        QCOMPARE(runCommand([&] { p->recvoice(file); }), QString());
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(file).size(), qint64(44 + 1001), 20000);
        p->voicestop();
        QCOMPARE(s->calls(u"arecord"_s), QStringList{u"-q|-t|raw|-f|S16_LE|-r|8000|-c|1"_s});
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray w = f.readAll();
        // The half sample at the end is dropped: 1,000 bytes of whole samples.
        QCOMPARE(w.size(), 44 + 1000);
        QCOMPARE(w.left(4), QByteArray("RIFF"));
        QCOMPARE(u32(w, 4), quint32(36 + 1000));
        QCOMPARE(w.mid(8, 8), QByteArray("WAVEfmt "));
        QCOMPARE(u32(w, 16), quint32(16));
        QCOMPARE(u16(w, 20), quint16(1));     // PCM
        QCOMPARE(u16(w, 22), quint16(1));     // mono
        QCOMPARE(u32(w, 24), quint32(8000));  // samples a second
        QCOMPARE(u32(w, 28), quint32(16000)); // bytes a second
        QCOMPARE(u16(w, 32), quint16(2));     // bytes a sample
        QCOMPARE(u16(w, 34), quint16(16));    // bits
        QCOMPARE(w.mid(36, 4), QByteArray("data"));
        QCOMPARE(u32(w, 40), quint32(1000));
        QCOMPARE(w.mid(44, 10), QByteArray("abcdefghij"));
        // A second stop has nothing to stop.
        p->voicestop();
        QCOMPARE(QFileInfo(file).size(), qint64(44 + 1000));
    }

    void recordingFailures_data()
    {
        QTest::addColumn<bool>("withRecorder");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("notice");
        QTest::newRow("folder missing") << true << u"no/such/folder/a.wav"_s << u"فايل صوتي ساخته نشد: "_s;
        QTest::newRow("no arecord") << false << u"a.wav"_s << u"برنامه پيدا نشد: arecord"_s;
    }
    void recordingFailures()
    {
        QFETCH(bool, withRecorder);
        QFETCH(QString, file);
        QFETCH(QString, notice);
        if (!withRecorder) {
            s->remove(u"arecord"_s);
            s->onlyStandIns();
        }
        QTemporaryDir scratch;
        QCOMPARE(runCommand([&] { p->recvoice(scratch.filePath(file)); }), u"abort"_s);
        QVERIFY2(ui->lastNotice().startsWith(notice), qPrintable(ui->lastNotice()));
    }

    void noSoundInput()
    {
        s->add(u"arecord"_s, "echo 'arecord: audio open error: No such file or directory' >&2; exit 1");
        const QString file = dir.filePath(u"none.wav"_s);
        QCOMPARE(runCommand([&] { p->recvoice(file); }), QString());
        QTRY_COMPARE_WITH_TIMEOUT(ui->lastNotice(),
                                  u"اجراي برنامه ناموفق بود: arecord\rarecord: audio open error: No such file or directory"_s, 20000);
        QCOMPARE(ui->notices.last().header, u"توجه"_s);
        // The file is a whole WAV without samples.
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(file).size(), qint64(44), 20000);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(u32(f.readAll(), 40), quint32(0));
        p->voicestop();
    }

    void playWave()
    {
        const QString file = dir.filePath(u"it's.wav"_s);
        QCOMPARE(runCommand([&] { p->play_wave(file); }), QString());
        QTRY_COMPARE_WITH_TIMEOUT(s->calls(u"aplay"_s), QStringList{u"-q|--|"_s + file}, 20000);
        s->remove(u"aplay"_s);
        s->onlyStandIns();
        QCOMPARE(runCommand([&] { p->play_wave(file); }), u"abort"_s);
        QCOMPARE(ui->lastNotice(), u"برنامه پيدا نشد: aplay"_s);
    }
};

TAVRIX_TEST_MAIN(TestVoice)
#include "test_voice.moc"
