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

class QPainter;
class THttpClient;
class TQelButton;
class TQelForm;
class TQelLabel;
class TQelProgress;
class TRingMaker;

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
    // Why the upload failed, in the user's words; empty after success or an abort.
    QString FailReason;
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

// The modal window of one upload: it may first follow the ring maker's render (the first half of
// the bar), then runs the upload (the rest), and ends in Done or Failed. OK opens the service's
// result page for the uploaded ring.
class TfrmSendToMobile : public QDialog {
    Q_OBJECT
public:
    // programFolder (with a trailing '/') holds optionv5.ini: "UpLoad", "ToPhone", "ToPerson".
    explicit TfrmSendToMobile(QWidget* owner, const QString& programFolder);
    // Waits for an upload still running (its notices are still handled) and lets go of the maker.
    ~TfrmSendToMobile() override;

    // For a ring file that exists: uploads it. True when the window closed with OK.
    bool UploadRingFile(const QString& VornID, const QString& Song, const QString& Singer,
                        const QString& SongTime, const QString& SongSize, const QString& SongTone,
                        const QString& FileName, const QString& UserIP, const QString& PhoneNumber,
                        int SendMode);
    // For a ring that Maker has just started rendering into FileName: uploads it once rendered.
    bool RenderAndUpload(const QString& VornID, const QString& Song, const QString& Singer,
                         const QString& SongTime, const QString& SongSize, const QString& SongTone,
                         const QString& FileName, const QString& UserIP, const QString& PhoneNumber,
                         TRingMaker* Maker, int SendMode);

    void btnOKClick();
    void btnCancelClick();
    void btnPaint(QObject* sender, QPainter& g);

    void RenderProgress(int percent);
    void RenderDone();
    void RenderFailed();
    void UploadProgress(double share);
    void UploadDone(TUpLoadThr* sender);
    void UploadFailed(TUpLoadThr* sender = nullptr);

    // The result page address for the current state: "ToPhone" or "ToPerson" filled in, or the
    // service's error page.
    QString ResultPageAddress() const;

    bool Failed = false;
    QString PhoneNumber;
    int SendMode = 0;
    QByteArray Response;
    // What the upload carried, once it succeeded: the file (by name and digest) and its description.
    struct TUploaded {
        QString FileName;
        QByteArray HashName;
        QString Song, Singer, SongTime, SongTone;
    } Uploaded;
    // True when this window's upload carried this very ring: the same file with the same bytes,
    // described the same way. Only then may a send reuse the upload.
    bool HasUploaded(const QString& fileName, const QString& song, const QString& singer,
                     const QString& songTime, const QString& songTone) const;
    std::unique_ptr<TUpLoadThr> Uploader;
    TRingMaker* Maker = nullptr;

    // Shows a service page in the modal web window; tests put a recorder here.
    std::function<void(const QString& address)> ShowWebPage;

    TQelLabel* lblProgress = nullptr;
    TQelProgress* pbSendToMobile = nullptr;
    TQelLabel* lblInfo = nullptr;
    // Why an upload failed; shown in the bar's place once the bar has nothing more to say.
    TQelLabel* lblReason = nullptr;
    TQelButton* btnCancel = nullptr;
    TQelButton* btnOK = nullptr;
    TQelForm* sknfrmExportProgress = nullptr;

    void done(int result) override;

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void MakeUploader(const QString& VornID, const QString& Song, const QString& Singer,
                      const QString& SongTime, const QString& SongSize, const QString& SongTone,
                      const QString& FileName, const QString& UserIP, const QString& PhoneNumber,
                      int SendMode);
    int ShowModal();
    void StopWork();
    void UnbindMaker();
    void ShowOutcome(bool ok, const QString& reason = QString());

    QString programFolder_;
};

// Form-style percent-encoding of bytes up to the first zero byte: letters, digits and ! $ ' ( ) * - .
// @ _ stay, a space becomes '+', every other byte becomes %XX (upper-case hex).
QByteArray UrlEncode(const QByteArray& text);

// An address on the ring service's host (the host of the "UpLoad" setting in programFolder) with
// this path; empty when that setting names no host.
QString ServicePageAddress(const QString& programFolder, const QString& path);

// The media type the upload declares for a ring file, from its extension.
QByteArray RingMediaType(const QString& fileName);

// Why an upload failed, for the user: from the HTTP status (0: no reply came), the service's own
// short text reply and the transfer's error.
QString UploadFailReason(long status, const QByteArray& reply, const QString& transferError);
