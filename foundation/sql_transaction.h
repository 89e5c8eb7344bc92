#pragma once
// One transaction on a connection: rolled back unless committed, so every way out of a
// command that wrote several rows leaves all of them or none.
#include <functional>

class Connection;

class SqlTransaction {
public:
    explicit SqlTransaction(Connection& con); // throws RuntimeError with the server's message
    ~SqlTransaction();
    SqlTransaction(const SqlTransaction&) = delete;
    SqlTransaction& operator=(const SqlTransaction&) = delete;
    void commit(); // throws RuntimeError; the transaction is rolled back then

private:
    Connection& con_;
    bool open_ = true;
};

// Runs `work` in one transaction: committed when it ends normally, rolled back when it throws
// (the exception goes on).
void inOneTransaction(Connection& con, const std::function<void()>& work);
