#pragma once
// A plain HTTP server on loopback for the download tests: fixed answers by path, each written
// as it stands and the connection then closed, which every answer announces, so the client
// never sends its next request on it. An answer can be paced: a few bytes at a time, apart in
// time, as a slow or stalling server sends them.
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace local_http {

using namespace Qt::StringLiterals;

// How an answer is sent: `bytes` at a time, `everyMs` apart.
struct Pace {
    qsizetype bytes = 32768;
    int everyMs = 40;
};

class LocalHttp final : public QObject {
public:
    QHash<QByteArray, QByteArray> answers;
    QHash<QByteArray, Pace> paces; // by path; unlisted paths go at the default pace
    QList<QByteArray> requests;
    qint64 sent = 0; // bytes written to clients

    LocalHttp()
    {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, this, [this, s] { serve(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString url(const QString& path) const { return u"http://127.0.0.1:%1%2"_s.arg(server.serverPort()).arg(path); }
    quint16 port() const { return server.serverPort(); }

private:
    void serve(QTcpSocket* s)
    {
        QByteArray& buf = pending[s];
        buf += s->readAll();
        if (!buf.contains("\r\n\r\n"))
            return;
        requests << buf;
        const QByteArray path = buf.split(' ').value(1);
        pending.remove(s);
        const QByteArray answer = answers.value(path, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        sendPiece(s, answer, 0, paces.value(path));
    }

    // Large answers go in pieces apart in time (the client reports progress at most every
    // 100 ms), so the client sees them arrive.
    void sendPiece(QTcpSocket* s, const QByteArray& answer, qsizetype at, Pace pace)
    {
        if (at >= answer.size()) {
            s->disconnectFromHost();
            return;
        }
        if (s->state() != QAbstractSocket::ConnectedState)
            return; // the client hung up
        sent += s->write(answer.mid(at, pace.bytes));
        QTimer::singleShot(pace.everyMs, s, [this, s, answer, at, pace] { sendPiece(s, answer, at + pace.bytes, pace); });
    }

    QTcpServer server;
    QHash<QTcpSocket*, QByteArray> pending;
};

inline QByteArray ok(const QByteArray& body, bool withLength = true)
{
    QByteArray a = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n";
    if (withLength)
        a += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return a + "\r\n" + body;
}

} // namespace local_http
