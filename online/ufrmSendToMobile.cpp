/*
 * Shows an upload window that optionally waits for a TRingMaker to render the ring and then posts
 * the ring file through TUpLoadThr on a worker thread. The worker's notices run on the main thread
 * while the worker waits, and the window maps them onto a progress bar. With a maker, the render
 * fills the first half of the bar and the upload the second half. When the outcome arrives, an OK
 * button takes the place of Cancel. After a success, OK opens a result page built from the ToPhone
 * or ToPerson template. The free functions supply failure text, media types, service page
 * addresses and URL encoding.
 */
#include "online/ufrmSendToMobile.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QUrl>
#include <algorithm>
#include <cstring>

#include "audio/uRingMaker.h"
#include "controls/uQelButton.h"
#include "controls/uQelLabel.h"
#include "controls/uQelProgress.h"
#include "online/HttpClient.h"
#include "online/ZTMD5.h"
#include "platform/CodePage.h"
#include "platform/DebugLog.h"
#include "platform/Files.h"
#include "platform/MainThread.h"
#include "platform/Numeric.h"
#include "platform/ProgramFolder.h"
#include "platform/Settings.h"
#include "platform/WindowSystem.h"
#include "skin/uQelForm.h"
#include "skin/uQelSkins.h"

namespace {
// The service answers an upload with a short id; anything longer is not a reply of ours.
constexpr int64_t kMaxUploadReplyBytes = 1024 * 1024;
// Posted to the window itself when the skin changes, so it is drawn again once the change is done.
constexpr QEvent::Type kRepaintAfterSkin = static_cast<QEvent::Type>(1025);

} // namespace

TUpLoadThr::TUpLoadThr(const QString& VornID, const QString& Song, const QString& Singer,
                       const QString& SongTime, const QString& SongSize, const QString& SongTone,
                       const QString& FileName, const QString& UserIP, const QString& PhoneNumber,
                       int IsSpace)
    : ProgramFolder(platform::ProgramFolder()), VornID(VornID), Song(Song), Singer(Singer),
      SongTime(SongTime), SongSize(SongSize), SongTone(SongTone), FileName(FileName), UserIP(UserIP),
      PhoneNumber(PhoneNumber), IsSpace(IsSpace), http_(std::make_unique<THttpClient>()) {
    http_->MaxReplyBytes = kMaxUploadReplyBytes;
    // The total reported at the start of the transfer, kept for the ratio computed in OnWork.
    http_->OnWorkBegin = [this](int64_t total) { WorkMax = total; };
    http_->OnWork = [this](int64_t count) {
        // A total under 1 gives 0 rather than dividing by zero; 512 of 2048 bytes gives 0.25.
        Progress = WorkMax >= 1 ? static_cast<double>(count) / static_cast<double>(WorkMax) : 0.0;
        // The share is captured by value, so the main thread does not read Progress while the
        // worker goes on changing it.
        const double share = Progress;
        Notify([this, share] {
            if (OnProgress) OnProgress(this, share);
        });
    };
}

TUpLoadThr::~TUpLoadThr() {
    // Aborting first ends a transfer under way, so the join below does not wait for the whole
    // upload.
    Abort();
    if (!thread_.joinable()) return;
    // The worker may be blocked in Notify until the main thread runs its hand-off. Joining from
    // the main thread without running those hand-offs until finished_ is set would leave both
    // threads waiting.
    if (platform::IsMainThread()) platform::WaitRunningHandOffs([this] { return finished_.load(); });
    thread_.join();
}

void TUpLoadThr::Start() {
    // exchange lets only the first call make the thread; later calls return.
    if (started_.exchange(true)) return;
    thread_ = std::thread([this] { Execute(); });
}

void TUpLoadThr::Abort() {
    terminated_ = true;
    http_->Abort();
}

void TUpLoadThr::Notify(const std::function<void()>& fn) {
    platform::RunOnMainThreadAndWait(fn);
}

void TUpLoadThr::Execute() {
    // An abort before the thread runs skips the upload and sends no notice; only finished_ is set.
    if (!terminated_) {
        Failed = false;
        if (!Upload()) {
            Failed = true;
            Notify([this] {
                if (OnFail) OnFail(this);
            });
        } else {
            Notify([this] {
                if (OnDone) OnDone(this);
            });
        }
    }
    // Set after the last notice has run, then waiters are woken so the destructor's wait sees it.
    finished_ = true;
    platform::WakeMainThreadWaiters();
}

bool TUpLoadThr::Upload() {
    FailReason.clear();
    // MD5File gets the abort flag so hashing can stop early. An aborted upload leaves FailReason
    // empty, and the window then shows a plain failure.
    if (!MD5File(FileName, HashName, &terminated_)) {
        platform::DebugOutput(QStringLiteral("upload: cannot read %1").arg(FileName));
        if (!terminated_) FailReason = TfrmSendToMobile::tr("铃声文件%1无法读取。").arg(FileName);
        return false;
    }
    const QFileInfo info(FileName);
    // The size sent is read from the file itself and replaces the one passed in; a missing file
    // gives 0.
    SongSize = QString::number(info.exists() ? static_cast<uint32_t>(info.size()) : 0u);
    const QList<THttpFormField> fields{
        {"VornID", VornID.toUtf8()},     {"IsSpace", QByteArray::number(IsSpace)},
        {"HashName", HashName},          {"Song", Song.toUtf8()},
        {"Singer", Singer.toUtf8()},     {"SongTime", SongTime.toUtf8()},
        {"SongSize", SongSize.toUtf8()}, {"SongTone", SongTone.toUtf8()},
        {"UserIP", UserIP.toUtf8()},
    };
    const THttpFilePart file{"img", FileName, FileName.toUtf8(), RingMediaType(FileName)};
    // An empty setting still reaches PostForm, and the failure is then explained as a missing
    // UpLoad setting rather than by the reply.
    const QByteArray address = platform::ReadSetting(ProgramFolder, "UpLoad");
    if (!http_->PostForm(address, fields, file, Response)) {
        platform::DebugOutput(
            QStringLiteral("upload to %1 failed: %2").arg(QString::fromLatin1(address), http_->Error()));
        if (!terminated_)
            FailReason = address.isEmpty()
                             ? TfrmSendToMobile::tr("没有设置铃声服务的地址（optionv5.ini 的 UpLoad）。")
                             : UploadFailReason(http_->Status(), Response, http_->Error());
        // Cleared so that HasUploaded, which needs a reply, cannot match after a failed post.
        Response.clear();
        return false;
    }
    return true;
}

QString UploadFailReason(long status, const QByteArray& reply, const QString& transferError) {
    // Status 0 means no HTTP answer came, so the transfer error is shown instead of the reply.
    if (status == 0) return TfrmSendToMobile::tr("无法连接铃声服务：%1").arg(transferError);
    QString why;
    switch (status) {
    case 413:
        why = TfrmSendToMobile::tr("铃声太大，铃声服务不收");
        break;
    case 415:
        why = TfrmSendToMobile::tr("铃声服务不收这种格式的铃声");
        break;
    default:
        // A 2xx status here means the post reported failure although the service answered, so the
        // reply is treated as unreadable; any other status counts as a refusal.
        why = status >= 200 && status <= 299 ? TfrmSendToMobile::tr("铃声服务的回答无法读取")
                                             : TfrmSendToMobile::tr("铃声服务拒绝了上传");
        break;
    }
    // The service says why in one short line of text; anything longer or stranger is not shown.
    QString said = QString::fromUtf8(reply).trimmed();
    said = said.section(QLatin1Char('\n'), 0, 0).trimmed();
    // Only the first line is shown, and only when it has 1 to 160 characters, all printable, and
    // does not begin with '<' as an HTML page would. A 403 answered with "quota exceeded" gives
    // the refusal text, then 403, then that line.
    const bool plain = !said.isEmpty() && said.size() <= 160 &&
                       std::all_of(said.begin(), said.end(), [](QChar c) { return c.isPrint(); }) &&
                       !said.startsWith(QLatin1Char('<'));
    return plain ? TfrmSendToMobile::tr("%1（%2）：%3").arg(why).arg(status).arg(said)
                 : TfrmSendToMobile::tr("%1（%2）。").arg(why).arg(status);
}

QString ServicePageAddress(const QString& programFolder, const QString& path) {
    const QUrl service(QString::fromLatin1(platform::ReadSetting(programFolder, "UpLoad")));
    // A setting that is not a valid URL or has no host yields an empty address.
    if (!service.isValid() || service.host().isEmpty()) return QString();
    // A path beginning with '/' replaces the setting's path and keeps its scheme and host.
    return service.resolved(QUrl(path)).toString();
}

QByteArray RingMediaType(const QString& fileName) {
    // Lower-cased, so "SONG.MP3" matches as well.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("mp3")) return "audio/mpeg";
    if (suffix == QLatin1String("wav")) return "audio/wav";
    if (suffix == QLatin1String("m4r")) return "audio/mp4";
    if (suffix == QLatin1String("ogg")) return "audio/ogg";
    return "application/octet-stream";
}

// Letters, digits and the listed punctuation pass through, a space becomes '+', and every other
// byte becomes '%' with two upper-case hex digits: "a b&" gives "a+b%26".
QByteArray UrlEncode(const QByteArray& text) {
    static const char kHex[] = "0123456789ABCDEF";
    QByteArray out;
    for (const char ch : text) {
        const auto c = static_cast<uint8_t>(ch);
        // Bytes after the first zero byte are dropped.
        if (c == 0) break;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            std::strchr("!$'()*-.@_", c)) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------

TfrmSendToMobile::TfrmSendToMobile(QWidget* owner, const QString& programFolder)
    : QDialog(owner), programFolder_(programFolder) {
    PrepareSkinnedWindow(this, "frmSendToMobile", tr("铃声上传进度"), QSize(406, 102));

    lblProgress = MakeControl<TQelLabel>(this, "lblProgress", QRect(8, 28, 40, 14));
    lblProgress->SetAutoSize(true);
    lblProgress->SetCaption(tr("进度："));
    pbSendToMobile = MakeControl<TQelProgress>(this, "pbSendToMobile", QRect(57, 24, 320, 17));
    pbSendToMobile->SetSkinEnabled(true);
    pbSendToMobile->SetMin(0);
    pbSendToMobile->SetMax(100);
    pbSendToMobile->SetPosition(0);
    pbSendToMobile->SetFormat(QStringLiteral("%2.0f%%"));
    lblInfo = MakeControl<TQelLabel>(this, "lblInfo", QRect(39, 64, 200, 14));
    QFont bold = lblInfo->font();
    bold.setBold(true);
    lblInfo->setFont(bold);
    lblInfo->SetAutoSize(true);
    lblInfo->SetCaption(tr("正在上传铃声......"));
    lblReason = MakeControl<TQelLabel>(this, "lblReason", QRect(8, 20, 390, 36));
    lblReason->SetNoWrap(false);
    lblReason->hide();
    btnCancel = MakeControl<TQelButton>(this, "btnCancel", QRect(321, 62, 56, 18));
    btnCancel->setCursor(Qt::PointingHandCursor);
    btnCancel->SetCaption(tr("取消"));
    btnCancel->OnClick = [this](QObject*) { btnCancelClick(); };
    btnCancel->OnPaint = [this](QObject* sender, QPainter& g, TDirectState) { btnPaint(sender, g); };
    // OK shares Cancel's place; Cancel shows while work runs and OK once ShowOutcome has run.
    btnOK = MakeControl<TQelButton>(this, "btnOK", QRect(321, 62, 56, 18));
    btnOK->setCursor(Qt::PointingHandCursor);
    btnOK->SetCaption(tr("确  定"));
    btnOK->OnClick = [this](QObject*) { btnOKClick(); };
    btnOK->OnPaint = [this](QObject* sender, QPainter& g, TDirectState) { btnPaint(sender, g); };
    btnOK->hide();

    // FormCreate
    sknfrmExportProgress = new TQelForm(this);
    sknfrmExportProgress->SetCommonName(QStringLiteral("TQelForm"));
    sknfrmExportProgress->SetCanSize(false);
    // Posted rather than drawn here, so the repaint happens in event() after the skin change has
    // finished.
    sknfrmExportProgress->OnSkinChanged = [this](QObject*, const TSkinItem*, bool) {
        QCoreApplication::postEvent(this, new QEvent(kRepaintAfterSkin));
    };
    sknfrmExportProgress->SetAttached(this);
    SkinManager()->Register(this, true);
    // The command a keyboard user may want while the ring goes up.
    btnCancel->setFocus(Qt::ActiveWindowFocusReason);
}

TfrmSendToMobile::~TfrmSendToMobile() {
    // Stops the render and upload while the window's handlers are still valid.
    StopWork();
    SkinManager()->Unregister(this);
}

void TfrmSendToMobile::MakeUploader(const QString& VornID, const QString& Song, const QString& Singer,
                                    const QString& SongTime, const QString& SongSize, const QString& SongTone,
                                    const QString& FileName, const QString& UserIP,
                                    const QString& PhoneNumber, int SendMode) {
    // Replacing Uploader destroys any earlier uploader, whose destructor aborts it and waits for
    // its thread.
    Uploader = std::make_unique<TUpLoadThr>(VornID, Song, Singer, SongTime, SongSize, SongTone, FileName,
                                            UserIP, PhoneNumber, SendMode);
    // The window's folder replaces the one the uploader's constructor read.
    Uploader->ProgramFolder = programFolder_;
    Uploader->OnProgress = [this](TUpLoadThr*, double share) { UploadProgress(share); };
    Uploader->OnDone = [this](TUpLoadThr* sender) { UploadDone(sender); };
    Uploader->OnFail = [this](TUpLoadThr* sender) { UploadFailed(sender); };
}

bool TfrmSendToMobile::UploadRingFile(const QString& VornID, const QString& Song, const QString& Singer,
                                      const QString& SongTime, const QString& SongSize,
                                      const QString& SongTone, const QString& FileName, const QString& UserIP,
                                      const QString& PhoneNumber, int SendMode) {
    MakeUploader(VornID, Song, Singer, SongTime, SongSize, SongTone, FileName, UserIP, PhoneNumber, SendMode);
    // The file already exists, so the upload starts at once; exec then runs the loop that delivers
    // its notices.
    Uploader->Start();
    return ShowModal() == QDialog::Accepted;
}

bool TfrmSendToMobile::RenderAndUpload(const QString& VornID, const QString& Song, const QString& Singer,
                                       const QString& SongTime, const QString& SongSize,
                                       const QString& SongTone, const QString& FileName,
                                       const QString& UserIP, const QString& PhoneNumber, TRingMaker* Maker,
                                       int SendMode) {
    // With a maker, nothing starts the upload until RenderDone.
    this->Maker = Maker;
    if (Maker) {
        Maker->OnProgress = [this](TRingMaker*, uint16_t percent) { RenderProgress(percent); };
        Maker->OnDone = [this](TRingMaker*) { RenderDone(); };
        Maker->OnFail = [this](TRingMaker*) { RenderFailed(); };
    }
    MakeUploader(VornID, Song, Singer, SongTime, SongSize, SongTone, FileName, UserIP, PhoneNumber, SendMode);
    const bool ok = ShowModal() == QDialog::Accepted;
    // The window outlives its run (kept for the result page) and may outlive the maker as well.
    UnbindMaker();
    this->Maker = nullptr;
    return ok;
}

int TfrmSendToMobile::ShowModal() {
    platform::CentreOnOwner(this, parentWidget());
    return exec();
}

void TfrmSendToMobile::RenderProgress(int percent) {
    const int max = pbSendToMobile->Max();
    // The render fills the first half of the bar: 60 percent of a maximum of 100 gives 30, and 25
    // percent gives 12.5, which rounds to 12.
    pbSendToMobile->SetPosition(static_cast<int>(platform::RoundHalfEven(percent / 100.0 * 0.5 * max)));
}

void TfrmSendToMobile::RenderDone() {
    // Uploader is null after RenderFailed or StopWork has released it.
    if (Uploader) Uploader->Start();
}

void TfrmSendToMobile::RenderFailed() {
    if (Uploader) {
        // The uploader was never started, since only RenderDone starts it, so releasing it ends no
        // thread and brings no notice.
        Uploader->Abort();
        Uploader.reset();
    }
    ShowOutcome(false);
}

void TfrmSendToMobile::UploadProgress(double share) {
    const int max = pbSendToMobile->Max();
    // With a maker the upload fills the second half: a share of 0.4 gives 70 of 100, and 40
    // without a maker.
    const double position = Maker ? (0.5 * share + 0.5) * max : share * max;
    pbSendToMobile->SetPosition(static_cast<int>(platform::RoundHalfEven(position)));
}

void TfrmSendToMobile::UploadDone(TUpLoadThr* sender) {
    // The sender, not Uploader: the notice may arrive while Uploader is being released.
    Response = sender->Response;
    PhoneNumber = sender->PhoneNumber;
    // IsSpace later decides which template ResultPageAddress fills.
    SendMode = sender->IsSpace;
    // Remembers what was sent, so HasUploaded can tell whether the same ring is offered again.
    Uploaded = {sender->FileName, sender->HashName, sender->Song,
                sender->Singer,   sender->SongTime, sender->SongTone};
    ShowOutcome(true);
}

bool TfrmSendToMobile::HasUploaded(const QString& fileName, const QString& song, const QString& singer,
                                   const QString& songTime, const QString& songTone) const {
    // Without a reply or a hash, nothing counts as already sent.
    if (Response.isEmpty() || Uploaded.HashName.isEmpty()) return false;
    if (!platform::IsSameFile(fileName, Uploaded.FileName)) return false;
    if (song != Uploaded.Song || singer != Uploaded.Singer || songTime != Uploaded.SongTime ||
        songTone != Uploaded.SongTone)
        return false;
    // Rendered again under the same name, the file holds another ring. (Hashed here without the
    // event loop turns MD5File takes on this thread: a send is under way.)
    QFile file(fileName);
    QCryptographicHash md5(QCryptographicHash::Md5);
    // An unreadable file, or content whose hash differs from the one sent, counts as not sent.
    return file.open(QIODevice::ReadOnly) && md5.addData(&file) && md5.result().toHex() == Uploaded.HashName;
}

void TfrmSendToMobile::UploadFailed(TUpLoadThr* sender) {
    ShowOutcome(false, sender ? sender->FailReason : QString());
}

void TfrmSendToMobile::ShowOutcome(bool ok, const QString& reason) {
    btnOK->show();
    // The focus goes on to OK before Cancel hides, so Enter or Space closes the window.
    PassFocus(btnOK);
    btnCancel->hide();
    lblInfo->SetCaption(ok ? tr("铃声上传成功！") : tr("铃声上传失败！"));
    // A reason replaces the label and progress bar with the wrapped text; without one, the bar
    // stays where it stopped.
    if (!reason.isEmpty()) {
        lblProgress->hide();
        pbSendToMobile->hide();
        lblReason->SetCaption(reason);
        lblReason->setToolTip(reason);
        lblReason->show();
    }
    // Read by btnOKClick, so OK after a failure only closes the window.
    Failed = !ok;
    update();
}

QString TfrmSendToMobile::ResultPageAddress() const {
    const auto errorPage = [this] {
        return ServicePageAddress(programFolder_, QStringLiteral("/apperror.html"));
    };
    QByteArray pattern;
    QList<QByteArray> values;
    // The reply and the number are the service's and the user's text: encoded, they can only ever
    // fill the value they stand for in the address.
    if (SendMode == 0) {
        pattern = platform::ReadSetting(programFolder_, "ToPhone");
        values = {UrlEncode(Response), UrlEncode(platform::ToGbk(PhoneNumber)), "2009"};
    } else if (SendMode == 1) {
        pattern = platform::ReadSetting(programFolder_, "ToPerson");
        values = {UrlEncode(Response), "2009"};
    } else {
        return errorPage();
    }
    QByteArray address;
    QString error;
    // A template that cannot be filled is logged and gives the error page.
    if (!platform::FillTemplate(pattern, values, address, error)) {
        platform::DebugOutput(error);
        return errorPage();
    }
    return platform::FromGbk(address);
}

void TfrmSendToMobile::btnOKClick() {
    // Accepted does not stop work in done(), so the results kept for the result page stay in
    // place.
    done(QDialog::Accepted);
    if (Failed) return;
    const QString address = ResultPageAddress();
    if (ShowWebPage)
        ShowWebPage(address);
    else
        platform::DebugOutput(QStringLiteral("no web window for %1").arg(address));
}

void TfrmSendToMobile::btnCancelClick() {
    // Stops first; the done() below then finds no running uploader and no bound maker.
    StopWork();
    done(QDialog::Rejected);
}

void TfrmSendToMobile::btnPaint(QObject* sender, QPainter& g) {
    auto* button = qobject_cast<TQelButton*>(sender);
    if (!button) return;
    button->PaintFace(g);
    QFont f = button->font();
    f.setBold(false);
    f.setItalic(false);
    g.setFont(f);
    g.setPen(QColor::fromRgba(button->FontColor()));
    const QRect r(0, 0, button->width(), button->height());
    // A caption wider than the button is cut with an ellipsis at the right.
    g.drawText(r, Qt::AlignCenter, QFontMetrics(f).elidedText(button->Caption(), Qt::ElideRight, r.width()));
}

void TfrmSendToMobile::StopWork() {
    if (Maker && Maker->Busy()) Maker->Cancel(); // the maker removes its partial file
    UnbindMaker();
    // A finished uploader is kept, so its results remain readable; only a running one is aborted
    // and waited for.
    if (Uploader && !Uploader->Finished()) {
        Uploader->Abort();
        Uploader.reset(); // waits, handling the failure notice the abort brings
    }
}

void TfrmSendToMobile::UnbindMaker() {
    if (!Maker) return;
    Maker->OnProgress = nullptr;
    Maker->OnDone = nullptr;
    Maker->OnFail = nullptr;
}

void TfrmSendToMobile::done(int result) {
    // Closing while the render or the upload still runs stops them; after the outcome nothing runs.
    if (result != QDialog::Accepted && btnOK->isHidden()) StopWork();
    QDialog::done(result);
}

bool TfrmSendToMobile::event(QEvent* e) {
    if (e->type() == kRepaintAfterSkin) {
        update();
        return true;
    }
    return QDialog::event(e);
}

void TfrmSendToMobile::closeEvent(QCloseEvent* e) {
    e->accept();
    // Closing after the outcome rejects without opening the result page; before it, closing acts
    // like Cancel.
    if (!btnOK->isHidden())
        done(QDialog::Rejected);
    else
        btnCancelClick();
}
