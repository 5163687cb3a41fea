#pragma once
// The main window: open a song, listen, mark the section, choose the ring settings and save it.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/RingMainControls.h"
#include "app/RingPlayback.h"
#include "app/RingSaveFlow.h"
#include "app/RingSection.h"
#include "app/RingSendFlow.h"
#include "app/SingleInstance.h"
#include "controls/uQelSectionTrackBar.h"

class TRingMaker;
class TSongOverview;
class TUserActionsAnalyser;
class TZEZadede;

namespace platform {
class TWindowEndpoint;
}

class TfmRing;
class TfmWeb;

// How much of the window is made before it is first painted.
enum class TStartOrder {
    AllAtOnce, // everything in the constructor
    ShowFirst, // the controls, the skin and the web frame's loading cover; the rest (the player, the
               // ring maker, the side page's browser) right after the first painted frame
};

class TfrmRingMain : public QWidget, public TRingMainControls {
    Q_OBJECT
public:
    // librariesReady, when given, returns once the player library and LAME are loaded: the window
    // builds its controls and skin first and creates the player and the ring maker after it.
    explicit TfrmRingMain(const TRingMainPaths& paths, QWidget* parent = nullptr,
                          const std::function<void()>& librariesReady = {},
                          TStartOrder order = TStartOrder::AllAtOnce);
    ~TfrmRingMain() override;

    // Makes what the start order left for after the first paint, now; nothing once done. A song
    // opened before then calls it first.
    void FinishStartUp();
    bool StartUpFinished() const { return startedUp_; }
    // Told when the start-up is complete (tests and benchmarks wait for it).
    std::function<void()> OnStartUpFinished;

    // What ends the process when no skin can be loaded; tests replace it.
    static std::function<void(int exitCode)> FatalExit;

    // --- window state ---
    QString SongFile() const { return save_.SongFile; }
    int32_t CutStart() const { return section_.CutStart(); }
    int32_t CutEnd() const { return section_.CutEnd(); }
    int32_t RingBitrate() const { return section_.RingBitrate(); }
    int32_t SourceBitrate() const { return section_.SourceBitrate(); }
    QString LastRingFile() const { return save_.LastRingFile; }
    QString DefaultSaveDir() const { return save_.DefaultSaveDir; }
    QString LocalIP;
    bool Listening() const { return playback_.Listening; }
    bool NewSongPending = true;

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
    void btnSuggestSectionClick();
    void tbPlayPosChanging();
    void tbPlayPosChanged();

    // --- marking the section ---
    void btnCutStartClick();
    void btnCutEndClick();
    void tbCutPosChanging();
    void tbStartCutPosChanged();
    void tbEndCutPosChanged();
    void tbSwapedCutPos(TSwapType swapType);
    // A thumb key on the focused thumb: the start or end point moves by 0.1 s (1 s), or to its end
    // of the room it has; the play thumb seeks the same way.
    void tbThumbKey(int part, TThumbStep step);
    // A thumb's time as it is read aloud.
    QString ThumbText(int part) const;
    static constexpr int kThumbSmallStepMs = 100;
    static constexpr int kThumbLargeStepMs = 1000;
    // A thumb held, moved or let go: the close look above the bar follows its point.
    void tbThumbTrack(int part, bool held);
    void edtCutStartMinChanging(int value, bool& allow);
    void edtCutStartSecChanging(int value, bool& allow);
    void edtCutEndMinChanging(int value, bool& allow);
    void edtCutEndSecChanging(int value, bool& allow);
    void btnCutStartMinClick();
    void btnCutStartSecClick();
    void btnCutEndMinClick();
    void btnCutEndSecClick();
    void cbSnapToBeatClick();

    // --- ring settings ---
    void cbxFormatChange();
    void cbxRingQualityChange();
    void cbxChannelChange();
    void SettingChanged();
    int32_t EstimateRingSizeKB() const { return section_.EstimateRingSizeKB(); }

    // --- saving ---
    void btnPopSaveRingToMenuClick();
    void btnSaveRingClick();
    QString DesktopShortcutPath() const { return save_.DesktopShortcutPath(); }
    QString TempRingFile(uint8_t format = kFormatMp3) const { return save_.TempRingFile(format); }

    // --- sending, search and side pages ---
    void btnSendToPhoneClick();
    void OnSaveRingToFreeSpace();
    void btnSearchClick();
    void LaunchRingSearch(const QString& text);
    void btnHelpClick();
    void OnLookExistedRing();
    void tabTabChanging();
    void tabTabChanged();
    TRingSendFlow& Sending() { return send_; }
    // Shows a service page in a modal web window; tests put a recorder here.
    std::function<void(const QString& address)> ShowWebPage;

    // --- host link and skins ---
    void LoadHostSkin();
    int FindOrAddSkin(const QString& path);
    void AppEvtMessage(uint32_t msg);
    QString SkinTemplateFile() const;
    void SkinChangSkinPos(QRect& r);
    void BringToFront();

protected:
    bool event(QEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void SetUpSongControls();
    void SetUpSideTabs();
    void BindEvents();
    // Ctrl+O, Space, I, O, P, Ctrl+S, Ctrl+Shift+S, F1 and Ctrl+F.
    void BindShortcuts();
    void FormDestroy();

    bool NoSong() const;
    double Duration() const;
    // The section model, measured against the song the player holds now.
    TRingSection& Section();
    TQelSpinEdit* TimeBox(TCutPoint point, TTimeField field) const;
    void ReadBoxes(TCutPoint point);
    bool BoxChanging(TCutPoint point, TTimeField field, int value);
    void BoxChanged(TCutPoint point, TTimeField field);
    // Shows what an operation on the section changed: the boxes, the thumbs, the length line.
    void Apply(const TSectionChange& change);
    void ShowRingLengthAndSize(const QString& text, int32_t kb);
    // The info labels placed one after another again, and coloured as their values say (after a
    // skin or tint change).
    void RelayInfoLabels();
    // The measured level of a ring made at even loudness, after its size.
    void ShowRingLoudness();
    void ShowFileName();
    void SongOpened();
    // The song can no longer be read: back to the window as it is before the first song.
    void ForgetSong();

    TRingMainPaths paths_;
    TRingSection section_;
    TRingPlayback playback_;
    TRingSaveFlow save_;
    TRingSendFlow send_;
    std::unique_ptr<TZEZadede> player_;
    std::unique_ptr<TRingMaker> ringMaker_;
    std::unique_ptr<TSongOverview> overview_;
    std::unique_ptr<TUserActionsAnalyser> usage_;
    platform::TWindowEndpoint* endpoint_ = nullptr;
    TSingleInstanceMapping mapping_;
    std::function<void()> librariesReady_;
    TStartOrder order_;
    bool startedUp_ = false;
    bool startUpQueued_ = false;
    bool destroyed_ = false;
};
