#include "online/ufrmSendToMobile.h"

#include <QFileInfo>
#include <cstring>

#include "online/HttpClient.h"
#include "online/ZTMD5.h"
#include "platform/DebugLog.h"
#include "platform/MainThread.h"
#include "platform/ProgramFolder.h"
#include "platform/Settings.h"

namespace {
// The service answers an upload with a short id; anything longer is not a reply of ours.
constexpr int64_t kMaxUploadReplyBytes = 1024 * 1024;
} // namespace

TUpLoadThr::TUpLoadThr(const QString& VornID, const QString& Song, const QString& Singer,
                       const QString& SongTime, const QString& SongSize, const QString& SongTone,
                       const QString& FileName, const QString& UserIP, const QString& PhoneNumber,
                       int IsSpace)
    : ProgramFolder(platform::ProgramFolder()), VornID(VornID), Song(Song), Singer(Singer),
      SongTime(SongTime), SongSize(SongSize), SongTone(SongTone), FileName(FileName), UserIP(UserIP),
      PhoneNumber(PhoneNumber), IsSpace(IsSpace), http_(std::make_unique<THttpClient>()) {
    http_->MaxReplyBytes = kMaxUploadReplyBytes;
    http_->OnWorkBegin = [this](int64_t total) { WorkMax = total; };
    http_->OnWork = [this](int64_t count) {
        Progress = WorkMax >= 1 ? static_cast<double>(count) / static_cast<double>(WorkMax) : 0.0;
        const double share = Progress;
        Notify([this, share] {
            if (OnProgress) OnProgress(this, share);
        });
    };
}

TUpLoadThr::~TUpLoadThr() {
    Abort();
    if (!thread_.joinable()) return;
    if (platform::IsMainThread()) platform::WaitRunningHandOffs([this] { return finished_.load(); });
    thread_.join();
}

void TUpLoadThr::Start() {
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
    finished_ = true;
    platform::WakeMainThreadWaiters();
}

bool TUpLoadThr::Upload() {
    if (!MD5File(FileName, HashName, &terminated_)) {
        platform::DebugOutput(QStringLiteral("upload: cannot read %1").arg(FileName));
        return false;
    }
    const QFileInfo info(FileName);
    SongSize = QString::number(info.exists() ? static_cast<uint32_t>(info.size()) : 0u);
    const QList<THttpFormField> fields{
        {"VornID", VornID.toUtf8()},     {"IsSpace", QByteArray::number(IsSpace)},
        {"HashName", HashName},          {"Song", Song.toUtf8()},
        {"Singer", Singer.toUtf8()},     {"SongTime", SongTime.toUtf8()},
        {"SongSize", SongSize.toUtf8()}, {"SongTone", SongTone.toUtf8()},
        {"UserIP", UserIP.toUtf8()},
    };
    const THttpFilePart file{"img", FileName, FileName.toUtf8(), RingMediaType(FileName)};
    const QByteArray address = platform::ReadSetting(ProgramFolder, "UpLoad");
    if (!http_->PostForm(address, fields, file, Response)) {
        platform::DebugOutput(
            QStringLiteral("upload to %1 failed: %2").arg(QString::fromLatin1(address), http_->Error()));
        Response.clear();
        return false;
    }
    return true;
}

QByteArray RingMediaType(const QString& fileName) {
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("mp3")) return "audio/mpeg";
    if (suffix == QLatin1String("wav")) return "audio/wav";
    return "application/octet-stream";
}

QByteArray UrlEncode(const QByteArray& text) {
    static const char kHex[] = "0123456789ABCDEF";
    QByteArray out;
    for (const char ch : text) {
        const auto c = static_cast<uint8_t>(ch);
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
