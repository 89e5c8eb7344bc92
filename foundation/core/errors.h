#pragma once
// The program's two failure kinds. Both are C++ exceptions that never cross Qt code:
// every entry point from Qt runs through guard() (foundation/guard.h).
#include <QByteArray>
#include <QString>
#include <exception>

// Ends the current command without a further message: the failure exit has already shown
// the message it carries. A command the user declined ends with none.
class SilentAbort final : public std::exception {
public:
    SilentAbort() = default;
    explicit SilentAbort(QString message) : msg_(std::move(message)), utf8_(msg_.toUtf8()) {}
    const QString& message() const noexcept { return msg_; }
    const char* what() const noexcept override { return msg_.isEmpty() ? "silent abort" : utf8_.constData(); }

private:
    QString msg_;
    QByteArray utf8_;
};

// A failure of the run time (conversion error, missing field, broken connection) that the
// guard shows to the user as it stands.
class RuntimeError final : public std::exception {
public:
    explicit RuntimeError(QString message) : msg_(std::move(message)), utf8_(msg_.toUtf8()) {}
    const QString& message() const noexcept { return msg_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString msg_;
    QByteArray utf8_;
};

// The text of a caught failure, taken from the exception itself: the message a failure exit
// was raised with (empty for a declined command), a run-time failure's message, or what any
// other exception says. Never a global's last text, which may be another failure's.
QString failureText(const std::exception_ptr& e);
