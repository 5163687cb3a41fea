#pragma once
// One ring upload to the ring service (a worker thread) and the modal window that follows it.
#include <QByteArray>
#include <QDialog>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

class THttpClient;

// Sends one ring file with its description as a multipart form post. Created suspended; Start runs
// the upload once. Notices run on the main thread while the worker waits for them.
class TUpLoadThr {
public:
    TUpLoadThr(const QString& VornID, const QString& Song, const QString& Singer, const QString& SongTime,
               const QString& SongSize, const QString& SongTone, const QString& FileName,
               const QString& UserIP, const QString& PhoneNumber, int IsSpace);
    // Waits for the worker, running the notices it still hands over; a transfer under way is aborted.
    ~TUpLoadThr();
    TUpLoadThr(const TUpLoadThr&) = delete;
    TUpLoadThr& operator=(const TUpLoadThr&) = delete;

    void Start();
    // The transfer under way fails at once (OnFail follows); before Start, the upload never happens.
    void Abort();
    bool Started() const { return started_; }
    bool Finished() const { return finished_; }

    // Where optionv5.ini is read ("UpLoad"); the program folder unless a test points elsewhere.
    QString ProgramFolder;

    QString VornID;
    QString Song;
    QString Singer;
    QString SongTime;
    QString SongSize; // KB as the caller computed it; the file's byte count once the upload ran
    QString SongTone;
    QString FileName;
    QString UserIP;
    QString PhoneNumber; // kept for the owner, never sent
    int IsSpace = 0;
    QByteArray HashName;
    QByteArray Response; // the reply body, unread
    bool Failed = false;
    double Progress = 0;
    int64_t WorkMax = 0;

    std::function<void(TUpLoadThr* sender, double share)> OnProgress;
    std::function<void(TUpLoadThr* sender)> OnDone;
    std::function<void(TUpLoadThr* sender)> OnFail;

private:
    void Execute();
    bool Upload();
    void Notify(const std::function<void()>& fn);

    std::unique_ptr<THttpClient> http_;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> started_{false};
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

// Form-style percent-encoding of bytes up to the first zero byte: letters, digits and ! $ ' ( ) * - .
// @ _ stay, a space becomes '+', every other byte becomes %XX (upper-case hex).
QByteArray UrlEncode(const QByteArray& text);

// The media type the upload declares for a ring file, from its extension.
QByteArray RingMediaType(const QString& fileName);
