// Tpatern: HTTP downloads of files from the maker's server, with progress on the bar.
#include "foundation/upatern.h"

#include "foundation/guard.h"
#include "foundation/service_texts.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace {
constexpr int kTransferTimeoutMs = 60000;
}

void Tpatern::dl_file(QNetworkAccessManager* http, const QString& S, const QString& d, bool show_err)
{
    // The old file goes first: after a failed download the caller finds no file, never a stale
    // one, an error page or half an answer.
    if (QFile::exists(d))
        QFile::remove(d);
    QNetworkAccessManager* client = http ? http : httper;

    QString error;
    const QUrl url(S, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http"_s && scheme != u"https"_s)) {
        error = u"Invalid URL: %1"_s.arg(S);
    } else {
        QNetworkRequest req(url);
        req.setHeader(QNetworkRequest::UserAgentHeader, u"Mozilla/4.0 (compatible; Clever Internet Suite)"_s);
        req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        req.setTransferTimeout(kTransferTimeoutMs);

        // The answer is held in memory until it is complete; the reply (and so the buffer)
        // is released on every way out.
        std::unique_ptr<QNetworkReply> reply(client->get(req));
        QEventLoop loop;
        connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        connect(reply.get(), &QNetworkReply::downloadProgress, this, [this, r = reply.get()](qint64 got, qint64 total) {
            guard([&] { httperReceiveProgress(r, got, total); });
        });
        if (!reply->isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        reply->disconnect(this);

        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray body = reply->readAll();
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (reply->error() != QNetworkReply::NoError) {
            error = reply->errorString();
        } else if (status < 200 || status > 299) {
            error = u"HTTP/1.1 %1 %2"_s.arg(status).arg(
                QString::fromUtf8(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray()));
        } else if (length.isValid() && length.toLongLong() != body.size()) {
            error = u"Connection closed after %1 of %2 bytes: %3"_s.arg(body.size()).arg(length.toLongLong()).arg(S);
        } else {
            QSaveFile out(d);
            if (!out.open(QIODevice::WriteOnly) || out.write(body) != body.size() || !out.commit())
                error = u"Cannot create file \"%1\". %2"_s.arg(d, out.errorString());
        }
    }
    if (!error.isEmpty() && show_err)
        raiser(error);
}

void Tpatern::httperReceiveProgress(QObject* Sender, qint64 ABytesProceed, qint64 ATotalBytes)
{
    Q_UNUSED(Sender)
    prog_pos(ABytesProceed, ATotalBytes, true, service_texts::kDownload);
}
