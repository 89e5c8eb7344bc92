#pragma once
// The PostgreSQL client programs (psql, pg_dump, pg_restore, pg_amcheck) as the maintenance
// runs them: an argument list, never a shell; the server, login and database in one
// --dbname connection string; the password only in the child's environment (PGPASSWORD),
// with -w so that the program never asks for one; its output and errors into a report file.
#include <QString>
#include <QStringList>

#include <functional>

namespace client_tool {

struct Login {
    QString server; // "." is this machine; "name,port" names its port
    int port = 5432;
    QString user;
    QString password;
};

// A libpq connection string for the login and database, without the password.
QString connectionString(const Login& login, const QString& database);

// The program's path: found on PATH, else in PostgreSQL's own folder; empty when missing.
QString programPath(const QString& program);

struct Result {
    bool started = false;
    bool finished = false; // false: it did not end within the time allowed and was stopped
    int exitCode = -1;
    QString error; // why it did not start or finish
};

// Runs `program` with `args` after -w and --dbname; stdout and stderr go to `reportFile`
// (replaced). Waits for it with the window alive (`keepAlive` runs every 100 ms), at most
// `timeoutMs`, then stops it.
Result run(const QString& program, const QStringList& args, const Login& login, const QString& database,
           const QString& reportFile, int timeoutMs, const std::function<void()>& keepAlive);

// Empty when the run ended well (started, finished, exit code 0); else why not: the error,
// or the last lines of the report.
QString failureText(const Result& r, const QString& reportFile);

// run() with pending window events processed while it waits; gives failureText().
QString runAlive(const QString& program, const QStringList& args, const Login& login, const QString& database,
                 const QString& reportFile, int timeoutMs);

// As run(), for a program that reads only files and connects to no server (pg_restore
// --list).
Result runOffline(const QString& program, const QStringList& args, const QString& reportFile, int timeoutMs);

// As run(), for a program that takes the connection string as its last argument and has no
// --dbname (pg_amcheck).
Result runOnTarget(const QString& program, const QStringList& args, const Login& login, const QString& database,
                   const QString& reportFile, int timeoutMs, const std::function<void()>& keepAlive);

} // namespace client_tool
