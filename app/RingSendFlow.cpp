/*
 * Sends the marked ring to a phone or to the personal space. SendToPhone checks that a song is
 * loaded, measures the ring (from the last ring file, or the window's estimate), refuses anything
 * over the upload limit, and in mode 0 asks for the phone number first. A ring file on disk is
 * uploaded through a new upload window; when the kept window already uploaded that same ring, only
 * its result step runs again. Without a ring file, a temporary file is rendered and handed to the
 * window to render and upload. The free functions find the local address, start the host's ring
 * search, open the help page and build the other-rings address.
 */
#include "app/RingSendFlow.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QWidget>

#include "app/uParseFileName.h"
#include "controls/uQelEdit.h"
#include "online/ServiceLanguage.h"
#include "online/uPhoneCheck.h"
#include "online/ufrmSendToMobile.h"
#include "platform/CodePage.h"
#include "platform/DebugLog.h"
#include "platform/Dialogs.h"
#include "platform/Launch.h"
#include "platform/Settings.h"

namespace {
// Upload limit in KB, checked against the real file size or the estimate before any dialog opens.
constexpr int32_t kMaxUploadKB = 1024;
const QString kVornID = QStringLiteral("0");

void Notice(QWidget* owner, const QString& text) {
    platform::MessageBoxes().Show(owner, text, TRingSendFlow::tr("提示"), platform::MsgIcon::Information,
                                  platform::MsgButtons::Ok);
}
} // namespace

TRingSendFlow::TRingSendFlow(QWidget* owner, const TRingMainPaths& paths, TRingSaveFlow& save)
    : owner_(owner), paths_(paths), save_(save) {}

TRingSendFlow::~TRingSendFlow() = default;

void TRingSendFlow::ReleaseUploadWindow() {
    upload_.reset();
}

TfrmSendToMobile* TRingSendFlow::NewUploadWindow() {
    upload_.reset(); // waits for an upload of the earlier window that could still report
    upload_ = std::make_unique<TfrmSendToMobile>(nullptr, paths_.ProgramFolder);
    upload_->ShowWebPage = ShowWebPage;
    return upload_.get();
}

void TRingSendFlow::SendToPhone(int mode) {
    if (!save_.SongLoaded) {
        Notice(owner_, NoSongText());
        return;
    }
    int32_t sizeKB = 0;
    // A ring file already made wins over the estimate; a recorded path whose file is gone counts
    // as 0 KB here. Example: 1,572,864 bytes / 1024 = 1536 KB, which is refused.
    if (!save_.LastRingFile.isEmpty()) {
        const QFileInfo ring(save_.LastRingFile);
        sizeKB = ring.exists() ? static_cast<int32_t>(static_cast<uint32_t>(ring.size()) / 1024) : 0;
    } else {
        sizeKB = EstimateRingSizeKB();
    }
    if (sizeKB > kMaxUploadKB) {
        Notice(owner_, tr("上传的铃声超过了1.0M，因为移动流量的限制，请重新制作!"));
        return;
    }
    QString phone;
    // Only mode 0 asks for a number, and cancelling the dialog ends the send with nothing
    // uploaded; mode 1 goes on with an empty phone.
    if (mode == 0) {
        auto dialog = std::make_unique<TCheckForm>(owner_, paths_.ProgramFolder);
        if (dialog->ShowModal() != QDialog::Accepted) return;
        phone = dialog->edtPhoneNum->text();
    }
    const TSongTitle title = SplitSongTitle(QFileInfo(save_.SourceSong).fileName());
    const QString tone = QString::number(RingBitrate());
    // Whole seconds by integer division: a section of 45,800 ms gives "45".
    const QString seconds = QString::number((CutEnd() - CutStart()) / 1000);
    const QString size = QString::number(sizeKB);

    if (!save_.LastRingFile.isEmpty() && QFileInfo::exists(save_.LastRingFile)) {
        // The kept window is reused only when it reports this file with these same details, so a
        // changed length or bit rate leads to a fresh upload.
        if (upload_ && upload_->HasUploaded(save_.LastRingFile, title.Song, title.Singer, seconds, tone)) {
            // This very ring was uploaded already: only the result page of the new mode.
            upload_->SendMode = mode;
            upload_->PhoneNumber = phone;
            upload_->btnOKClick();
        } else {
            NewUploadWindow()->UploadRingFile(kVornID, title.Song, title.Singer, seconds, size, tone,
                                              save_.LastRingFile, LocalIP, phone, mode);
        }
        save_.EnsureDesktopShortcut();
        return;
    }
    // The temporary path is recorded before rendering and cleared again when the render does not
    // start, so a later send falls back to the estimate instead of a file that was never written.
    save_.LastRingFile = save_.TempRingFile(save_.Settings().Format);
    TfrmSendToMobile* window = NewUploadWindow();
    QFile::remove(save_.LastRingFile);
    if (RenderForUpload(save_.LastRingFile)) {
        window->RenderAndUpload(kVornID, title.Song, title.Singer, seconds, size, tone, save_.LastRingFile,
                                LocalIP, phone, save_.Maker, mode);
        save_.EnsureDesktopShortcut();
    } else {
        save_.LastRingFile.clear();
    }
}

bool TRingSendFlow::RenderForUpload(const QString& outputFile) {
    const TRingRenderSettings settings = save_.Settings();
    // A section whose start is at or after its end is refused with a notice, so StartRender never
    // receives it.
    if (settings.StartMs >= settings.EndMs) {
        Notice(owner_, BadSectionText());
        return false;
    }
    return save_.StartRender(outputFile, settings);
}

QString LocalIPFrom(const QStringList& hostNameAddresses) {
    if (hostNameAddresses.isEmpty()) return QString();
    const QHostAddress first(hostNameAddresses.first());
    return first.isLoopback() || first.isNull() ? QString() : first.toString();
}

QString GetLocalIP() {
    return LocalIPFrom(platform::HostNameIPv4Addresses());
}

void StartRingSearch(const QString& programFolder, const QString& text) {
    // The host player; in this build the host simulator stands in for it. An argument list, never a
    // command line: the text reaches the host whole, whatever it holds.
    if (!platform::StartProgram(programFolder + QStringLiteral("Vorn"),
                                {QStringLiteral("/searchring"), text}))
        platform::DebugOutput(QStringLiteral("the host player could not be started for a search"));
}

void OpenHelpPage(const QString& programFolder, const std::function<void(const QString&)>& showWebPage) {
    const QString address =
        WithServiceLanguage(ServicePageAddress(programFolder, QStringLiteral("/tonehall/help/index.html")));
    // An empty address (no page known) opens nothing.
    if (address.isEmpty()) return;
    // Without a desktop browser the page shows in the program's own web window.
    platform::OpenInBrowser(address, [address, showWebPage] {
        if (showWebPage) showWebPage(address);
    });
}

QString OtherRingsAddress(const QString& programFolder, const QString& songFile) {
    // completeBaseName drops only the last extension ("a.b.mp3" gives "a.b"). The name goes to GBK
    // bytes and is URL-encoded before filling the OtherRing setting's template. A template error
    // is only logged, and whatever address was filled is returned, decoded from GBK.
    const QByteArray name = platform::ToGbk(QFileInfo(songFile).completeBaseName());
    QByteArray address;
    QString error;
    if (!platform::FillTemplate(platform::ReadSetting(programFolder, "OtherRing"), {UrlEncode(name), "2009"},
                                address, error))
        platform::DebugOutput(error);
    return platform::FromGbk(address);
}
