#pragma once
// The HTTP client of the ring service's worker threads (libcurl): blocking calls on the worker,
// redirects and cookies on, transfer progress as work-begin and work events, and an abort that
// another thread can raise at any moment and that ends the transfer at once.
#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

struct THttpFormField {
    QByteArray Name;
    QByteArray Value; // sent as it is (UTF-8 for the ring service)
};

struct THttpFilePart {
    QByteArray Name;
    QString Path;         // the file sent
    QByteArray FileName;  // the filename parameter, as it is
    QByteArray MediaType; // the part's Content-Type
};

class THttpClient {
public:
    THttpClient();
    ~THttpClient();
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;

    // Multipart form post. True for a final status of 2xx, with the whole reply body.
    bool PostForm(const QByteArray& url, const QList<THttpFormField>& fields, const THttpFilePart& file,
                  QByteArray& response);
    // GET. True when the transfer ended without an error and with a status below 400.
    bool Get(const QByteArray& url, QByteArray& body, long& status);

    // Any thread: the transfer under way (or the next one) fails at once.
    void Abort();
    bool Aborted() const { return aborted_; }
    // Why the last call failed, for the debug output.
    QString Error() const { return error_; }
    // The final HTTP status of the last call; 0 when no reply came (or none yet).
    long Status() const { return status_; }

    // Start of a transfer direction (the expected total, 0 when not announced), then its count so far.
    std::function<void(int64_t total)> OnWorkBegin;
    std::function<void(int64_t count)> OnWork;

    // A reply longer than this fails instead of filling memory (a server that never stops sending).
    int64_t MaxReplyBytes = 8 * 1024 * 1024;
    // A transfer slower than 1 byte a second for this long fails, so a stalled server ends the worker.
    long StallSeconds = 60;
    long ConnectSeconds = 20;

private:
    bool Perform(void* easy, QByteArray& body, long& status);
    static size_t WriteBody(char* data, size_t size, size_t count, void* self);
    static int Progress(void* self, int64_t dlTotal, int64_t dlNow, int64_t ulTotal, int64_t ulNow);

    std::atomic<bool> aborted_{false};
    std::mutex multiMutex_; // guards multi_ against Abort from another thread
    void* multi_ = nullptr;
    QByteArray* body_ = nullptr;
    bool tooLong_ = false;
    int phase_ = 0; // 0 nothing yet, 1 sending, 2 receiving
    int64_t lastCount_ = -1;
    QString error_;
    long status_ = 0;
};
