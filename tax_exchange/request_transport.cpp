#include "tax_exchange/request_transport.h"

#include "foundation/core/errors.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// A read time-out of 0 or below would wait without limit; it gets the default bound.
constexpr int kDefaultTimeoutMs = 60000;

QSslConfiguration tlsConfiguration(const QString& extraCaFile)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!extraCaFile.isEmpty()) {
        const QList<QSslCertificate> extra = QSslCertificate::fromPath(extraCaFile, QSsl::Pem);
        if (extra.isEmpty())
            throw RuntimeError(u"فایل گواهی مورد اعتماد خوانده نشد: "_s + extraCaFile);
        QList<QSslCertificate> roots = tls.caCertificates();
        roots += extra;
        tls.setCaCertificates(roots);
    }
    return tls;
}

// Bytes as 7-bit text: every byte outside ASCII becomes "?".
QString sevenBit(const QByteArray& bytes)
{
    QString s;
    s.reserve(bytes.size());
    for (const char c : bytes)
        s += static_cast<unsigned char>(c) < 0x80 ? QChar(char16_t(c)) : QChar(u'?');
    return s;
}

QString sentText(const QUrl& url, const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& body)
{
    QString log = u"POST "_s + url.path(QUrl::FullyEncoded) + u" HTTP/1.1\r\nHost: "_s + url.authority() + u"\r\n"_s;
    for (const auto& [name, value] : headers) {
        const bool secret = name.compare("Authorization", Qt::CaseInsensitive) == 0;
        log += sevenBit(name) + u": "_s + (secret ? u"Bearer "_s + secretMask() : sevenBit(value)) + u"\r\n"_s;
    }
    log += u"Content-Length: "_s + QString::number(body.size()) + u"\r\n\r\n"_s + sevenBit(body);
    return log;
}

QString failureText(QNetworkReply& reply, const QUrl& url, const QList<QSslError>& tlsErrors, int timeoutMs)
{
    const QString host = url.host();
    if (reply.error() == QNetworkReply::OperationCanceledError || reply.error() == QNetworkReply::TimeoutError)
        return u"پاسخ سامانه از "_s + host + u" در زمان انتظار ("_s + QString::number(timeoutMs / 1000.0) +
               u" ثانیه) نرسید"_s;
    if (!tlsErrors.isEmpty()) {
        QStringList texts;
        for (const QSslError& e : tlsErrors)
            texts << e.errorString();
        return u"ارتباط امن با "_s + host + u" برقرار نشد: "_s + texts.join(u"; "_s);
    }
    return u"خطا در ارتباط با "_s + host + u": "_s + reply.errorString();
}

} // namespace

QString secretMask()
{
    return u"********"_s;
}

ApiAnswer postRequest(QNetworkAccessManager& client, const ApiRequest& request, const QString& extraCaFile,
                      const std::function<void(const QString&)>& sendLog)
{
    const QUrl url(request.url, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https"_s || url.host().isEmpty())
        throw RuntimeError(u"نشانی سامانه معتبر نیست: "_s + request.url);
    const int timeoutMs = request.readTimeoutMs > 0 ? request.readTimeoutMs : kDefaultTimeoutMs;

    QNetworkRequest req(url);
    req.setSslConfiguration(tlsConfiguration(extraCaFile));
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     request.followRedirects ? QNetworkRequest::NoLessSafeRedirectPolicy
                                             : QNetworkRequest::ManualRedirectPolicy);
    req.setTransferTimeout(timeoutMs);

    QList<QPair<QByteArray, QByteArray>> headers;
    if (!request.accept.isEmpty())
        headers.append({QByteArray("Accept"), request.accept.toLatin1()});
    headers.append({QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")});
    if (!request.timestamp.isEmpty()) {
        headers.append({QByteArray("requestTraceId"), request.timestamp.toLatin1()});
        headers.append({QByteArray("timestamp"), request.timestamp.toLatin1()});
    }
    if (!request.bearer.isEmpty())
        headers.append({QByteArray("Authorization"), QByteArray("Bearer " + request.bearer.toUtf8())});
    headers.append({QByteArray("User-Agent"), QByteArray("tavrix")});
    for (const auto& [name, value] : headers)
        req.setRawHeader(name, value);
    if (sendLog)
        sendLog(sentText(url, headers, request.body));

    QList<QSslError> tlsErrors;
    QPointer<QNetworkReply> reply = client.post(req, request.body);
    // TLS errors are collected for the message only: the request fails on them, never ignored.
    QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                     [&tlsErrors](const QList<QSslError>& errors) { tlsErrors += errors; });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!reply)
        throw RuntimeError(u"درخواست به سامانه ناتمام ماند"_s);
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(reply, [](QNetworkReply* r) {
        r->deleteLater();
    });

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // Errors below 200 are of the connection (and the proxy): any status that came with them
    // belongs to an answer that did not arrive whole.
    if (!status.isValid() || (error != QNetworkReply::NoError && int(error) < 200))
        throw RuntimeError(failureText(*reply, url, tlsErrors, timeoutMs));

    ApiAnswer answer;
    answer.status = status.toInt();
    answer.statusLine = u"HTTP/1.1 "_s + QString::number(answer.status) + u' ' +
                        QString::fromLatin1(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
    answer.body = reply->readAll();
    return answer;
}
