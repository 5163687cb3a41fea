#pragma once
// The main window's controls, by the names the skin places them under, and how they show things.
#include <QCoreApplication>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>

#include "app/RingSaveFlow.h"
#include "app/RingSection.h"

// What the search box shows while it does not have the focus.
QString SearchHint();

class QTimer;
class TfmRing;
class TfmWeb;
class QWidget;
class TQelButton;
class TQelCheckButton;
class TQelComboBox;
class TQelEdit;
class TQelForm;
class TQelLabel;
class TQelLedTimer;
class TQelMagnifier;
class TQelOpenDialog;
class TQelPanel;
class TQelPopupMenu;
class TQelSaveDialog;
class TQelSectionTrackBar;
class TQelSpinEdit;
class TQelTabControl;

// Lets the face names the skins and windows ask for resolve to installed fonts.
void RegisterFontSubstitutes();

// A length as it is read aloud: "mm:ss" becomes "1 分 5 秒" (or "30 秒").
QString SpokenLength(const QString& mmss);
// Milliseconds as a time read aloud, to a tenth of a second: "1 分 5.3 秒", "12.0 秒".
QString SpokenTime(int64_t ms);

struct TRingMainControls {
    // The side frames: recommended rings and the service's browse page.
    TfmRing* RingFrame = nullptr;
    TfmWeb* WebFrame = nullptr;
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
    TQelMagnifier* mgSelectSection = nullptr;
    TQelSpinEdit* edtCutStartMin = nullptr;
    TQelSpinEdit* edtCutStartSec = nullptr;
    TQelSpinEdit* edtCutEndMin = nullptr;
    TQelSpinEdit* edtCutEndSec = nullptr;
    TQelLedTimer* ldPlayTime = nullptr;
    TQelButton* btnCutStart = nullptr;
    TQelButton* btnCutEnd = nullptr;
    TQelButton* btnListenRing = nullptr;
    TQelButton* btnSuggestSection = nullptr; // marks the suggested chorus once the song is scanned
    TQelPanel* tpRingSaveConfig = nullptr;
    TQelCheckButton* cbHeadFade = nullptr;
    TQelEdit* edtHeadFade = nullptr;
    TQelCheckButton* cbTailFade = nullptr;
    TQelEdit* edtTailFade = nullptr;
    TQelCheckButton* cbSnapToBeat = nullptr; // points set by hand land on the nearest note
    TQelCheckButton* cbLoop = nullptr;       // "循环无缝": the ring loops seamlessly; the fades give way
    TQelLabel* lbLoopNote = nullptr;         // says so while the loop is on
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

    // The commands in the order Tab visits them: top to bottom, left to right as the shipped skins
    // lay them out, the right-hand side pages after the left-hand column, the frame's close button
    // last (so that the first Tab lands on a command, not on closing the window).
    QList<QWidget*> TabOrder() const;

    Q_DECLARE_TR_FUNCTIONS(TRingMainControls)

protected:
    // Builds every control on form at its designed place; the skin moves them afterwards.
    void CreateControls(QWidget* form);
    // Names, roles and tool tips (with the shortcuts) for assistive technology and the mouse.
    void SetUpAccessibility();
    // Links TabOrder() into the window's focus chain.
    void SetUpTabOrder();
    // Captions, choices and thumbs as they stand before the first song.
    void ShowNoSong();
    // The label line: target placed right after source, at its height, with text.
    void CatLabelViaSrcCaption(TQelLabel* source, TQelLabel* target, const QString& text);
    // The length and size line; the size in red with the warning above 1024 KB.
    void ShowLengthLine(const QString& text, int32_t kb, bool overIPhoneLimit);
    void ShowSizeWarning(int32_t kb);
    // The length line's first label carries the whole line as it is read aloud.
    void SpeakLengthLine();
    // The length line and the buttons that need a section, after the section changed.
    void ShowRingInfo(const TRingInfo& info, bool overIPhoneLimit);
    // "mm:ss，双声道，44100Hz，" and the song's bit rate, red when it makes a poor ring.
    void ShowSongFacts(int seconds, int channels, int sampleRate, int32_t sourceBitrate);
    void ShowOpenFailed();
    // The two label lines laid out again (after a skin change moved their first parts).
    void RelayLabelLines(int32_t sourceBitrate, int32_t kb);
    // The size followed by the ring's measured loudness.
    void ShowSizeAndLoudness(int32_t kb, double lufs);
    // The side frames (recommended rings, the service's browse page) under their tabs. Without
    // browserNow the web frame shows its loading cover until its browser is made.
    void CreateSidePages(const QString& programFolder, const std::function<void(const QString&)>& showWebPage,
                         bool browserNow);
    void HideSidePage();
    // The chosen tab's frame; the recommended list is loaded anew each time.
    void ShowSidePage(const QString& programFolder);
    // The fade controls stand aside (disabled) while the seamless loop is on.
    void ShowLoopChoice();
    // How the ring is to be made, as the setting controls say now, for the section.
    TRingRenderSettings ReadRenderSettings(const TRingSection& section) const;

private:
    bool overIPhoneLimit_ = false; // the length line shown last warns of the iPhone's limit
    QString spokenLength_;         // the length shown last, as it is read aloud; empty without a section
};
