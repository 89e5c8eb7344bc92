// Tpatern: HTTP downloads of files from the maker's server, with progress on the bar.
#include "foundation/upatern.h"

#include "foundation/guard.h"
#include "foundation/service_texts.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// What the network layer holds of an answer before the file takes it.
constexpr qint64 kReadBufferBytes = 256 * 1024;

// A file taking a download's body as it arrives, within the kind's size bound.
class BodyWriter {
public:
    BodyWriter(const QString& d, qint64 maxBytes) : out_(d), maxBytes_(maxBytes) {}

    bool open() { return out_.open(QIODevice::WriteOnly); }
    QString fileError() const { return out_.errorString(); }
    qint64 written() const { return written_; }
    bool tooLarge() const { return tooLarge_; }
    bool failed() const { return failed_; }

    // Takes what the reply holds; false when it can take no more (too large, or the disk).
    bool take(QNetworkReply& reply)
    {
        while (reply.bytesAvailable() > 0) {
            const QByteArray piece = reply.read(kReadBufferBytes);
            if (written_ + piece.size() > maxBytes_) {
                tooLarge_ = true;
                return false;
            }
            if (out_.write(piece) != piece.size()) {
                failed_ = true;
                return false;
            }
            written_ += piece.size();
        }
        return true;
    }
    bool commit() { return out_.commit(); }
    void cancel() { out_.cancelWriting(); }

private:
    QSaveFile out_;
    qint64 maxBytes_;
    qint64 written_ = 0;
    bool tooLarge_ = false;
    bool failed_ = false;
};

bool isSuccess(const QNetworkReply& reply)
{
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 200 && status <= 299;
}

} // namespace

void Tpatern::dl_file(QNetworkAccessManager* http, const QString& S, const QString& d, bool show_err,
                      const DownloadBound& bound)
{
    // The old file goes first: after a failed download the caller finds no file, never a stale
    // one, an error page or half an answer.
    if (QFile::exists(d))
        QFile::remove(d);
    QNetworkAccessManager* client = http ? http : httper;

    QString error;
    const QUrl url(S, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    BodyWriter body(d, bound.maxBytes);
    if (!url.isValid() || (scheme != u"http"_s && scheme != u"https"_s)) {
        error = u"Invalid URL: %1"_s.arg(S);
    } else if (!body.open()) {
        error = u"Cannot create file \"%1\". %2"_s.arg(d, body.fileError());
    } else {
        QNetworkRequest req(url);
        req.setHeader(QNetworkRequest::UserAgentHeader, u"Mozilla/4.0 (compatible; Clever Internet Suite)"_s);
        req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);

        // The body goes to the file as it arrives (an error page is dropped as it arrives), so
        // no answer is ever held whole in memory; the reply is released on every way out.
        std::unique_ptr<QNetworkReply> reply(client->get(req));
        reply->setReadBufferSize(kReadBufferBytes);
        QEventLoop loop;
        bool tooLarge = false, pastDeadline = false;
        auto stop = [&](bool* why) {
            *why = true;
            reply->abort();
        };
        connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (isSuccess(*reply) && length.isValid() && length.toLongLong() > bound.maxBytes)
                stop(&tooLarge);
        });
        connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
            if (!isSuccess(*reply))
                reply->skip(reply->bytesAvailable());
            else if (!body.take(*reply) && body.tooLarge())
                stop(&tooLarge);
            else if (body.failed())
                reply->abort();
        });
        connect(reply.get(), &QNetworkReply::downloadProgress, this, [this, r = reply.get()](qint64 got, qint64 total) {
            guard([&] { httperReceiveProgress(r, got, total); });
        });
        // One deadline for the whole download, however slowly the bytes come.
        QTimer deadline;
        deadline.setSingleShot(true);
        connect(&deadline, &QTimer::timeout, &loop, [&] { stop(&pastDeadline); });
        deadline.start(bound.deadlineMs);
        if (!reply->isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        deadline.stop();
        reply->disconnect(this);
        reply->disconnect(&loop);
        if (!tooLarge && !pastDeadline && reply->error() == QNetworkReply::NoError && isSuccess(*reply))
            tooLarge = !body.take(*reply) && body.tooLarge();

        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (tooLarge) {
            error = service_texts::kDownloadTooLarge.arg(bound.maxBytes).arg(S);
        } else if (pastDeadline) {
            error = service_texts::kDownloadTooLong.arg(bound.deadlineMs / 1000.0).arg(S);
        } else if (body.failed()) {
            error = u"Cannot create file \"%1\". %2"_s.arg(d, body.fileError());
        } else if (reply->error() != QNetworkReply::NoError) {
            error = reply->errorString();
        } else if (status < 200 || status > 299) {
            error = u"HTTP/1.1 %1 %2"_s.arg(status).arg(
                QString::fromUtf8(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray()));
        } else if (length.isValid() && length.toLongLong() != body.written()) {
            error = u"Connection closed after %1 of %2 bytes: %3"_s.arg(body.written()).arg(length.toLongLong()).arg(S);
        } else if (!body.commit()) {
            error = u"Cannot create file \"%1\". %2"_s.arg(d, body.fileError());
        }
        if (!error.isEmpty())
            body.cancel();
    }
    if (!error.isEmpty() && show_err)
        raiser(error);
}

void Tpatern::httperReceiveProgress(QObject* Sender, qint64 ABytesProceed, qint64 ATotalBytes)
{
    Q_UNUSED(Sender)
    prog_pos(ABytesProceed, ATotalBytes, true, service_texts::kDownload);
}
