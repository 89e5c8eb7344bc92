#pragma once
// The server's stop signal: scripted delays wait on it, so a stop never hangs on a sleeping
// request.
#include <chrono>
#include <condition_variable>
#include <mutex>

class Stopper {
public:
    void stop()
    {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        cv_.notify_all();
    }
    bool stopped() const
    {
        std::lock_guard lock(mutex_);
        return stopped_;
    }
    // Waits `ms` milliseconds or until the stop; true when stopped.
    bool waitFor(int ms)
    {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopped_; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool stopped_ = false;
};
