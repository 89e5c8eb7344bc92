/*
 * Runs the substitute authority as a child process for one test. start gives it paths inside a
 * fresh temporary folder and reads its first standard-output line, a JSON ready record that
 * carries the port, base addresses, CA, key id and public key file. Each later control command is
 * written as one compact JSON line and answered by one line. Lines are read through the shared
 * pending_ buffer, so bytes after one line are kept for the next. The journal is read straight
 * from the file the tool writes.
 */
#include "tests/support/fake_authority_process.h"

#include "foundation/core/install_settings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

FakeAuthorityProcess::FakeAuthorityProcess() = default;

FakeAuthorityProcess::~FakeAuthorityProcess()
{
    stop();
}

QString FakeAuthorityProcess::stateDir() const
{
    return dir_ ? dir_->filePath(u"state"_s) : QString();
}

QString FakeAuthorityProcess::taxpayerKeysDir() const
{
    return dir_ ? dir_->filePath(u"taxpayer_keys"_s) : QString();
}

QString FakeAuthorityProcess::journalFile() const
{
    return dir_ ? dir_->filePath(u"journal.jsonl"_s) : QString();
}

QString FakeAuthorityProcess::start(const Options& options)
{
    // Ending any earlier instance first keeps one process per object. The earlier temporary folder
    // is released when dir_ is replaced.
    stop();
    const QString tools = qEnvironmentVariable("TAVRIX_TOOLS_DIR");
    const QString program = tools + u"/fake_authority/fake_authority"_s;
    // An unset TAVRIX_TOOLS_DIR and a missing executable both give this error, before any folder
    // is made.
    if (tools.isEmpty() || !QFile::exists(program))
        return u"the substitute authority is not built: "_s + program;
    dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + u"/tavrix-authority-XXXXXX"_s);
    if (!dir_->isValid())
        return u"no temporary folder for the substitute authority"_s;

    QString record = options.recordName;
    // With no record name given, the application "mytest" inside test function "testLogin" gives
    // "mytest-testLogin". Outside a test function the name is the application name alone.
    if (record.isEmpty()) {
        record = QCoreApplication::applicationName();
        if (const char* fn = QTest::currentTestFunction())
            record += u'-' + QString::fromLatin1(fn);
    }
    // Port 0 lets the tool pick a free port, which the ready line then reports.
    QStringList args{u"--port"_s, u"0"_s, u"--taxpayer-keys"_s, taxpayerKeysDir(),
                     u"--state-dir"_s, stateDir(), u"--journal"_s, journalFile(),
                     u"--record-name"_s, record, u"--exit-with-stdin"_s};
    for (const QString& h : options.tlsHosts)
        args << u"--tls-host"_s << h;
    args += options.extraArguments;

    // Leftover output of an earlier run must not be taken for this run's ready line.
    pending_.clear();
    process_.setProgram(program);
    process_.setArguments(args);
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start();
    if (!process_.waitForStarted(10000))
        return u"the substitute authority did not start: "_s + process_.errorString();
    QByteArray line;
    if (!readLine(line, 60000)) {
        // Standard error is read before stop, so the tool's own failure message reaches the
        // returned text.
        const QString err = errorOutput();
        stop();
        return u"the substitute authority did not get ready: "_s + err;
    }
    const QJsonObject ready = QJsonDocument::fromJson(line).object();
    // A line that is not JSON gives an empty object, so it also fails here.
    if (!ready.value(u"ready"_s).toBool()) {
        stop();
        return u"unexpected first line of the substitute authority: "_s + QString::fromUtf8(line);
    }
    port_ = ready.value(u"port"_s).toInt();
    production_ = ready.value(u"production"_s).toString();
    sandbox_ = ready.value(u"sandbox"_s).toString();
    ca_ = ready.value(u"ca"_s).toString();
    keyId_ = ready.value(u"keyId"_s).toString();
    publicKeyFile_ = ready.value(u"publicKey"_s).toString();
    return {};
}

// Takes the next complete line from pending_, without its newline. It waits in slices of at most
// one second, so an exited process is noticed between waits. It returns false once the process
// stops or the deadline passes with no full line, and a partial line stays buffered.
bool FakeAuthorityProcess::readLine(QByteArray& line, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (true) {
        const qsizetype nl = pending_.indexOf('\n');
        if (nl >= 0) {
            line = pending_.left(nl);
            pending_.remove(0, nl + 1);
            return true;
        }
        if (process_.state() != QProcess::Running || deadline.hasExpired())
            return false;
        if (process_.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 1000))))
            pending_ += process_.readAllStandardOutput();
    }
}

void FakeAuthorityProcess::stop()
{
    if (process_.state() != QProcess::NotRunning) {
        // The quit command goes first. terminate and then kill follow only if the process outlives
        // each wait, so stopping takes 11 seconds at most.
        process_.write("{\"cmd\":\"quit\"}\n");
        if (!process_.waitForFinished(5000)) {
            process_.terminate();
            if (!process_.waitForFinished(3000)) {
                process_.kill();
                process_.waitForFinished(3000);
            }
        }
    }
    // Only the port is reset; the base addresses and the temporary folder stay until the next
    // start.
    port_ = 0;
}

bool FakeAuthorityProcess::running() const
{
    return process_.state() == QProcess::Running;
}

QByteArray FakeAuthorityProcess::authorityPublicPem() const
{
    QFile f(publicKeyFile_);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void FakeAuthorityProcess::pointAt(InstallSettings& settings) const
{
    settings.productionApi = production_;
    settings.sandbox = sandbox_;
    settings.extraCaFile = ca_;
}

void FakeAuthorityProcess::trust(const QString& fiscalId, const QByteArray& publicPem) const
{
    // A fiscal id " 123 " is written as 123.pem. A file that cannot be opened is skipped silently.
    QFile f(taxpayerKeysDir() + u'/' + fiscalId.trimmed() + u".pem"_s);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(publicPem);
}

QString FakeAuthorityProcess::command(const QJsonObject& cmd)
{
    if (!running())
        return u"the substitute authority is not running"_s;
    process_.write(QJsonDocument(cmd).toJson(QJsonDocument::Compact) + '\n');
    QByteArray line;
    if (!readLine(line, 10000))
        return u"no answer from the substitute authority"_s;
    const QJsonObject answer = QJsonDocument::fromJson(line).object();
    // An answer without ok true returns its error field, or the raw line when that field is
    // absent.
    return answer.value(u"ok"_s).toBool() ? QString() : answer.value(u"error"_s).toString(QString::fromUtf8(line));
}

QString FakeAuthorityProcess::fault(const QJsonObject& fault)
{
    QJsonObject cmd = fault;
    // cmd is set after copying, so any cmd key in the fault object is overwritten.
    cmd.insert(u"cmd"_s, u"fault"_s);
    return command(cmd);
}

QString FakeAuthorityProcess::clearFaults()
{
    return command({{u"cmd"_s, u"clear_faults"_s}});
}

QList<QJsonObject> FakeAuthorityProcess::journal() const
{
    QList<QJsonObject> lines;
    QFile f(journalFile());
    if (!f.open(QIODevice::ReadOnly))
        return lines;
    // Blank lines are skipped; a line that is not JSON adds an empty object.
    for (const QByteArray& raw : f.readAll().split('\n'))
        if (!raw.trimmed().isEmpty())
            lines.append(QJsonDocument::fromJson(raw).object());
    return lines;
}

QStringList FakeAuthorityProcess::endpoints() const
{
    QStringList out;
    for (const QJsonObject& line : journal())
        out << line.value(u"endpoint"_s).toString();
    return out;
}

QString FakeAuthorityProcess::errorOutput()
{
    return QString::fromUtf8(process_.readAllStandardError());
}
