#pragma once
// Saving the marked section as a ring file: the save dialog and its questions, copying a ring
// already rendered for the same settings, rendering with the progress window.
#include <QCoreApplication>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "audio/uEncoderModule.h"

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

// What saving and sending say without a song, and with a section that cannot be cut.
QString NoSongText();
QString BadSectionText();
// The song at path was opened and can no longer be read; found out while saving a ring, or not.
QString SongGoneText(const QString& path, bool whileSaving = true);

// path with the last extension of its file-name part replaced by ext (which brings its dot).
QString ChangeFileExt(const QString& path, const QString& ext);
// ".mp3", ".wav", ".m4r" or ".ogg": the extension of a ring in this format.
QString RingFileExtension(uint8_t format);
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
    bool Loop = false; // "循环无缝": the ring loops seamlessly (no fades then)
    int Volume = 0;
    int Channels = 2;
    int32_t StartMs = 0;
    int32_t EndMs = 0;
};

class TRingSaveFlow {
    Q_DECLARE_TR_FUNCTIONS(TRingSaveFlow)

public:
    TRingSaveFlow(QWidget* owner, const TRingMainPaths& paths);

    // The file the ring is cut from (as opened: a playlist or sheet, or the song itself), and
    // whether one is loaded.
    QString SongFile;
    bool SongLoaded = false;
    // The song SongFile leads to once it has opened (a playlist's or a sheet's song); it names the
    // ring. SongFile itself until then.
    QString SourceSong;
    // The ring rendered last; valid until a setting or the section changes.
    QString LastRingFile;
    QString DefaultSaveDir;
    bool ShortcutChecked = false;

    TRingMaker* Maker = nullptr;
    TQelSaveDialog* Dialog = nullptr;
    std::function<TRingRenderSettings()> Settings;
    // Runs before a render starts (the window stops playback).
    std::function<void()> OnBeforeRender;
    // The song can no longer be read (the user has been told): the window forgets it.
    std::function<void()> OnSongGone;

    // "保存到本地": copies the last ring when it is still valid, else renders the section.
    void SaveLocally();
    // A song was opened: where rings go by default.
    void SongOpened(const QString& songFile);
    // The hidden ring rendered for an upload, named for the format it is written in.
    QString TempRingFile(uint8_t format = kFormatMp3) const;
    bool IsTempRingFile(const QString& path) const;
    void RemoveTempRingFiles() const;
    QString DesktopShortcutPath() const;
    // True when path leads to the very file the ring is cut from (the opened file or the song it
    // leads to), under whatever name: the file itself is compared, not the letters of its name.
    bool IsSongPath(const QString& path) const;
    // Prepares the maker for the song and settings and starts rendering into outputFile, with no
    // window; true when the render started. Its events are the caller's to bind.
    bool StartRender(const QString& outputFile, const TRingRenderSettings& settings);
    // Puts the program's entry on the desktop once per run.
    void EnsureDesktopShortcut();

private:
    // Tells the user the song can no longer be read, then OnSongGone.
    void SongGone();
    bool CopyCachedRing(const QString& target);
    void RenderSection();
    QString ChooseRingFileName(const QString& folder, const QString& defaultName, uint8_t format);
    void Render(const QString& outputFile, const TRingRenderSettings& settings);

    QWidget* owner_;
    TRingMainPaths paths_;
};
