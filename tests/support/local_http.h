#pragma once
// A plain HTTP server on loopback for the download tests: fixed answers by path, each written
// as it stands and the connection then closed, which every answer announces, so the client
// never sends its next request on it.
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace local_http {

using namespace Qt::StringLiterals;

class LocalHttp final : public QObject {
public:
    QHash<QByteArray, QByteArray> answers;
    QList<QByteArray> requests;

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
        sendPiece(s, answer, 0);
    }

    // Large answers go in pieces apart in time (the client reports progress at most every
    // 100 ms), so the client sees them arrive.
    void sendPiece(QTcpSocket* s, const QByteArray& answer, qsizetype at)
    {
        if (at >= answer.size()) {
            s->disconnectFromHost();
            return;
        }
        s->write(answer.mid(at, 32768));
        QTimer::singleShot(40, s, [this, s, answer, at] { sendPiece(s, answer, at + 32768); });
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
