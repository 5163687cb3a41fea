/*
 * Turns the marked section into a ring file on disk. SaveLocally either copies the ring rendered
 * last (LastRingFile) to a newly chosen name through a staged file, or checks the section and the
 * song and then renders through the TRingMaker behind a modal progress window. Both ways ask for
 * the name through ChooseRingFileName; the callers refuse a name that leads to the song being cut
 * and ask again. Settings supplies the controls' values at the moment of saving, and
 * OnBeforeRender and OnSongGone call back into the window.
 */
#include "app/RingSaveFlow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>
#include <memory>

#include "audio/uDecoderEx.h"
#include "audio/uDiskManager.h"
#include "audio/uM4REncoder.h"
#include "audio/uMP3Encoder.h"
#include "audio/uRingMaker.h"
#include "audio/uRingTags.h"
#include "audio/ufrmExportProgress.h"
#include "controls/uQelDialogs.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/Places.h"
#include "platform/StagedFile.h"
#include "skin/uQelForm.h"

namespace {

// A drive must hold more than this many bytes (5 MiB) to become the default save folder.
constexpr uint64_t kMinSaveDriveBytes = 5u * 1024u * 1024u;
// Base name of the hidden upload ring; TempRingFile adds the temporary folder and the format's
// extension.
const QString kTempRingBase = QStringLiteral("$Mirelo_Temp_Ring");
const QString kShortcutName = QStringLiteral("VornTone");

platform::MsgResult Notice(QWidget* owner, const QString& text) {
    return platform::MessageBoxes().Show(owner, text, TRingSaveFlow::tr("提示"),
                                         platform::MsgIcon::Information, platform::MsgButtons::Ok);
}

// Any result other than No counts as yes.
bool Ask(QWidget* owner, const QString& text) {
    return platform::MessageBoxes().Show(owner, text, TRingSaveFlow::tr("提示"), platform::MsgIcon::Question,
                                         platform::MsgButtons::YesNo) != platform::MsgResult::No;
}

} // namespace

QString NoSongText() {
    return TRingSaveFlow::tr("没有打开文件或者音频文件不能被识别！");
}

QString BadSectionText() {
    return TRingSaveFlow::tr("截取段错误，请在播放的过程中重新标记结束点。");
}

QString SongGoneText(const QString& path, bool whileSaving) {
    return TRingSaveFlow::tr("铃声源文件%1已无法读取（可能已被删除、移动或损坏）%2。\r\n请重新打开歌曲。")
        .arg(path, whileSaving ? TRingSaveFlow::tr("，铃声没有保存") : QString());
}

QString ChangeFileExt(const QString& path, const QString& ext) {
    const int slash = static_cast<int>(path.lastIndexOf(QLatin1Char('/')));
    const int dot = static_cast<int>(path.lastIndexOf(QLatin1Char('.')));
    // Only a dot after the last slash starts an extension. "/m/song.mp3" with ".wav" gives
    // "/m/song.wav", while "/a.b/song" simply gets the extension appended.
    return (dot > slash ? path.left(dot) : path) + ext;
}

QString PickDefaultSaveDrive(const QList<TSaveDriveFacts>& drives) {
    for (const TSaveDriveFacts& d : drives)
        if (d.DriveType == 2 && d.TotalBytes > kMinSaveDriveBytes) return d.Root;
    return QString();
}

QString FindDefaultSaveDir() {
    TDiskManager& disks = DiskManager();
    // Refreshed first; each drive's root, type and total size are then collected for
    // PickDefaultSaveDrive.
    disks.Refresh();
    QList<TSaveDriveFacts> drives;
    for (int i = 0; i < disks.Count(); ++i) {
        TDiskSpace space;
        disks.GetSpace(i, space);
        drives.append({disks.Items(i)->Root, disks.Items(i)->DriveType, space.TotalBytes});
    }
    return PickDefaultSaveDrive(drives);
}

TRingSaveFlow::TRingSaveFlow(QWidget* owner, const TRingMainPaths& paths) : owner_(owner), paths_(paths) {}

QString RingFileExtension(uint8_t format) {
    switch (format) {
    case kFormatWave:
        return QStringLiteral(".wav");
    case kFormatM4r:
        return QStringLiteral(".m4r");
    case kFormatOgg:
        return QStringLiteral(".ogg");
    default:
        return QStringLiteral(".mp3");
    }
}

QString TRingSaveFlow::TempRingFile(uint8_t format) const {
    // Named for its format: the upload names and types the ring by its extension.
    return platform::PlacesOf(paths_.ProgramFolder).Temporary + kTempRingBase + RingFileExtension(format);
}

// Compares the letters of the path against the four format names, not the file itself as
// IsSongPath does.
bool TRingSaveFlow::IsTempRingFile(const QString& path) const {
    for (uint8_t format : {kFormatMp3, kFormatWave, kFormatM4r, kFormatOgg})
        if (path == TempRingFile(format)) return true;
    return false;
}

// Removes the temporary ring of every format, whichever one was last written.
void TRingSaveFlow::RemoveTempRingFiles() const {
    for (uint8_t format : {kFormatMp3, kFormatWave, kFormatM4r, kFormatOgg})
        QFile::remove(TempRingFile(format));
}

// Clearing LastRingFile keeps a ring rendered from the previous song from being copied for this
// one. Without a suitable drive, the program's Rings folder is the default.
void TRingSaveFlow::SongOpened(const QString& songFile) {
    SongFile = songFile;
    SourceSong = songFile;
    LastRingFile.clear();
    DefaultSaveDir = FindDefaultSaveDir();
    if (DefaultSaveDir.isEmpty()) DefaultSaveDir = platform::PlacesOf(paths_.ProgramFolder).Rings;
}

bool TRingSaveFlow::IsSongPath(const QString& path) const {
    if (path.isEmpty()) return false;
    // A disk that ignores letter case finds one file under both names; one that does not, two.
    return (!SongFile.isEmpty() && platform::IsSameFile(path, SongFile)) ||
           (!SourceSong.isEmpty() && platform::IsSameFile(path, SourceSong));
}

void TRingSaveFlow::SaveLocally() {
    // Copying is taken only for a ring that still exists and is not the hidden upload ring, so the
    // temporary file is never offered as a saved ring.
    if (!LastRingFile.isEmpty() && QFileInfo::exists(LastRingFile) && !IsTempRingFile(LastRingFile)) {
        // The ring for these settings exists already: copy it instead of rendering again.
        const uint8_t format = Settings().Format;
        // The dialog is shown again each time the chosen name turns out to be the song itself and
        // the user answers yes; No ends the save.
        for (;;) {
            const QString name =
                ChooseRingFileName(QFileInfo(LastRingFile).absolutePath(), LastRingFile, format);
            if (name.isEmpty()) return;
            if (IsSongPath(name)) {
                if (Ask(owner_, tr("铃声源文件正在编辑使用中，无法替换！\r\n如需保存铃声，请重新选择保存路径"
                                   "和文件名。")))
                    continue;
                return;
            }
            if (CopyCachedRing(name)) {
                LastRingFile = name;
                Notice(owner_, tr("保存成功，铃声输出的路径为%1。").arg(LastRingFile));
            }
            return;
        }
    }
    // Rendering needs a loaded song; copying the cached ring above did not.
    if (!SongLoaded) {
        Notice(owner_, NoSongText());
        return;
    }
    RenderSection();
    // Reached after every render attempt, successful or not; the shortcut is checked only on the
    // first one in a run.
    EnsureDesktopShortcut();
}

bool TRingSaveFlow::CopyCachedRing(const QString& target) {
    // Choosing the cached ring's own file needs no copy and counts as saved.
    if (platform::IsSameFile(target, LastRingFile)) return true;
    // Staged beside the target, so a failed copy never leaves half a ring or destroys the file it
    // was meant to replace.
    platform::StagedFile staged;
    QString reason;
    if (!staged.Begin(target)) {
        reason = staged.Reason();
    } else {
        QFile from(LastRingFile), to(staged.WritePath());
        if (!from.open(QIODevice::ReadOnly) || !to.open(QIODevice::WriteOnly | QIODevice::Truncate))
            reason = from.isOpen() ? to.errorString() : from.errorString();
        while (reason.isEmpty() && !from.atEnd()) {
            // Copies in 64 KiB blocks; the loop stops at the first read or write error, or at the
            // end of the source.
            const QByteArray block = from.read(1 << 16);
            if (block.isEmpty() && from.error() != QFileDevice::NoError) reason = from.errorString();
            if (to.write(block) != block.size()) reason = to.errorString();
        }
        to.close();
        // Errors that come from flushing on close show up in error() only after close, so it is
        // checked here.
        if (reason.isEmpty() && to.error() != QFileDevice::NoError) reason = to.errorString();
        // The target is replaced only by Commit, after the whole copy has succeeded.
        if (reason.isEmpty() && !staged.Commit()) reason = staged.Reason();
    }
    if (reason.isEmpty()) return true;
    // On any failure the staged copy is dropped and the user is told the target and the reason.
    staged.Discard();
    Notice(owner_, tr("铃声没有保存到%1。\r\n原因：%2").arg(target, reason));
    return false;
}

void TRingSaveFlow::RenderSection() {
    const TRingRenderSettings settings = Settings();
    // An empty or reversed section, such as start 30000 and end 30000, is rejected before any
    // dialog opens.
    if (settings.StartMs >= settings.EndMs) {
        Notice(owner_, BadSectionText());
        return;
    }
    // A song deleted or moved since it was opened: say so before asking for a file name.
    const QFileInfo song(SongFile);
    if (!song.isFile() || !song.isReadable()) {
        SongGone();
        return;
    }
    // An M4R section of kM4rLimitMs or longer is refused; TRingSection::OverIPhoneLimit uses the
    // same bound for its warning.
    if (settings.Format == kFormatM4r && settings.EndMs - settings.StartMs >= kM4rLimitMs) {
        Notice(owner_, tr("iPhone 只把短于30秒的 M4R 文件当作铃声，请缩短截取段。"));
        return;
    }
    for (;;) {
        // Each round opens the dialog in DefaultSaveDir with the source song's name. An empty
        // result means the dialog was cancelled, and nothing is rendered.
        const QString name = ChooseRingFileName(DefaultSaveDir, QString(), settings.Format);
        if (IsSongPath(name)) {
            LastRingFile.clear();
            if (Ask(owner_,
                    tr("铃声源文件正在编辑使用中，无法替换！\r\n如需保存铃声，请重新选择保存路径和文件名。")))
                continue;
            return;
        }
        if (!name.isEmpty()) Render(name, settings);
        return;
    }
}

QString TRingSaveFlow::ChooseRingFileName(const QString& folder, const QString& defaultName, uint8_t format) {
    const QString ext = RingFileExtension(format);
    switch (format) {
    case kFormatWave:
        Dialog->Filter = tr("波形文件(*.wav)|*.wav");
        break;
    case kFormatM4r:
        Dialog->Filter = tr("iPhone 铃声(*.m4r)|*.m4r");
        break;
    case kFormatOgg:
        Dialog->Filter = tr("Ogg 音乐文件(*.ogg)|*.ogg");
        break;
    default:
        Dialog->Filter = tr("MP3音乐文件(*.mp3)|*.mp3");
        break;
    }
    const QString ringFolder = platform::PlacesOf(paths_.ProgramFolder).Rings;
    const auto sameFolder = [](const QString& a, const QString& b) {
        return QDir::cleanPath(a).compare(QDir::cleanPath(b), Qt::CaseInsensitive) == 0;
    };
    // Only the program's own Rings folder is created on demand. The cleaned paths are compared
    // ignoring case, so "…/Rings/" and "…/rings" match.
    if (sameFolder(folder, ringFolder) && !QFileInfo::exists(folder)) QDir().mkpath(folder);
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) Dialog->InitialDir = folder;
    // The suggested name drops only the last extension: "Song.live.mp3" gives "Song.live".
    Dialog->FileName = QFileInfo(defaultName.isEmpty() ? SourceSong : defaultName).completeBaseName();
    for (;;) {
        if (!Dialog->Execute()) return QString();
        // The format's extension is forced whatever the user typed; for MP3, "ring.txt" becomes
        // "ring.mp3".
        const QString result = ChangeFileExt(Dialog->FileName, ext);
        // A new name, or the song's own path (which the callers refuse), returns without the
        // replace question. An existing file is replaced only on yes; otherwise the dialog opens
        // again.
        if (!QFileInfo::exists(result) || IsSongPath(result)) return result;
        if (Ask(owner_, tr("%1已存在。要替换它吗？").arg(result))) return result;
    }
}

void TRingSaveFlow::Render(const QString& outputFile, const TRingRenderSettings& settings) {
    // Set before rendering so the cache names this file, and cleared again when the render did not
    // start.
    LastRingFile = outputFile;
    // The progress window is bound to the maker's events before the render starts and is destroyed
    // when Render returns.
    auto progress = std::make_unique<TfrmExportProgress>();
    progress->Bind(Maker);
    if (StartRender(outputFile, settings))
        progress->ShowModal(owner_);
    else
        LastRingFile.clear();
}

bool TRingSaveFlow::StartRender(const QString& outputFile, const TRingRenderSettings& settings) {
    if (OnBeforeRender) OnBeforeRender();
    // Loaded at start-up with LAME; loading again is harmless and covers a start that skipped it.
    if (settings.Format == kFormatM4r) LoadAacPlugin(paths_.ProgramFolder);
    Maker->Prepare(SongFile, settings.Format);
    if (!Maker->Decoder || Maker->Decoder->Format.SampleRate <= 0 || Maker->Decoder->Format.Channels <= 0) {
        // Replaced by something that no longer decodes: the job would hold no bytes and say nothing.
        SongGone();
        return false;
    }
    if (settings.Format == kFormatMp3)
        Maker->SetBitRateCode(BitrateToCode(settings.RingBitrate, kDefaultBitRateCode));
    TRingJob job{outputFile,         settings.StartMs, settings.EndMs,   settings.FadeInMs,
                 settings.FadeOutMs, settings.Volume,  settings.Channels};
    // A ring shows its name on the phone; WAVE has no tags for it.
    if (settings.Format != kFormatWave) {
        const TRingName name = RingNameOfSong(SourceSong);
        job.Title = name.Title;
        job.Artist = name.Artist;
    }
    job.LoudnessLufs = settings.LoudnessLufs;
    // A seamless loop always uses the fixed kDefaultLoopMs; 0 means no loop.
    job.LoopMs = settings.Loop ? kDefaultLoopMs : 0;
    return Maker->Make(job);
}

void TRingSaveFlow::SongGone() {
    // The default whileSaving adds that the ring was not saved.
    Notice(owner_, SongGoneText(SongFile));
    if (OnSongGone) OnSongGone();
}

QString TRingSaveFlow::DesktopShortcutPath() const {
    // An empty DesktopFolder falls back to platform::EnsureUserDesktopFolder(); an empty result
    // from that gives an empty shortcut path.
    const QString desktop =
        paths_.DesktopFolder.isEmpty() ? platform::EnsureUserDesktopFolder() : paths_.DesktopFolder;
    return desktop.isEmpty() ? QString() : QDir(desktop).filePath(kShortcutName + QStringLiteral(".desktop"));
}

void TRingSaveFlow::EnsureDesktopShortcut() {
    // The flag is set before the attempt, so a failure is reported once per run rather than on
    // every save.
    if (ShortcutChecked) return;
    ShortcutChecked = true;
    const QString path = DesktopShortcutPath();
    // Only a Failed result is reported; with an empty path, the message names the desktop instead.
    if (platform::WriteDesktopShortcut(path, kShortcutName, paths_.ExecutablePath,
                                       paths_.ProgramFolder + kProgramIconName) ==
        platform::ShortcutResult::Failed)
        Notice(owner_, tr("无法在桌面创建快捷方式：%1").arg(path.isEmpty() ? tr("桌面") : path));
}
