#pragma once
// A scripted AT modem on a pseudo-terminal: the line's device is the terminal's slave side;
// a thread on the master side answers each command from a table and records the commands.
// Unsolicited result codes are sent with say().
#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

class ScriptedModem {
public:
    // Answers: the command (without "\r") and the lines before the final "OK" or "ERROR";
    // a command not in the table answers ERROR. `silent` answers nothing at all.
    QMap<QByteArray, QList<QByteArray>> answers;
    QMap<QByteArray, bool> refused;

    explicit ScriptedModem(bool silent = false) : silent_(silent)
    {
        char name[256] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) == 0)
            port_ = QString::fromLocal8Bit(name);
        answers.insert("ATE0", {});
        answers.insert("ATH", {});
        thread_ = std::thread([this] { run(); });
    }
    ~ScriptedModem()
    {
        stop_ = true;
        thread_.join();
        ::close(master_);
        ::close(slave_);
    }
    ScriptedModem(const ScriptedModem&) = delete;
    ScriptedModem& operator=(const ScriptedModem&) = delete;

    QString port() const { return port_; }
    void say(const QByteArray& text)
    {
        const QByteArray out = "\r\n" + text + "\r\n";
        QMutexLocker lock(&mutex_);
        [[maybe_unused]] auto n = ::write(master_, out.constData(), size_t(out.size()));
    }
    QStringList commands() const
    {
        QMutexLocker lock(&mutex_);
        return commands_;
    }
    void clear()
    {
        QMutexLocker lock(&mutex_);
        commands_.clear();
    }

private:
    void run()
    {
        QByteArray buf;
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            char chunk[256];
            const ssize_t n = ::read(master_, chunk, sizeof chunk);
            if (n <= 0)
                continue;
            buf.append(chunk, n);
            qsizetype cr;
            while ((cr = buf.indexOf('\r')) >= 0) {
                const QByteArray cmd = buf.left(cr).trimmed();
                buf.remove(0, cr + 1);
                if (cmd.isEmpty())
                    continue;
                {
                    QMutexLocker lock(&mutex_);
                    commands_ << QString::fromLatin1(cmd);
                }
                if (silent_)
                    continue;
                QByteArray reply;
                const bool ok = answers.contains(cmd) && !refused.value(cmd);
                for (const QByteArray& line : answers.value(cmd))
                    reply += "\r\n" + line + "\r\n";
                reply += ok ? "\r\nOK\r\n" : "\r\nERROR\r\n";
                QMutexLocker lock(&mutex_);
                [[maybe_unused]] auto w = ::write(master_, reply.constData(), size_t(reply.size()));
            }
        }
    }

    bool silent_;
    int master_ = -1, slave_ = -1;
    QString port_;
    std::atomic<bool> stop_{false};
    mutable QMutex mutex_;
    QStringList commands_;
    std::thread thread_;
};
