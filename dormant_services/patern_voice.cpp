// Tpatern: recording and playing sound through ALSA (arecord, aplay).
#include "dormant_services/device_texts.h"
#include "dormant_services/voice_recorder.h"
#include "foundation/patern_texts.h"
#include "foundation/upatern.h"

#include <QFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

void Tpatern::recvoice(const QString& asf)
{
    if (QFile::exists(asf))
        QFile::remove(asf);
    if (!recorder) {
        recorder = new VoiceRecorder(this);
        connect(recorder, &VoiceRecorder::failed, this,
                [this](const QString& msg) { traybaloon(msg, patern_texts::kAttention); });
    }
    const QString error = recorder->start(asf);
    if (!error.isEmpty())
        raiser(error);
}

void Tpatern::voicestop()
{
    if (recorder)
        recorder->stop();
}

void Tpatern::play_wave(const QString& afile)
{
    // A file that cannot be played plays nothing, without a sound of its own; a missing player
    // is said.
    if (QStandardPaths::findExecutable(u"aplay"_s).isEmpty())
        raiser(device_texts::kProgramMissing + u"aplay"_s);
    launcher().startDetached(u"aplay"_s, {u"-q"_s, u"--"_s, afile});
    sys_sleep(10, true);
}
