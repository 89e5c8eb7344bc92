#pragma once
// A telephone-line device as the line services use it: its lines by id and name, a line's
// capabilities, the texts of its error numbers and hanging up; it reports call and line
// state changes through its signals.
#include <QFlags>
#include <QObject>
#include <QString>

enum class TCallState {
    csDisconnected,
    csConnected,
    csDialing,
    csRemotePartyDisconnected,
    csBusy,
    csOffering,
    csRing,
    csError,
    csOfferedCallDropped,
    csWaitingDisconnection,
    csNoDialTone,
    csDialTone,
    csRingBack,
    csWaitingForFaxCommand,
    csProceeding,
    csOnHold,
    csUnhold,
    csInConference,
    csRemovedFromConference
};

enum class TLineState { lsActivated,
                        lsDeactivated,
                        lsError };

enum class TLineCap : quint32 {
    lcCallerID = 1u << 0,
    lcDigitPulseDetect = 1u << 1,
    lcDigitToneDetect = 1u << 2,
    lcWavePlayRec = 1u << 3,
    lcDataDevice = 1u << 4,
    lcExtDevAux = 1u << 5,
    lcExtDevAuxMicOnSpeakerOff = 1u << 6,
    lcExtDevAuxMicOffSpeakerOn = 1u << 7,
    lcExtDevAuxMicOnSpeakerOn = 1u << 8,
    lcExtDevAuxMicGain = 1u << 9,
    lcExtDevAuxSpeakerVolume = 1u << 10,
    lcExtDevHandset = 1u << 11,
    lcExtDevHandsetMicOnSpeakerOff = 1u << 12,
    lcExtDevHandsetMicOffSpeakerOn = 1u << 13,
    lcExtDevHandsetMicOnSpeakerOn = 1u << 14,
    lcExtDevHandsetMicGain = 1u << 15,
    lcExtDevHandsetSpeakerVolume = 1u << 16,
};
using TLineCaps = QFlags<TLineCap>;
Q_DECLARE_OPERATORS_FOR_FLAGS(TLineCaps)

class PhoneLine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Line ids run from 0 to lineCount() - 1; a line that is not there has an empty name.
    virtual int lineCount() const = 0;
    virtual QString lineName(int id) const = 0;
    // 0 with `caps` set, else an error number (see errorText).
    virtual int lineCaps(int id, TLineCaps* caps) = 0;
    virtual QString errorText(int error) const = 0;
    // Drops the call of the active line.
    virtual void hangUp() = 0;

signals:
    void callStateChanged(TCallState state, int param);
    void lineStateChanged(TLineState state, int param);
};
