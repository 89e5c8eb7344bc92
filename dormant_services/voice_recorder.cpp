/*
 * Records sound by running arecord for raw signed 16-bit little-endian PCM and appending its
 * output to a WAV file. start writes a header with zero data length, and take appends each chunk
 * as it arrives and counts its bytes. stop ends the process, trims a partial sample and rewrites
 * the header with the final length. ended reports an unexpected exit through failed.
 */
#include "dormant_services/voice_recorder.h"

#include "dormant_services/device_texts.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace {

void put32(QByteArray& b, quint32 v)
{
    char le[4];
    qToLittleEndian(v, le);
    b.append(le, 4);
}

void put16(QByteArray& b, quint16 v)
{
    char le[2];
    qToLittleEndian(v, le);
    b.append(le, 2);
}

} // namespace

// Builds the 44-byte PCM header; with 2 channels of 16 bits the block is 4 bytes and the byte rate
// is the sample rate times 4.
QByteArray wave_file::header(quint32 dataBytes, quint32 rate, quint16 bits, quint16 channels)
{
    const quint16 block = quint16(channels * bits / 8);
    QByteArray h;
    h.append("RIFF");
    // The RIFF size counts everything after the first 8 bytes: 36 header bytes plus the data.
    put32(h, 36 + dataBytes);
    h.append("WAVEfmt ");
    put32(h, 16);
    put16(h, 1); // PCM
    put16(h, channels);
    put32(h, rate);
    put32(h, rate * block);
    put16(h, block);
    put16(h, bits);
    h.append("data");
    put32(h, dataBytes);
    return h;
}

VoiceRecorder::~VoiceRecorder()
{
    stop();
}

QString VoiceRecorder::start(const QString& file)
{
    // Any recording still running is finished first, because one recorder holds one process and
    // one file.
    stop();
    const QString program = QStandardPaths::findExecutable(u"arecord"_s);
    if (program.isEmpty())
        return device_texts::kProgramMissing + u"arecord"_s;
    file_.setFileName(file);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return device_texts::kVoiceFileFailed + file + u'\r' + file_.errorString();
    bytes_ = 0;
    file_.write(wave_file::header(0, kRate, kBits, kChannels));
    process_ = new QProcess(this);
    process_->setProgram(program);
    process_->setArguments({u"-q"_s, u"-t"_s, u"raw"_s, u"-f"_s, u"S16_LE"_s, u"-r"_s, QString::number(kRate),
                            u"-c"_s, QString::number(kChannels)});
    process_->setStandardInputFile(QProcess::nullDevice());
    connect(process_, &QProcess::readyReadStandardOutput, this, &VoiceRecorder::take);
    connect(process_, &QProcess::finished, this,
            [this](int code, QProcess::ExitStatus status) { ended(code, int(status)); });
    process_->start();
    // On failure the file is closed holding only the empty header.
    if (!process_->waitForStarted(5000)) {
        const QString error = device_texts::kProgramFailed + u"arecord\r"_s + process_->errorString();
        delete process_;
        process_ = nullptr;
        file_.close();
        return error;
    }
    return {};
}

void VoiceRecorder::take()
{
    if (!process_)
        return;
    const QByteArray pcm = process_->readAllStandardOutput();
    // Flushed at once, so what was recorded is on disk while the recording goes on.
    if (!pcm.isEmpty() && file_.write(pcm) == pcm.size() && file_.flush())
        bytes_ += quint32(pcm.size());
}

void VoiceRecorder::ended(int exitCode, int exitStatus)
{
    // An exit caused by stop, or a clean exit, is not reported as a failure.
    if (stopping_ || (exitCode == 0 && exitStatus == QProcess::NormalExit))
        return;
    // stop runs later from the event loop because it deletes the process, which is emitting
    // finished at this moment.
    const QString err = QString::fromUtf8(process_->readAllStandardError()).trimmed();
    // The file keeps what was recorded, with a whole header.
    QMetaObject::invokeMethod(this, &VoiceRecorder::stop, Qt::QueuedConnection);
    emit failed(device_texts::kProgramFailed + u"arecord"_s + (err.isEmpty() ? QString() : u'\r' + err));
}

void VoiceRecorder::stop()
{
    if (!process_)
        return;
    stopping_ = true;
    process_->terminate();
    if (!process_->waitForFinished(3000)) {
        process_->kill();
        process_->waitForFinished(2000);
    }
    // Drains the output still buffered before the process is deleted.
    take();
    delete process_;
    process_ = nullptr;
    // A half sample at the end is dropped, so the data holds whole samples.
    const quint32 block = kChannels * kBits / 8;
    // With a 4-byte block, 10 bytes become 8 and the file is cut to 44 + 8 = 52 bytes.
    const quint32 whole = bytes_ - bytes_ % block;
    if (whole != bytes_)
        file_.resize(44 + whole);
    // The header is rewritten in place with the final data length.
    file_.seek(0);
    file_.write(wave_file::header(whole, kRate, kBits, kChannels));
    file_.close();
    stopping_ = false;
}
