#pragma once
// Marks a window busy for the life of one command; a command that finds it busy already
// does nothing (its scope reports not entered and leaves the mark alone).
class BusyScope {
public:
    explicit BusyScope(bool& flag) : flag_(flag), entered_(!flag) { flag_ = true; }
    ~BusyScope()
    {
        if (entered_)
            flag_ = false;
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
    bool entered() const { return entered_; }

private:
    bool& flag_;
    bool entered_;
};
