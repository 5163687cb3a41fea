#pragma once
// Saving the marked section as a ring file: the save dialog and its questions, copying a ring
// already rendered for the same settings, rendering with the progress window.
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class QWidget;
class TQelSaveDialog;
class TRingMaker;

// Where the window keeps and finds its files. Tests point these at temporary folders.
struct TRingMainPaths {
    QString ProgramFolder;  // with a trailing '/'; settings, usage file, Ring/, skins and the temporary
                            // ring are there unless it is read-only (platform/Places.h)
    QString ExecutablePath; // the shortcut's target; the skin template is named after it
    QString DesktopFolder;  // empty: the user's desktop
};

// One drive as the default save folder sees it.
struct TSaveDriveFacts {
    QString Root;
    uint8_t DriveType = 0;
    uint64_t TotalBytes = 0;
};

inline const QString kNoSongText = QStringLiteral(u"没有打开文件或者音频文件不能被识别！");
inline const QString kBadSectionText = QStringLiteral(u"截取段错误，请在播放的过程中重新标记结束点。");

// path with the last extension of its file-name part replaced by ext (which brings its dot).
QString ChangeFileExt(const QString& path, const QString& ext);
// The first removable drive of more than 5 MiB, in list order; empty when there is none.
QString PickDefaultSaveDrive(const QList<TSaveDriveFacts>& drives);
// The default save folder: the first removable drive of more than 5 MiB on this machine.
QString FindDefaultSaveDir();

// How the ring is made, as the window's controls say at the moment of saving.
struct TRingRenderSettings {
    uint8_t Format = 1; // kFormatMp3, kFormatWave, kFormatM4r or kFormatOgg
    // "标准响度": the ring brought to this loudness (Volume then unused).
    std::optional<double> LoudnessLufs;
    int32_t RingBitrate = 0; // kbit/s, MP3 only
    int FadeInMs = 0;
    int FadeOutMs = 0;
    int Volume = 0;
    int Channels = 2;
    int32_t StartMs = 0;
    int32_t EndMs = 0;
};

class TRingSaveFlow {
public:
    TRingSaveFlow(QWidget* owner, const TRingMainPaths& paths);

    // The song the ring is cut from, and whether one is loaded.
    QString SongFile;
    bool SongLoaded = false;
    // The ring rendered last; valid until a setting or the section changes.
    QString LastRingFile;
    QString DefaultSaveDir;
    bool ShortcutChecked = false;

    TRingMaker* Maker = nullptr;
    TQelSaveDialog* Dialog = nullptr;
    std::function<TRingRenderSettings()> Settings;
    // Runs before a render starts (the window stops playback).
    std::function<void()> OnBeforeRender;

    // "保存到本地": copies the last ring when it is still valid, else renders the section.
    void SaveLocally();
    // A song was opened: where rings go by default.
    void SongOpened(const QString& songFile);
    QString TempRingFile() const;
    QString DesktopShortcutPath() const;
    // True when path names the song, in any letter case.
    bool IsSongPath(const QString& path) const;
    // Prepares the maker for the song and settings and starts rendering into outputFile, with no
    // window; true when the render started. Its events are the caller's to bind.
    bool StartRender(const QString& outputFile, const TRingRenderSettings& settings);
    // Puts the program's entry on the desktop once per run.
    void EnsureDesktopShortcut();

private:
    bool CopyCachedRing(const QString& target);
    void RenderSection();
    QString ChooseRingFileName(const QString& folder, const QString& defaultName, uint8_t format);
    void Render(const QString& outputFile, const TRingRenderSettings& settings);

    QWidget* owner_;
    TRingMainPaths paths_;
};
