#pragma once
#include "app/RingSaveFlow.h"
#include "app/RingSection.h"
// The main window's controls, by the names the skin places them under.
#include <QString>

// What the search box shows while it does not have the focus.
inline const QString kSearchHint = QStringLiteral(u"输入歌曲名或歌手");

class QTimer;
class QWidget;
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
class TQelSectionTrackBar;
class TQelSpinEdit;
class TQelTabControl;

// Lets the face names the skins and windows ask for resolve to installed fonts.
void RegisterFontSubstitutes();

struct TRingMainControls {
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

protected:
    // Builds every control on form at its designed place; the skin moves them afterwards.
    void CreateControls(QWidget* form);
    // Captions, choices and thumbs as they stand before the first song.
    void ShowNoSong();
    // How the ring is to be made, as the setting controls say now, for the section.
    TRingRenderSettings ReadRenderSettings(const TRingSection& section) const;
};
