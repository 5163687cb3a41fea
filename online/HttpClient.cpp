/*
 * Sends HTTP requests through libcurl and collects each reply into a buffer the caller passes in.
 * Get and PostForm each build a fresh easy handle, and Perform sets the shared options and drives
 * that handle through a private multi handle until it finishes. WriteBody and Progress are libcurl
 * callbacks that get the object as their user pointer: WriteBody caps the reply at MaxReplyBytes,
 * and Progress reports upload counts and then download counts through OnWorkBegin and OnWork.
 * Abort may come from another thread: it sets a flag and wakes the wait under multiMutex_, and
 * nothing in these methods clears that flag, so every later request also fails.
 */
#include "online/HttpClient.h"

#include <QFile>
#include <curl/curl.h>
#include <memory>

namespace {

void InitCurlOnce() {
    // A function-local static runs curl_global_init once per process, even when several clients
    // are built at the same time; its result is not checked.
    static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)init;
}

// These deleters let unique_ptr free the easy handle and the form on every return path of PostForm
// and Get.
struct EasyDeleter {
    void operator()(CURL* e) const { curl_easy_cleanup(e); }
};
struct MimeDeleter {
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};

} // namespace

THttpClient::THttpClient() {
    InitCurlOnce();
}

THttpClient::~THttpClient() = default;

void THttpClient::Abort() {
    // The flag is set before the lock is taken, so a transfer that is between waits sees it at its
    // next loop check; the wakeup only reaches a multi handle that Perform has already published.
    aborted_ = true;
    std::lock_guard lock(multiMutex_);
    if (multi_) curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

size_t THttpClient::WriteBody(char* data, size_t size, size_t count, void* self) {
    auto* c = static_cast<THttpClient*>(self);
    const size_t n = size * count;
    if (c->aborted_) return 0;
    // Compares the bytes already held plus this chunk against the cap. For example, with a cap of
    // 1000 and 900 bytes held, a 200-byte chunk is refused, the body stays at 900 and it is marked
    // too long.
    if (c->body_->size() + static_cast<int64_t>(n) > c->MaxReplyBytes) {
        c->tooLong_ = true;
        return 0; // ends the transfer with a write error
    }
    c->body_->append(data, static_cast<qsizetype>(n));
    return n;
}

int THttpClient::Progress(void* self, int64_t dlTotal, int64_t dlNow, int64_t ulTotal, int64_t ulNow) {
    auto* c = static_cast<THttpClient*>(self);
    if (c->aborted_) return 1;
    // The form goes out first, then the reply comes in; each direction is one transfer of its own.
    if (c->phase_ < 1 && ulTotal > 0) {
        c->phase_ = 1;
        c->lastCount_ = -1;
        if (c->OnWorkBegin) c->OnWorkBegin(ulTotal);
    }
    if (c->phase_ < 2 && (dlNow > 0 || dlTotal > 0)) {
        if (c->phase_ == 1 && ulNow != c->lastCount_ && c->OnWork) c->OnWork(ulNow); // the form's last bytes
        c->phase_ = 2;
        c->lastCount_ = -1;
        if (c->OnWorkBegin) c->OnWorkBegin(dlTotal);
    }
    // Nothing is reported in phase 0, so a GET with no upload reports nothing until its download
    // starts.
    const int64_t count = c->phase_ == 1 ? ulNow : c->phase_ == 2 ? dlNow : -1;
    if (count >= 0 && count != c->lastCount_) {
        c->lastCount_ = count;
        if (c->OnWork) c->OnWork(count);
    }
    // A nonzero return makes libcurl end the transfer as aborted.
    return c->aborted_ ? 1 : 0;
}

bool THttpClient::Perform(void* handle, QByteArray& body, long& status) {
    CURL* easy = static_cast<CURL*>(handle);
    error_.clear();
    status = 0;
    status_ = 0;
    body.clear();
    // WriteBody appends into the caller's buffer through this pointer for the length of the
    // transfer.
    body_ = &body;
    tooLong_ = false;
    phase_ = 0;
    lastCount_ = -1;
    if (aborted_) {
        error_ = QStringLiteral("aborted");
        return false;
    }
    // Redirects are followed at most ten times, and both the first address and every redirect
    // target are limited to http and https.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, ""); // the cookie engine, in memory
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "VornTone/1.0");
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, ConnectSeconds);
    // A transfer that stays slower than one byte per second for StallSeconds is dropped.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, StallSeconds);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &THttpClient::WriteBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &THttpClient::Progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    // libcurl fills this buffer with a readable message, which is used in place of the generic
    // text for the result code.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);

    CURLM* multi = curl_multi_init();
    if (!multi) {
        error_ = QStringLiteral("no transfer handle");
        return false;
    }
    curl_multi_add_handle(multi, easy);
    {
        std::lock_guard lock(multiMutex_);
        // The handle is published under the lock so Abort can reach it, and it is withdrawn under
        // the same lock before it is cleaned up below, so Abort never wakes a freed handle.
        multi_ = multi;
    }
    // The multi interface lets Abort wake the wait at once instead of at curl's next progress call.
    CURLcode result = CURLE_OK;
    int running = 1;
    while (running) {
        // The flag is checked on every turn, so an Abort wakeup ends the loop after at most one
        // poll instead of waiting out the 1000 ms timeout.
        if (aborted_) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (running) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    if (result == CURLE_OK) {
        int left = 0;
        // With a single easy handle there is at most one DONE message, and it carries the
        // transfer's result.
        while (CURLMsg* msg = curl_multi_info_read(multi, &left))
            if (msg->msg == CURLMSG_DONE) result = msg->data.result;
    }
    {
        std::lock_guard lock(multiMutex_);
        multi_ = nullptr;
    }
    curl_multi_remove_handle(multi, easy);
    curl_multi_cleanup(multi);
    body_ = nullptr;
    // The status is read even after a failure, so the caller sees whatever code arrived, or 0 if
    // none did.
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    status_ = status;

    // An abort is checked first, then an overlong reply, then libcurl's own error, because both of
    // the first two also show up as transfer errors.
    if (aborted_) {
        error_ = QStringLiteral("aborted");
        return false;
    }
    if (tooLong_) {
        error_ = QStringLiteral("reply longer than %1 bytes").arg(MaxReplyBytes);
        return false;
    }
    if (result != CURLE_OK) {
        error_ = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(result));
        return false;
    }
    return true;
}

bool THttpClient::PostForm(const QByteArray& url, const QList<THttpFormField>& fields,
                           const THttpFilePart& file, QByteArray& response) {
    response.clear();
    status_ = 0;
    if (url.isEmpty()) {
        error_ = QStringLiteral("no address");
        return false;
    }
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    // If curl_easy_init fails, this returns false without setting error_.
    if (!easy) return false;
    std::unique_ptr<curl_mime, MimeDeleter> form(curl_mime_init(easy.get()));
    for (const THttpFormField& f : fields) {
        curl_mimepart* part = curl_mime_addpart(form.get());
        curl_mime_name(part, f.Name.constData());
        curl_mime_data(part, f.Value.constData(), static_cast<size_t>(f.Value.size()));
    }
    curl_mimepart* part = curl_mime_addpart(form.get());
    curl_mime_name(part, file.Name.constData());
    // If the file cannot be attached, the method returns before any request goes out.
    if (curl_mime_filedata(part, QFile::encodeName(file.Path).constData()) != CURLE_OK) {
        error_ = QStringLiteral("cannot read %1").arg(file.Path);
        return false;
    }
    curl_mime_filename(part, file.FileName.constData());
    curl_mime_type(part, file.MediaType.constData());
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.constData());
    curl_easy_setopt(easy.get(), CURLOPT_MIMEPOST, form.get());
    long status = 0;
    if (!Perform(easy.get(), response, status)) return false;
    // Only a final 2xx status counts as success here, while Get accepts any status below 400.
    if (status < 200 || status > 299) {
        error_ = QStringLiteral("HTTP status %1").arg(status);
        return false;
    }
    return true;
}

bool THttpClient::Get(const QByteArray& url, QByteArray& body, long& status) {
    body.clear();
    status = 0;
    status_ = 0;
    if (url.isEmpty()) {
        error_ = QStringLiteral("no address");
        return false;
    }
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) return false;
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.constData());
    curl_easy_setopt(easy.get(), CURLOPT_HTTPGET, 1L);
    if (!Perform(easy.get(), body, status)) return false;
    if (status >= 400) {
        error_ = QStringLiteral("HTTP status %1").arg(status);
        return false;
    }
    return true;
}
