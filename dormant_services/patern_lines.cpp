// Tpatern: the states, capabilities and list of a telephone line's device, and the number
// to dial from the focused field.
#include "dormant_services/device_texts.h"
#include "dormant_services/phone_line.h"
#include "foundation/upatern.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

using namespace Qt::StringLiterals;
using namespace device_texts;

namespace {

// One entry of the state table: the call state it answers, the text written to the memo for it,
// and whether kd_state hangs up after writing that text.
struct StateRow {
    TCallState state;
    const char16_t* text; // nullptr: nothing is added
    bool hangUp;
};

// The line each call state adds to the memo, and whether it drops the call.
constexpr StateRow kStates[] = {
    {TCallState::csDisconnected, u"قطع شد", false},
    {TCallState::csConnected, u"تماس متصل شد", false},
    {TCallState::csDialing, u"شماره گيري...", false},
    {TCallState::csRemotePartyDisconnected, u"تماس از مقصد قطع شد", true},
    {TCallState::csBusy, u"مشغول", true},
    {TCallState::csOffering, u"تماس جديد", false},
    {TCallState::csRing, u"زنگ: ", false},
    {TCallState::csError, u"خطا: ", false},
    {TCallState::csOfferedCallDropped, u"تماس قطع شد", true},
    {TCallState::csWaitingDisconnection, u"انتظار براي قطع شدن", false},
    {TCallState::csNoDialTone, u"خط پيدا نشد", true},
    {TCallState::csDialTone, u"خط پيدا شد", false},
    {TCallState::csRingBack, u"زنگ شناسايي شد", false},
    {TCallState::csWaitingForFaxCommand, u"منتظر فرمان فکس", false},
};

// Every memo write in this file goes through here, so a null memo drops the output quietly instead
// of failing.
void add(QPlainTextEdit* memo, const QString& line)
{
    if (memo)
        memo->appendPlainText(line);
}

QString onOff(const TLineCaps& caps, TLineCap cap)
{
    return caps.testFlag(cap) ? kOn : kOff;
}

// The five lines of an external device's microphone and speaker.
void deviceLines(QPlainTextEdit* memo, const TLineCaps& caps, const TLineCap (&cap)[5])
{
    // The order here pairs by index with the five flags each caller passes: mic only, speaker
    // only, both, mic gain, speaker volume.
    static const QString names[5] = {
        u"   -Turning on the mic only"_s,
        u"   -Turning on the speaker only"_s,
        u"   -Turning on the microphone and the speaker simultaneously"_s,
        u"   -Mic gain adjusting"_s,
        u"   -Speaker volume adjusting"_s,
    };
    // The array reference fixes the count at five, so a caller cannot pass fewer flags than there
    // are names.
    for (int i = 0; i < 5; ++i)
        add(memo, names[i] + onOff(caps, cap[i]));
}

} // namespace

// Looks up astate in kStates and uses the first matching row; a state with no row writes nothing
// and never hangs up. The ring row gets apra as a number after its text (apra 3 appends "3"), the
// error row gets the line's text for the error code apra, and the others are written as they
// stand.
void Tpatern::kd_state(TCallState astate, QPlainTextEdit* amemo, int apra, PhoneLine& akd)
{
    for (const StateRow& row : kStates) {
        if (row.state != astate)
            continue;
        QString line = QString::fromUtf16(row.text);
        if (astate == TCallState::csRing)
            line += QString::number(apra);
        else if (astate == TCallState::csError)
            line += akd.errorText(apra);
        add(amemo, line);
        // The hang-up comes after the line is written, so the memo already shows why the call was
        // dropped.
        if (row.hangUp)
            akd.hangUp();
        return;
    }
}

void Tpatern::kd_linestate(TLineState al, QPlainTextEdit* memo, int par, PhoneLine& akd)
{
    // States not listed in this switch write nothing.
    switch (al) {
    case TLineState::lsActivated:
        add(memo, kLineOn);
        break;
    case TLineState::lsDeactivated:
        // Deactivation first empties the memo, so the off line is the only text left in it.
        if (memo)
            memo->clear();
        add(memo, kLineOff);
        break;
    case TLineState::lsError:
        add(memo, kError + akd.errorText(par));
        break;
    }
}

// Checks that line ids can play and record wave. A nonzero code from lineCaps goes to raiser with
// the line's error text, and a line without lcWavePlayRec goes to raiser with kNoWave.
void Tpatern::kd_wavecapi(PhoneLine& akd, int ids)
{
    TLineCaps caps;
    const int error = akd.lineCaps(ids, &caps);
    if (error != 0)
        raiser(kError + akd.errorText(error));
    if (!caps.testFlag(TLineCap::lcWavePlayRec))
        raiser(kNoWave);
}

// Rewrites the memo from scratch with one line per capability of line ids; when lineCaps fails,
// only the error line is written and the listing stops.
void Tpatern::kd_property(PhoneLine& akd, QPlainTextEdit* amemo, int ids)
{
    if (amemo)
        amemo->clear();
    TLineCaps c;
    const int error = akd.lineCaps(ids, &c);
    if (error != 0) {
        add(amemo, kError + akd.errorText(error));
        return;
    }
    add(amemo, u"Caller ID"_s + onOff(c, TLineCap::lcCallerID));
    add(amemo, u"Digit pulse detection"_s + onOff(c, TLineCap::lcDigitPulseDetect));
    add(amemo, u"Digit tone detection"_s + onOff(c, TLineCap::lcDigitToneDetect));
    add(amemo, u"Play and record wave"_s + onOff(c, TLineCap::lcWavePlayRec));
    // Two blanks before the hyphen when present, one when not.
    add(amemo, c.testFlag(TLineCap::lcDataDevice) ? u"Serial port device  - فعال"_s : u"Serial port device - غيرفعال"_s);
    // Each external device group gives either a heading plus its five detail lines or a single off
    // line, never both.
    if (c.testFlag(TLineCap::lcExtDevAux)) {
        add(amemo, u"Auxiliary microphone and speaker capabilities:"_s);
        deviceLines(amemo, c,
                    {TLineCap::lcExtDevAuxMicOnSpeakerOff, TLineCap::lcExtDevAuxMicOffSpeakerOn,
                     TLineCap::lcExtDevAuxMicOnSpeakerOn, TLineCap::lcExtDevAuxMicGain,
                     TLineCap::lcExtDevAuxSpeakerVolume});
    } else {
        add(amemo, u"Auxiliary microphone and speaker"_s + kOff);
    }
    if (c.testFlag(TLineCap::lcExtDevHandset)) {
        add(amemo, u"Local phone handset capabilities:"_s);
        deviceLines(amemo, c,
                    {TLineCap::lcExtDevHandsetMicOnSpeakerOff, TLineCap::lcExtDevHandsetMicOffSpeakerOn,
                     TLineCap::lcExtDevHandsetMicOnSpeakerOn, TLineCap::lcExtDevHandsetMicGain,
                     TLineCap::lcExtDevHandsetSpeakerVolume});
    } else {
        add(amemo, u"Local phone handset"_s + kOff);
    }
}

void Tpatern::kd_list(QComboBox* combo, PhoneLine& kd)
{
    if (!combo)
        return;
    // The text is saved before clear(), which would otherwise lose it.
    const QString text = combo->currentText();
    combo->clear();
    // Line ids run from 0 to lineCount()-1, and unnamed lines are skipped, so a combo index need
    // not equal a line id; kd_line_id maps a name back to its id.
    for (int id = 0; id < kd.lineCount(); ++id) {
        const QString name = kd.lineName(id);
        if (!name.isEmpty())
            combo->addItem(name);
    }
    // An editable combo shows the saved text even when no line has that name. A non-editable one
    // selects it only if an item matches; otherwise the first item added stays current.
    if (combo->isEditable())
        combo->setEditText(text);
    else
        combo->setCurrentText(text);
}

// Returns the lowest id whose name matches exactly, with case counted, or -1 when none does.
int Tpatern::kd_line_id(PhoneLine& kd, const QString& modem_name)
{
    // A line without a name is not there, so an empty name finds none.
    if (modem_name.isEmpty())
        return -1;
    for (int id = 0; id < kd.lineCount(); ++id) {
        if (kd.lineName(id) == modem_name)
            return id;
    }
    return -1;
}

// Only the first character is tested: the focused line edit's whole text is returned when it
// starts with '+' or an ASCII digit, so "12abc" comes back unchanged. Focus on any other kind of
// widget gives an empty string.
QString Tpatern::activecontroltext()
{
    const auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (!edit)
        return {};
    const QString t = edit->text();
    if (t.isEmpty())
        return {};
    const QChar c = t.at(0);
    return c == u'+' || (c >= u'0' && c <= u'9') ? t : QString();
}
