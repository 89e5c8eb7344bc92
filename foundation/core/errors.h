#pragma once
// The program's two failure kinds. Both are C++ exceptions that never cross Qt code:
// every entry point from Qt runs through guard() (foundation/guard.h).
#include <QString>
#include <exception>

// Ends the current command without a further message; the notice has already been shown.
struct SilentAbort final : std::exception {
    const char* what() const noexcept override { return "silent abort"; }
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
