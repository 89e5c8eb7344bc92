#pragma once
// Outcome of a core operation: a value, or the message the user should see. The core never
// throws for bad input; the window layer turns a failure into its notice or failure exit.
#include "foundation/core/errors.h"

#include <QString>
#include <optional>
#include <utility>

namespace exchange {

template <typename T>
class Result {
public:
    static Result success(T value) { return Result(std::move(value)); }
    static Result failure(QString message)
    {
        Result r;
        r.error_ = message.isEmpty() ? QStringLiteral("unknown failure") : std::move(message);
        return r;
    }

    bool isOk() const noexcept { return value_.has_value(); }
    explicit operator bool() const noexcept { return isOk(); }

    // The value; asking a failure for its value is a fault of the caller and throws the
    // failure's RuntimeError rather than reading nothing.
    const T& value() const&
    {
        check();
        return *value_;
    }
    T& value() &
    {
        check();
        return *value_;
    }
    T&& value() &&
    {
        check();
        return std::move(*value_);
    }
    const QString& error() const noexcept { return error_; }

    // The value, or a RuntimeError carrying the message (for window code that ends the
    // command on a failure).
    T valueOrThrow() &&
    {
        check();
        return std::move(*value_);
    }

private:
    void check() const
    {
        if (!value_)
            throw RuntimeError(error_);
    }
    Result() = default;
    explicit Result(T value) : value_(std::move(value)) {}
    std::optional<T> value_;
    QString error_;
};

// A Result without a value.
class Status {
public:
    static Status success() { return Status(); }
    static Status failure(QString message)
    {
        Status s;
        s.error_ = message.isEmpty() ? QStringLiteral("unknown failure") : std::move(message);
        return s;
    }
    bool isOk() const noexcept { return error_.isNull(); }
    explicit operator bool() const noexcept { return isOk(); }
    const QString& error() const noexcept { return error_; }
    void throwIfFailed() const
    {
        if (!isOk())
            throw RuntimeError(error_);
    }

private:
    QString error_;
};

} // namespace exchange
