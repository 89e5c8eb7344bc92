#pragma once
// A PostgreSQL connection of the program (the `con` of the shared services object, and the
// database tool's own ones). It opens on demand, like the datasets expect, and every open
// sets search_path to dbo, public and checks that quoted literals are read as written.
#include <QSqlDatabase>
#include <QString>

#include <functional>

class Connection {
public:
    explicit Connection(QString name);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Server "." is this machine; "name,port" names a port that wins over `port`.
    void setServer(const QString& server, int port);
    void setDatabase(const QString& database) { database_ = database; }
    void setLogin(const QString& user, const QString& password);
    void setOptions(const QString& options) { options_ = options; }

    const QString& name() const { return name_; }
    const QString& database() const { return database_; }
    const QString& host() const { return host_; }
    int port() const { return port_; }
    const QString& user() const { return user_; }

    // Throws RuntimeError with the server's message.
    void open();
    void close();
    bool connected() const;
    // Opens the connection when it is closed (throws as open()).
    void ensureOpen();

    QSqlDatabase db() const { return QSqlDatabase::database(name_, false); }

    // The link's transaction as the server sees it: none, open, or spoilt by a failed
    // statement (every later one fails until it is rolled back).
    enum class Transaction { None,
                             Open,
                             Spoilt };
    Transaction transaction() const;

    // After a failed statement: when the server's link is gone, close, so that the next use
    // reconnects instead of failing again with a stale handle.
    void dropIfBroken();

    // Told of every failed statement on this connection, before the failure takes its course.
    std::function<void(const QString& message)> onError;

private:
    QString name_;
    QString host_ = QStringLiteral("127.0.0.1");
    int port_ = 5432;
    QString database_;
    QString user_;
    QString password_;
    QString options_;
};

// The texts a user sees of a failed statement or connect.
namespace db_texts {
inline const QString kServerSaid = QStringLiteral("خطای بانک اطلاعاتی:");
inline const QString kLinkLost = QStringLiteral("ارتباط با بانک اطلاعاتی قطع شد؛ فرمان را دوباره اجرا کنید");
inline const QString kUnknownError = QStringLiteral("خطای نامشخص بانک اطلاعاتی");
inline const QString kBackslashLiterals =
    QStringLiteral("سرور بانک اطلاعاتی بک اسلش را در متن های داخل کوتیشن تفسیر می کند (standard_conforming_strings خاموش است)");
} // namespace db_texts

// A failed statement or connect as the user reads it: the server's primary message, never
// its context lines; in Persian, so a message of our own procedures (Persian already) stands
// as it is and any other follows a Persian lead line; a lost link is its own Persian text.
QString serverMessage(const class QSqlError& error);
