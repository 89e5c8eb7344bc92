#pragma once
// Records the default sound input through ALSA's arecord into a WAV file: PCM, 8,000 samples a
// second, 16 bits, mono. The header is ours, written first and completed when the recording
// stops, so the file is a whole WAV however arecord ends.
#include <QByteArray>
#include <QFile>
#include <QObject>

class QProcess;

namespace wave_file {
// The 44-byte header of a PCM WAV holding `dataBytes` bytes of samples.
QByteArray header(quint32 dataBytes, quint32 rate, quint16 bits, quint16 channels);
} // namespace wave_file

class VoiceRecorder final : public QObject {
    Q_OBJECT
public:
    static constexpr quint32 kRate = 8000;
    static constexpr quint16 kBits = 16;
    static constexpr quint16 kChannels = 1;

    using QObject::QObject;
    ~VoiceRecorder() override;

    // Empty on success, else the text for the user (file not created, arecord missing).
    QString start(const QString& file);
    void stop();
    bool recording() const { return process_ != nullptr; }

signals:
    // arecord ended by itself with an error (no sound input, for one): the text for the user.
    void failed(const QString& message);

private:
    void take();
    void ended(int exitCode, int exitStatus);

    QProcess* process_ = nullptr;
    QFile file_;
    quint32 bytes_ = 0;
    bool stopping_ = false;
};
