#pragma once
// The main window: open a song, listen, mark the section, choose the ring settings and save it.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/SingleInstance.h"
#include "controls/uQelSectionTrackBar.h"

class QTimer;
class TQelButton;
class TQelCheckButton;
class TQelComboBox;
class TQelEdit;
class TQelForm;
class TQelLabel;
class TQelLedTimer;
class TQelOpenDialog;
class TQelPanel;
class TQelPopupMenu;
class TQelSaveDialog;
class TQelSpinEdit;
class TQelTabControl;
class TRingMaker;
class TUserActionsAnalyser;
class TZEZadede;

namespace platform {
class TWindowEndpoint;
}

// Where the window keeps and finds its files. Tests point these at temporary folders.
struct TRingMainPaths {
    QString ProgramFolder;  // with a trailing '/': settings, usage file, Ring/, skins, temporary ring
    QString ExecutablePath; // the shortcut's target; the skin template is named after it
    QString DesktopFolder;  // empty: the user's desktop
};

// One drive as the default save folder sees it.
struct TSaveDriveFacts {
    QString Root;
    uint8_t DriveType = 0;
    uint64_t TotalBytes = 0;
};

// The first removable drive of more than 5 MiB, in list order; empty when there is none.
QString PickDefaultSaveDrive(const QList<TSaveDriveFacts>& drives);
// Text of a length in seconds: "mm:ss", "mmm:ss" from 100 minutes on, empty when negative.
QString FormatDuration(int seconds);
// Lets the face names the skins and windows ask for resolve to installed fonts.
void RegisterFontSubstitutes();

class TfrmRingMain : public QWidget {
    Q_OBJECT
public:
    // librariesReady, when given, returns once the player library and LAME are loaded: the window
    // builds its controls and skin first and creates the player and the ring maker after it.
    explicit TfrmRingMain(const TRingMainPaths& paths, QWidget* parent = nullptr,
                          const std::function<void()>& librariesReady = {});
    ~TfrmRingMain() override;

    // What ends the process when no skin can be loaded; tests replace it.
    static std::function<void(int exitCode)> FatalExit;

    // --- window state ---
    QString SongFile;
    int32_t CutStart = 0;
    int32_t CutEnd = 0;
    int32_t RingBitrate = 0;
    int32_t SourceBitrate = 0;
    QString LastRingFile;
    QString DefaultSaveDir;
    QString LocalIP;
    bool Listening = false;
    bool NewSongPending = true;
    bool ShortcutChecked = false;

    // --- controls ---
    TQelPanel* tpControlPanel = nullptr;
    TQelButton* btnOpen = nullptr;
    TQelCheckButton* btnPlayPause = nullptr;
    TQelButton* btnPopSaveRingToMenu = nullptr;
    TQelEdit* edtSearch = nullptr;
    TQelButton* btnSearch = nullptr;
    TQelButton* btnHelp = nullptr;
    TQelPanel* tpNotAddedSong = nullptr;
    TQelButton* btnAddSong = nullptr;
    TQelPanel* tpAddedSong = nullptr;
    TQelLabel* lbFileName = nullptr;
    TQelLabel* lbSongInfo = nullptr;
    TQelLabel* lbSongBitrate = nullptr;
    TQelButton* btnChangeAnother = nullptr;
    TQelLabel* lbTryOthers = nullptr;
    TQelPanel* tpKlingmo = nullptr;
    TQelLabel* lbRingInfo = nullptr;
    TQelLabel* lbRingSize = nullptr;
    TQelLabel* lbSizeWarnInfo = nullptr;
    TQelSectionTrackBar* tbSelectSection = nullptr;
    TQelSpinEdit* edtCutStartMin = nullptr;
    TQelSpinEdit* edtCutStartSec = nullptr;
    TQelSpinEdit* edtCutEndMin = nullptr;
    TQelSpinEdit* edtCutEndSec = nullptr;
    TQelLedTimer* ldPlayTime = nullptr;
    TQelButton* btnCutStart = nullptr;
    TQelButton* btnCutEnd = nullptr;
    TQelButton* btnListenRing = nullptr;
    TQelPanel* tpRingSaveConfig = nullptr;
    TQelCheckButton* cbHeadFade = nullptr;
    TQelEdit* edtHeadFade = nullptr;
    TQelCheckButton* cbTailFade = nullptr;
    TQelEdit* edtTailFade = nullptr;
    TQelComboBox* cbxRingFormat = nullptr;
    TQelLabel* lbRingQuality = nullptr;
    TQelComboBox* cbxRingQuality = nullptr;
    TQelComboBox* cbxChannel = nullptr;
    TQelComboBox* cbxAmplifyVolume = nullptr;
    TQelButton* btnSendToPhone = nullptr;
    TQelTabControl* tab = nullptr;
    TQelPanel* pnlSidePage = nullptr; // where the side frames go
    TQelForm* Skin = nullptr;
    QTimer* tmrPlay = nullptr;
    TQelOpenDialog* odOpen = nullptr;
    TQelSaveDialog* sdOutFile = nullptr;
    TQelPopupMenu* menuSaveRingTo = nullptr;

    TZEZadede* Player() const { return player_.get(); }
    TRingMaker* RingMaker() const { return ringMaker_.get(); }
    TUserActionsAnalyser* Usage() const { return usage_.get(); }
    // The handle published to the host and in the single-instance mapping.
    uint32_t WindowHandle() const;

    // --- loading and playback ---
    void btnOpenClick();
    void OpenSong(const QString& path);
    void DropFiles(const QStringList& paths);
    void HostOpenCommand(uintptr_t dwData, const QByteArray& data);
    void PlayerStateChanged(uint8_t state);
    void btnPlayPauseClick();
    void tmrPlayTimer();
    void btnListenRingClick();
    void tbPlayPosChanging();
    void tbPlayPosChanged();

    // --- marking the section ---
    void btnCutStartClick();
    void btnCutEndClick();
    void tbCutPosChanging();
    void tbStartCutPosChanged();
    void tbEndCutPosChanged();
    void tbSwapedCutPos(TSwapType swapType);
    void edtCutStartMinChanging(int value, bool& allow);
    void edtCutStartSecChanging(int value, bool& allow);
    void edtCutEndMinChanging(int value, bool& allow);
    void edtCutEndSecChanging(int value, bool& allow);
    void btnCutStartMinClick();
    void btnCutStartSecClick();
    void btnCutEndMinClick();
    void btnCutEndSecClick();

    // --- ring settings ---
    void cbxFormatChange();
    void cbxRingQualityChange();
    void cbxChannelChange();
    void SettingChanged();
    void UpdateRingInfo();
    int32_t EstimateRingSizeKB() const;

    // --- saving ---
    void btnPopSaveRingToMenuClick();
    void btnSaveRingClick();
    QString FindDefaultSaveDir() const;
    void EnsureDesktopShortcut();
    QString DesktopShortcutPath() const;
    QString TempRingFile() const;

    // --- host link and skins ---
    void LoadHostSkin();
    int FindOrAddSkin(const QString& path);
    void AppEvtMessage(uint32_t msg);
    QString SkinTemplateFile() const;
    void SkinChangSkinPos(QRect& r);
    void BringToFront();

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void CreateControls();
    void SetUpSongControls();
    void SetUpSideTabs();
    void BindEvents();
    void FormDestroy();

    bool NoSong() const;
    double Duration() const;
    int ThumbOfMs(int64_t ms) const;
    int32_t MsOfThumb(int thumb) const;
    void SeekClamped(double fraction);
    void StopListening();
    void SetStartTimeValue(int32_t ms);
    void SetEndTimeValue(int32_t ms);
    void SyncCutThumbs();
    void CutChanging(bool minute, bool start, int value, bool& allow);
    void SecondEditChanged(TQelSpinEdit* minEdit, TQelSpinEdit* secEdit, bool start);
    void ShowRingLengthAndSize(const QString& text, int32_t kb);
    void ShowSizeWarning(int32_t kb);
    void CatLabelViaSrcCaption(TQelLabel* source, TQelLabel* target, const QString& text);
    void ShowFileName();
    void SongOpened();

    bool IsSongPath(const QString& path) const;
    bool CopyCachedRing(const QString& target);
    void SaveRingLocally();
    QString ChooseRingFileName(const QString& folder, const QString& defaultName);
    void RenderWithProgress(const QString& outputFile, int32_t startMs, int32_t endMs);

    TRingMainPaths paths_;
    std::unique_ptr<TZEZadede> player_;
    std::unique_ptr<TRingMaker> ringMaker_;
    std::unique_ptr<TUserActionsAnalyser> usage_;
    platform::TWindowEndpoint* endpoint_ = nullptr;
    TSingleInstanceMapping mapping_;
    bool destroyed_ = false;
};
