// Tpatern: FTP over libcurl (passive, no TLS, as the maker's server speaks it): whether a file
// is there, and an upload with progress on the main window's bar.
#include "foundation/upatern.h"

#include "dormant_services/helper_texts.h"
#include "foundation/core/errors.h"
#include "foundation/patern_texts.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <curl/curl.h>

#include <memory>
#include <mutex>

using namespace Qt::StringLiterals;
using namespace helper_texts;

namespace {
struct CurlCloser {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

// One FTP session of the shared steps: server, login, then "/" and the folder.
class FtpSession {
public:
    FtpSession(const QString& host, const QString& user, const QString& password, const QString& folder)
    {
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        // The login never goes into the address: a host text holding one is refused.
        if (host.isEmpty() || host.contains(u'@') || host.contains(u'/') || host.contains(u' '))
            throw RuntimeError(u"Invalid FTP server: %1"_s.arg(host));
        base_ = u"ftp://"_s + host + u"/%2F"_s;
        for (const QString& part : folder.split(u'/', Qt::SkipEmptyParts))
            base_ += QString::fromLatin1(QUrl::toPercentEncoding(part)) + u'/';
        c_.reset(curl_easy_init());
        if (!c_)
            throw RuntimeError(u"FTP client could not start"_s);
        user_ = user.toUtf8();
        password_ = password.toUtf8();
        curl_easy_setopt(c_.get(), CURLOPT_PROTOCOLS_STR, "ftp");
        curl_easy_setopt(c_.get(), CURLOPT_USERNAME, user_.constData());
        curl_easy_setopt(c_.get(), CURLOPT_PASSWORD, password_.constData());
        curl_easy_setopt(c_.get(), CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_MULTICWD));
        curl_easy_setopt(c_.get(), CURLOPT_CONNECTTIMEOUT, 15L);
        curl_easy_setopt(c_.get(), CURLOPT_ERRORBUFFER, error_);
        curl_easy_setopt(c_.get(), CURLOPT_NOSIGNAL, 1L);
    }
    ~FtpSession()
    {
        // Wiped with the session: the password is held no longer than the transfer.
        password_.fill('\0');
    }
    CURL* handle() const { return c_.get(); }
    QByteArray urlOf(const QString& file) const
    {
        return QString(base_ + QString::fromLatin1(QUrl::toPercentEncoding(file))).toUtf8();
    }
    // Runs the transfer; the client's own message on failure.
    CURLcode perform(const QString& file)
    {
        const QByteArray url = urlOf(file);
        curl_easy_setopt(c_.get(), CURLOPT_URL, url.constData());
        error_[0] = 0;
        return curl_easy_perform(c_.get());
    }
    QString message(CURLcode code) const
    {
        return error_[0] ? QString::fromUtf8(error_) : QString::fromUtf8(curl_easy_strerror(code));
    }

private:
    QString base_;
    QByteArray user_, password_;
    std::unique_ptr<CURL, CurlCloser> c_;
    char error_[CURL_ERROR_SIZE] = {};
};

size_t readFromFile(char* buffer, size_t size, size_t count, void* ud)
{
    const qint64 got = static_cast<QFile*>(ud)->read(buffer, qint64(size * count));
    return got < 0 ? CURL_READFUNC_ABORT : size_t(got);
}

// The client reports every few kilobytes, and each step shown waits for the next window event:
// steps reach the bar only when the percentage it shows changes, at most at its drawing pace,
// so the transfer runs at the link's speed. The first and the last step are always shown.
class UploadPace {
public:
    // The file's size is the total from the first step on; the client knows it only later.
    UploadPace(Tpatern* p, qint64 total) : p_(p), total_(total) {}
    void step(qint64 done)
    {
        const qint64 shown = total_ > 0 ? done * 100 / total_ : -1;
        const bool last = total_ > 0 && done >= total_;
        if (started_ && (shown == shown_ || (!last && drawn_.elapsed() < kEveryMs)))
            return;
        started_ = true;
        shown_ = shown;
        drawn_.start();
        p_->ftp_erProgress(nullptr, done, total_);
    }

private:
    static constexpr qint64 kEveryMs = 100;
    Tpatern* p_;
    qint64 total_;
    bool started_ = false;
    qint64 shown_ = -1;
    QElapsedTimer drawn_;
};

int uploadProgress(void* ud, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow)
{
    // Nothing may leave through the client's C code: a failure stops the transfer.
    try {
        static_cast<UploadPace*>(ud)->step(qint64(ulnow));
        return 0;
    } catch (...) {
        return 1;
    }
}
} // namespace

bool Tpatern::www_fileexist(const QString& host, const QString& u, const QString& p, const QString& addr,
                            const QString& af)
{
    FtpSession s(host, u, p, addr);
    curl_easy_setopt(s.handle(), CURLOPT_NOBODY, 1L);
    const CURLcode code = s.perform(af);
    if (code == CURLE_OK)
        return true;
    if (code == CURLE_REMOTE_FILE_NOT_FOUND)
        return false;
    raiser(s.message(code));
    return false;
}

void Tpatern::uploder(const QString& host, const QString& u, const QString& p, const QString& addr,
                      const QString& mabda_file)
{
    traybaloon(kUploading, patern_texts::kAttention);
    QFile in(mabda_file);
    if (!in.open(QIODevice::ReadOnly))
        throw RuntimeError(u"Cannot open file \"%1\". %2"_s.arg(mabda_file, in.errorString()));
    FtpSession s(host, u, p, addr);
    curl_easy_setopt(s.handle(), CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(s.handle(), CURLOPT_READFUNCTION, readFromFile);
    curl_easy_setopt(s.handle(), CURLOPT_READDATA, &in);
    curl_easy_setopt(s.handle(), CURLOPT_INFILESIZE_LARGE, curl_off_t(in.size()));
    curl_easy_setopt(s.handle(), CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(s.handle(), CURLOPT_XFERINFOFUNCTION, uploadProgress);
    UploadPace pace(this, in.size());
    curl_easy_setopt(s.handle(), CURLOPT_XFERINFODATA, &pace);
    const CURLcode code = s.perform(QFileInfo(mabda_file).fileName());
    if (code != CURLE_OK)
        raiser(s.message(code));
    traybaloon(kUploaded, patern_texts::kAttention);
}

void Tpatern::ftp_erProgress(QObject* Sender, qint64 ABytesDone, qint64 ATotalBytes)
{
    Q_UNUSED(Sender)
    prog_pos(ABytesDone, ATotalBytes, false, QString());
}
