/*
 * Drives AT voice modems on serial ports as telephone lines. The ports come from the constructor
 * or from DeviceSettings, and lineName accepts only a port that resolves to a character device
 * under /dev/; openPort opens ports only after that check. lineCaps probes a port with capability
 * queries, each sent by command, which writes the line and then reads until a final code or a 3 s
 * deadline. activate keeps one port open in fd_ with a QSocketNotifier; readActive gathers bytes
 * into pending_ and splits out DLE codes and lines, and resultCode turns result codes into call
 * states, counting rings in rings_.
 */
#include "dormant_services/at_modem_phone.h"

#include "dormant_services/device_settings.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The total time, in ms, that command allows for one command's answer, measured from the write and
// not reset by incoming bytes.
constexpr int kAnswerMs = 3000;
// The byte before each one-letter shielded code of voice mode.
constexpr char kDle = 0x10;

speed_t speedFor(int baud)
{
    // Any rate not listed, whether 115200 or a mistyped value, falls back to B115200.
    switch (baud) {
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 230400:
        return B230400;
    default:
        return B115200;
    }
}

// A configured port is used only when it is a character device under /dev/.
bool isSerialDevice(const QString& port)
{
    // canonicalFilePath follows symlinks, so a link to a /dev/ tty passes; a path that does not
    // exist gives an empty string and is refused.
    const QString real = QFileInfo(port).canonicalFilePath();
    if (!real.startsWith(u"/dev/"_s))
        return false;
    struct stat st {};
    return ::stat(QFile::encodeName(real).constData(), &st) == 0 && S_ISCHR(st.st_mode);
}

bool isFinal(const QByteArray& line)
{
    // Any of these ends command's wait, and only "OK" counts as success.
    return line == "OK" || line == "ERROR" || line.startsWith("+CME ERROR") || line == "NO CARRIER";
}

// "0,1,1.0,2,8" or "(0-2,4,6)" as its whole numbers and ranges.
QList<int> numbers(const QByteArray& text)
{
    QList<int> out;
    // "(0-2,4,6)" gives 0,1,2,4,6; "1.0" fails toInt and is dropped; a range expands to at most 64
    // numbers, and a reversed one such as "5-3" gives none.
    QByteArray t = text;
    t.replace('(', "").replace(')', "");
    for (const QByteArray& part : t.split(',')) {
        const QList<QByteArray> range = part.trimmed().split('-');
        bool ok1 = false, ok2 = false;
        const int a = range.value(0).toInt(&ok1);
        const int b = range.size() > 1 ? range.value(1).toInt(&ok2) : a;
        if (ok1 && (range.size() == 1 || ok2)) {
            for (int i = a; i <= b && i - a < 64; ++i)
                out << i;
        }
    }
    return out;
}

} // namespace

AtModemPhone::AtModemPhone(QStringList ports, int baud, QObject* parent)
    : PhoneLine(parent), ports_(std::move(ports)), baud_(baud)
{
}

AtModemPhone::AtModemPhone(QObject* parent) : PhoneLine(parent), baud_(115200)
{
    // The stored settings replace both the ports and the 115200 default.
    const DeviceSettings s = DeviceSettings::load();
    ports_ = s.modemPorts;
    baud_ = s.modemBaud;
}

AtModemPhone::~AtModemPhone()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int AtModemPhone::lineCount() const
{
    return int(ports_.size());
}

QString AtModemPhone::lineName(int id) const
{
    // An out-of-range id, or a port that is not a /dev/ character device, gives an empty name,
    // which openPort reports as BadLine.
    if (id < 0 || id >= ports_.size() || !isSerialDevice(ports_.at(id)))
        return {};
    return ports_.at(id);
}

QString AtModemPhone::errorText(int error) const
{
    switch (error) {
    case NoError:
        return {};
    case PortError:
        return u"درگاه سريال مودم باز نشد"_s;
    case NoAnswer:
        return u"مودم پاسخ نداد"_s;
    case BadLine:
        return u"خط ارتباطي نامعتبر است"_s;
    case ModemError:
        return u"مودم فرمان را نپذيرفت"_s;
    default:
        return u"خطاي ناشناخته %1"_s.arg(error);
    }
}

int AtModemPhone::openPort(int id, int* error) const
{
    if (lineName(id).isEmpty()) {
        *error = BadLine;
        return -1;
    }
    // With O_NONBLOCK, read returns EAGAIN instead of blocking, and command waits with poll;
    // O_NOCTTY keeps the port from becoming the controlling terminal.
    const int fd = ::open(QFile::encodeName(ports_.at(id)).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = PortError;
        return -1;
    }
    termios t{};
    if (::tcgetattr(fd, &t) != 0) {
        ::close(fd);
        *error = PortError;
        return -1;
    }
    ::cfmakeraw(&t);
    // Raw mode is applied; CLOCAL ignores the modem control lines, CREAD enables the receiver, and
    // both directions get the same speed.
    t.c_cflag |= CLOCAL | CREAD;
    ::cfsetispeed(&t, speedFor(baud_));
    ::cfsetospeed(&t, speedFor(baud_));
    if (::tcsetattr(fd, TCSANOW, &t) != 0) {
        ::close(fd);
        *error = PortError;
        return -1;
    }
    ::tcflush(fd, TCIOFLUSH);
    *error = NoError;
    return fd;
}

bool AtModemPhone::command(int fd, const QByteArray& cmd, QList<QByteArray>* lines, int* error)
{
    // Each command is ended with a carriage return.
    const QByteArray out = cmd + '\r';
    if (::write(fd, out.constData(), size_t(out.size())) != out.size()) {
        *error = PortError;
        return false;
    }
    QByteArray buf;
    QDeadlineTimer deadline(kAnswerMs);
    for (;;) {
        qsizetype nl;
        // A line ends at the first LF, or at the first CR when the buffer holds no LF; with CRLF,
        // the CR stays on the line and trimmed() removes it.
        while ((nl = buf.indexOf('\n')) >= 0 || (nl = buf.indexOf('\r')) >= 0) {
            const QByteArray line = buf.left(nl).trimmed();
            buf.remove(0, nl + 1);
            // The modem's echo of the command is no answer.
            if (line.isEmpty() || line.compare(cmd, Qt::CaseInsensitive) == 0)
                continue;
            if (isFinal(line)) {
                *error = line == "OK" ? NoError : ModemError;
                return line == "OK";
            }
            if (lines)
                *lines << line;
        }
        // The deadline counts from the write, so a modem that keeps sending non-final lines still
        // times out after kAnswerMs.
        const qint64 left = deadline.remainingTime();
        if (left <= 0) {
            *error = NoAnswer;
            return false;
        }
        pollfd p{fd, POLLIN, 0};
        // Poll waits only for the time that is left; an interrupted or empty poll loops back, and
        // the deadline check above then ends the wait.
        const int r = ::poll(&p, 1, int(left));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            continue;
        char chunk[256];
        // A read of 0 bytes (end of file) or any error other than EAGAIN or EINTR is reported as
        // PortError.
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0)
            buf.append(chunk, n);
        else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            *error = PortError;
            return false;
        }
    }
}

int AtModemPhone::lineCaps(int id, TLineCaps* caps)
{
    int error = NoError;
    // A port of its own is opened when id is not the active line or nothing is open; on the active
    // line the notifier is paused so readActive does not take the answers.
    const bool own = id != active_ || fd_ < 0;
    const int fd = own ? openPort(id, &error) : fd_;
    if (fd < 0)
        return error;
    if (notifier_ && !own)
        notifier_->setEnabled(false);
    // Every probed line reports lcDataDevice, and each query that succeeds adds its bits.
    TLineCaps c = TLineCap::lcDataDevice;
    QList<QByteArray> lines;
    // The other queries are sent only after echo is turned off; if ATE0 fails, its error is
    // returned and caps is left untouched.
    if (command(fd, "ATE0", nullptr, &error)) {
        // Voice (class 8) carries playing, recording and tone detection.
        if (command(fd, "AT+FCLASS=?", &lines, &error) && !lines.isEmpty() && numbers(lines.last()).contains(8))
            c |= TLineCap::lcWavePlayRec | TLineCap::lcDigitToneDetect;
        // Failures of the later queries go to ignored, so a feature the modem lacks only leaves
        // its bit unset.
        int ignored = NoError;
        if (command(fd, "AT+VCID=?", nullptr, &ignored))
            c |= TLineCap::lcCallerID;
        lines.clear();
        // Line selections: 2 the local handset, 4 the speaker, 6 the microphone, 7 both.
        if (command(fd, "AT+VLS=?", &lines, &ignored) && !lines.isEmpty()) {
            const QList<int> sel = numbers(lines.last());
            if (sel.contains(2))
                c |= TLineCap::lcExtDevHandset | TLineCap::lcExtDevHandsetMicOnSpeakerOn;
            if (sel.contains(4))
                c |= TLineCap::lcExtDevAux | TLineCap::lcExtDevAuxMicOffSpeakerOn;
            if (sel.contains(6))
                c |= TLineCap::lcExtDevAux | TLineCap::lcExtDevAuxMicOnSpeakerOff;
            if (sel.contains(7))
                c |= TLineCap::lcExtDevAux | TLineCap::lcExtDevAuxMicOnSpeakerOn;
        }
        // Gain and volume are asked only when some auxiliary line selection was found.
        if (c.testFlag(TLineCap::lcExtDevAux)) {
            if (command(fd, "AT+VGM=?", nullptr, &ignored))
                c |= TLineCap::lcExtDevAuxMicGain;
            if (command(fd, "AT+VGS=?", nullptr, &ignored))
                c |= TLineCap::lcExtDevAuxSpeakerVolume;
        }
        // Once ATE0 has succeeded the result is NoError, even if the class query failed.
        error = NoError;
    }
    if (own)
        ::close(fd);
    else if (notifier_)
        notifier_->setEnabled(true);
    // caps is written only on success.
    if (error == NoError)
        *caps = c;
    return error;
}

void AtModemPhone::activate(int id)
{
    // Any open line is closed first, so only one line is open at a time; activating the active id
    // again reopens it.
    deactivate();
    int error = NoError;
    const int fd = openPort(id, &error);
    // Echo is turned off before listening; if that fails, the port is closed and lsError is sent
    // with the command's error.
    if (fd >= 0 && !command(fd, "ATE0", nullptr, &error)) {
        ::close(fd);
        emit lineStateChanged(TLineState::lsError, error);
        return;
    }
    if (fd < 0) {
        emit lineStateChanged(TLineState::lsError, error);
        return;
    }
    fd_ = fd;
    active_ = id;
    rings_ = 0;
    pending_.clear();
    // The notifier is owned by this object, and readActive runs each time the port becomes
    // readable.
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &AtModemPhone::readActive);
    emit lineStateChanged(TLineState::lsActivated, 0);
}

void AtModemPhone::deactivate()
{
    if (fd_ < 0)
        return;
    // The notifier is deleted before the descriptor it watches is closed.
    delete notifier_;
    notifier_ = nullptr;
    ::close(fd_);
    fd_ = -1;
    active_ = -1;
    emit lineStateChanged(TLineState::lsDeactivated, 0);
}

void AtModemPhone::hangUp()
{
    if (fd_ < 0)
        return;
    rings_ = 0;
    // ATH is written without waiting for an answer, and the modem's reply comes in later through
    // readActive.
    static const QByteArray cmd("ATH\r");
    if (::write(fd_, cmd.constData(), size_t(cmd.size())) != cmd.size())
        emit callStateChanged(TCallState::csError, PortError);
}

void AtModemPhone::readActive()
{
    char chunk[256];
    for (;;) {
        // Reads until EAGAIN drains the port; a read of 0 or a hard error means the port went
        // away.
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n > 0) {
            pending_.append(chunk, n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            break;
        // The port went away: the line is no longer active.
        deactivate();
        return;
    }
    for (;;) {
        // Shielded codes of voice mode: <DLE> and one letter, anywhere in the stream.
        const qsizetype dle = pending_.indexOf(kDle);
        qsizetype nl = pending_.indexOf('\n');
        const qsizetype cr = pending_.indexOf('\r');
        // nl becomes the nearer of CR and LF.
        if (nl < 0 || (cr >= 0 && cr < nl))
            nl = cr;
        // A DLE that comes before the line end is handled first; a DLE as the last byte waits for
        // the next read to bring its letter.
        if (dle >= 0 && (nl < 0 || dle < nl)) {
            if (dle + 1 >= pending_.size())
                return;
            const char code = pending_.at(dle + 1);
            pending_.remove(dle, 2);
            // Letters other than d, b and r are removed without a signal.
            if (code == 'd')
                emit callStateChanged(TCallState::csDialTone, 0);
            else if (code == 'b')
                emit callStateChanged(TCallState::csBusy, 0);
            else if (code == 'r')
                emit callStateChanged(TCallState::csRingBack, 0);
            continue;
        }
        if (nl < 0)
            return;
        const QByteArray line = pending_.left(nl).trimmed();
        pending_.remove(0, nl + 1);
        if (!line.isEmpty())
            resultCode(line);
        // A slot connected to a call state may have deactivated the line, and the loop stops then.
        if (fd_ < 0)
            return;
    }
}

void AtModemPhone::resultCode(const QByteArray& line)
{
    if (line == "RING") {
        // The first RING of a series sends csOffering, then each RING sends csRing with the count
        // 1, 2, 3 and so on.
        if (rings_ == 0)
            emit callStateChanged(TCallState::csOffering, 0);
        emit callStateChanged(TCallState::csRing, ++rings_);
        return;
    }
    // Any code except OK ends the ring series, so the next RING starts again with csOffering.
    if (line != "OK")
        rings_ = 0;
    // Every CONNECT variant with a rate suffix matches the prefix.
    if (line.startsWith("CONNECT") || line == "VCON")
        emit callStateChanged(TCallState::csConnected, 0);
    else if (line == "NO CARRIER")
        emit callStateChanged(TCallState::csRemotePartyDisconnected, 0);
    else if (line == "BUSY")
        emit callStateChanged(TCallState::csBusy, 0);
    else if (line == "NO DIALTONE" || line == "NO DIAL TONE")
        emit callStateChanged(TCallState::csNoDialTone, 0);
    else if (line == "NO ANSWER")
        emit callStateChanged(TCallState::csDisconnected, 0);
    else if (line == "ERROR")
        emit callStateChanged(TCallState::csError, ModemError);
    else if (line.startsWith("+FCON") || line.startsWith("+FCO"))
        emit callStateChanged(TCallState::csWaitingForFaxCommand, 0);
}
