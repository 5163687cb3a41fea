/*
 * Builds the ring maker's controls on a form and keeps their captions, colours and accessible
 * names in step with the song and the chosen section. CreateControls must run before the other
 * members, since they all read the pointers it sets. CreateSidePages adds the two side frames,
 * which TabOrder then appends. ReadRenderSettings turns the settings panel into a
 * TRingRenderSettings for a section. ShowLengthLine records overIPhoneLimit_ and spokenLength_,
 * which ShowSizeWarning and SpeakLengthLine read again on later size or loudness updates.
 */
#include "app/RingMainControls.h"

#include <QAction>
#include <QFont>
#include <QFontMetrics>
#include <QTimer>
#include <algorithm>

#include "audio/uEncoderModule.h"
#include "audio/uRingMaker.h"
#include "controls/QelAccessible.h"
#include "controls/uQelButton.h"
#include "controls/uQelComboBox.h"
#include "controls/uQelDialogs.h"
#include "controls/uQelEdit.h"
#include "controls/uQelLabel.h"
#include "controls/uQelLedTimer.h"
#include "controls/uQelMagnifier.h"
#include "controls/uQelPanel.h"
#include "controls/uQelPopupMenu.h"
#include "controls/uQelSectionTrackBar.h"
#include "controls/uQelSpinEdit.h"
#include "controls/uQelTab.h"
#include "controls/uQelTreeList.h"
#include "online/ufmRing.h"
#include "online/ufmWeb.h"
#include "platform/CodePage.h"
#include "platform/Settings.h"
#include "skin/uQelForm.h"

namespace {

// "标准响度" in the volume box: the ring at this integrated loudness, peaks limited.
constexpr int kEvenLoudnessIndex = 5;
constexpr double kEvenLoudnessLufs = -14.0;
// The seamless loop, on its check button and on the fades it replaces.
QString LoopHint() {
    return TRingMainControls::tr("铃声结尾与开头无缝衔接，循环播放时没有停顿和咔嗒声");
}
QString FadesGiveWay() {
    return TRingMainControls::tr("循环无缝时不淡入淡出");
}
// Group 2 holds the fade and beat checks; the loop check gets a number of its own.
constexpr int kLoopGroup = 3;

constexpr QRgb kOpaqueRed = 0xFFFF0000;
// Milliseconds between ticks of tmrPlay.
constexpr int kPlayInterval = 200;

} // namespace

// Each control is made with its parent, its object name and a rectangle in the parent's
// coordinates. The top-level panels sit at fixed places on the form, and the other controls sit
// inside them.
void TRingMainControls::CreateControls(QWidget* form) {
    tpControlPanel = MakeControl<TQelPanel>(form, "tpControlPanel", {8, 8, 695, 37});
    btnOpen = MakeControl<TQelButton>(tpControlPanel, "btnOpen", {0, 3, 99, 16});
    btnOpen->SetCaption(tr("添加歌曲"));
    btnOpen->setCursor(Qt::PointingHandCursor);
    btnPlayPause = MakeControl<TQelCheckButton>(tpControlPanel, "btnPlayPause", {105, 3, 68, 19});
    btnPlayPause->SetCaption(tr("播放歌曲"));
    btnPlayPause->setEnabled(false);
    btnPopSaveRingToMenu = MakeControl<TQelButton>(tpControlPanel, "btnPopSaveRingToMenu", {236, 3, 66, 16});
    btnPopSaveRingToMenu->SetCaption(tr("保存铃声"));
    btnPopSaveRingToMenu->setEnabled(false);
    btnPopSaveRingToMenu->setCursor(Qt::PointingHandCursor);
    edtSearch = MakeControl<TQelEdit>(tpControlPanel, "edtSearch", {369, 3, 169, 20});
    // Taken only by a click, so the hint is not wiped by the window's first focus.
    edtSearch->setFocusPolicy(Qt::ClickFocus);
    btnSearch = MakeControl<TQelButton>(tpControlPanel, "btnSearch", {552, 3, 68, 16});
    btnSearch->SetCaption(tr("搜索铃声"));
    btnSearch->setCursor(Qt::PointingHandCursor);
    btnHelp = MakeControl<TQelButton>(tpControlPanel, "btnHelp", {668, 3, 24, 16});
    btnHelp->SetCaption(tr("帮助"));
    btnHelp->SetFontColor(0xFF4C618F);

    tpNotAddedSong = MakeControl<TQelPanel>(form, "tpNotAddedSong", {8, 51, 482, 63});
    btnAddSong = MakeControl<TQelButton>(tpNotAddedSong, "btnAddSong", {189, 4, 72, 16});
    btnAddSong->SetCaption(tr("添加歌曲"));

    tpAddedSong = MakeControl<TQelPanel>(form, "tpAddedSong", {7, 51, 483, 63});
    lbFileName = MakeControl<TQelLabel>(tpAddedSong, "lbFileName", {3, 9, 105, 14});
    lbFileName->SetAutoSize(false);
    lbSongInfo = MakeControl<TQelLabel>(tpAddedSong, "lbSongInfo", {218, 9, 135, 14});
    lbSongBitrate = MakeControl<TQelLabel>(tpAddedSong, "lbSongBitrate", {359, 9, 45, 14});
    btnChangeAnother = MakeControl<TQelButton>(tpAddedSong, "btnChangeAnother", {424, 9, 59, 16});
    btnChangeAnother->SetCaption(tr("换一首"));
    lbTryOthers = MakeControl<TQelLabel>(tpAddedSong, "lbTryOthers", {3, 46, 123, 14});
    lbTryOthers->SetCaption(tr("试听其他人制作的铃声"));
    QFont underlined = lbTryOthers->font();
    underlined.setUnderline(true);
    lbTryOthers->setFont(underlined);
    lbTryOthers->setCursor(Qt::PointingHandCursor);

    tpKlingmo = MakeControl<TQelPanel>(form, "tpKlingmo", {8, 132, 482, 148});
    lbRingInfo = MakeControl<TQelLabel>(tpKlingmo, "lbRingInfo", {32, 23, 99, 14});
    lbRingSize = MakeControl<TQelLabel>(tpKlingmo, "lbRingSize", {135, 23, 21, 14});
    lbSizeWarnInfo = MakeControl<TQelLabel>(tpKlingmo, "lbSizeWarnInfo", {162, 23, 135, 14});
    lbSizeWarnInfo->SetCaption(tr("（铃声大小不得超过1M）"));
    lbSizeWarnInfo->SetFontColor(kOpaqueRed);
    lbSizeWarnInfo->hide();
    tbSelectSection = MakeControl<TQelSectionTrackBar>(tpKlingmo, "tbSelectSection", {3, 43, 475, 44});
    // The bar's positions run from 0 to 1000, and ShowNoSong's default section of 150 to 850 lies
    // inside that range.
    tbSelectSection->SetMax(1000);
    tbSelectSection->SetLeftMargin(8);
    tbSelectSection->SetRightMargin(8);
    // Builds one time box. A minute box keeps the spin edit's own step and range, while a second
    // box holds milliseconds, stepping by 100 from -100 to 60000.
    const auto spin = [this](const char* name, QRect r, bool seconds) {
        auto* e = MakeControl<TQelSpinEdit>(tpKlingmo, name, r);
        QFont ef(QStringLiteral(u"宋体"));
        ef.setPixelSize(12);
        e->setFont(ef);
        if (seconds) {
            e->SetIncrement(100);
            e->SetMinValue(-100);
            e->SetMaxValue(60000);
        }
        // In a second box, 12345 shows as "12.3" (12 seconds and 3 tenths). In a minute box, 7
        // shows as "07" and any negative value shows as "00".
        e->SetOnTextFormat([seconds](QObject*, int value, QString& text) {
            // Minutes; or seconds and tenths of the milliseconds within the minute.
            text = seconds ? QString::asprintf("%.2d.%.1d", value / 1000, (value % 1000) / 100)
                           : QString::asprintf("%.2d", std::max(0, value));
        });
        e->setReadOnly(true);
        e->SetValueQuietly(0);
        // Typing a time beats hundreds of arrow presses; a held arrow speeds up for the same reason.
        const TTimeField field = seconds ? TTimeField::Second : TTimeField::Minute;
        // Typed text is read by ParseTimeBoxText for this box's field; it writes the value, and
        // the lambda passes back its result.
        e->SetTypedEntry(true, [field](QObject*, const QString& text, int& value) {
            return ParseTimeBoxText(field, text, value);
        });
        e->Button()->SetSpeedUpFactor(10);
        return e;
    };
    edtCutStartMin = spin("edtCutStartMin", {32, 102, 34, 21}, false);
    edtCutStartSec = spin("edtCutStartSec", {105, 102, 47, 21}, true);
    edtCutEndMin = spin("edtCutEndMin", {218, 102, 34, 21}, false);
    edtCutEndSec = spin("edtCutEndSec", {290, 102, 47, 21}, true);
    ldPlayTime = MakeControl<TQelLedTimer>(tpKlingmo, "ldPlayTime", {368, 102, 78, 21});
    btnCutStart = MakeControl<TQelButton>(tpKlingmo, "btnCutStart", {17, 129, 110, 16});
    btnCutStart->SetCaption(tr("设置起点"));
    btnCutEnd = MakeControl<TQelButton>(tpKlingmo, "btnCutEnd", {142, 129, 110, 16});
    btnCutEnd->SetCaption(tr("设置终点"));
    btnListenRing = MakeControl<TQelButton>(tpKlingmo, "btnListenRing", {266, 129, 110, 16});
    btnListenRing->SetCaption(tr("试听铃声"));
    btnSuggestSection = MakeControl<TQelButton>(tpKlingmo, "btnSuggestSection", {390, 129, 80, 16});
    btnSuggestSection->SetCaption(tr("推荐片段"));
    // The section commands start disabled; ShowRingInfo enables btnListenRing once a section is
    // usable.
    for (TQelButton* b : {btnCutStart, btnCutEnd, btnListenRing, btnSuggestSection}) {
        b->setEnabled(false);
        b->setCursor(Qt::PointingHandCursor);
    }

    tpRingSaveConfig = MakeControl<TQelPanel>(form, "tpRingSaveConfig", {8, 306, 482, 135});
    cbHeadFade = MakeControl<TQelCheckButton>(tpRingSaveConfig, "cbHeadFade", {3, 25, 74, 19});
    cbHeadFade->SetCaption(tr(" 曲首淡入"));
    edtHeadFade = MakeControl<TQelEdit>(tpRingSaveConfig, "edtHeadFade", {72, 25, 53, 20});
    cbTailFade = MakeControl<TQelCheckButton>(tpRingSaveConfig, "cbTailFade", {3, 68, 74, 19});
    cbTailFade->SetCaption(tr(" 曲尾淡出"));
    edtTailFade = MakeControl<TQelEdit>(tpRingSaveConfig, "edtTailFade", {72, 68, 53, 20});
    cbSnapToBeat = MakeControl<TQelCheckButton>(tpRingSaveConfig, "cbSnapToBeat", {3, 104, 74, 19});
    cbSnapToBeat->SetCaption(tr(" 对齐节拍"));
    for (TQelCheckButton* c : {cbHeadFade, cbTailFade, cbSnapToBeat}) {
        c->SetGroupIndex(2);
        c->setCursor(Qt::PointingHandCursor);
    }
    for (TQelEdit* e : {edtHeadFade, edtTailFade}) {
        // Fade lengths start at 2000 ms, and ReadRenderSettings raises any value below 200 to 200.
        e->setText(QStringLiteral("2000"));
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    // Below the two rows of settings beside the beat snap, where a skin that does not place it
    // leaves room.
    cbLoop = MakeControl<TQelCheckButton>(tpRingSaveConfig, "cbLoop", {90, 104, 74, 19});
    cbLoop->SetCaption(tr(" 循环无缝"));
    cbLoop->setToolTip(LoopHint());
    cbLoop->SetGroupIndex(kLoopGroup); // a group of its own: it toggles on each click
    cbLoop->setCursor(Qt::PointingHandCursor);
    lbLoopNote = MakeControl<TQelLabel>(tpRingSaveConfig, "lbLoopNote", {170, 106, 180, 14});
    lbLoopNote->SetCaption(FadesGiveWay());
    lbLoopNote->hide();
    cbxRingFormat = MakeControl<TQelComboBox>(tpRingSaveConfig, "cbxRingFormat", {205, 27, 56, 20});
    // ReadRenderSettings maps the selected index through TRingSection's format index constants,
    // and any index it does not list becomes MP3, so this order has to agree with those constants.
    cbxRingFormat->addItems(
        {QStringLiteral("MP3"), QStringLiteral("WAV"), QStringLiteral("M4R"), QStringLiteral("OGG")});
    cbxRingFormat->setCursor(Qt::PointingHandCursor);
    lbRingQuality = MakeControl<TQelLabel>(tpRingSaveConfig, "lbRingQuality", {142, 69, 63, 14});
    lbRingQuality->SetCaption(tr("铃声质量："));
    cbxRingQuality = MakeControl<TQelComboBox>(tpRingSaveConfig, "cbxRingQuality", {205, 61, 70, 20});
    cbxChannel = MakeControl<TQelComboBox>(tpRingSaveConfig, "cbxChannel", {368, 28, 78, 20});
    // Index 0 gives one channel and index 1 gives two, through the +1 in ReadRenderSettings.
    cbxChannel->addItems({tr("单声道"), tr("双声道")});
    cbxAmplifyVolume = MakeControl<TQelComboBox>(tpRingSaveConfig, "cbxAmplifyVolume", {367, 64, 74, 20});
    // The last item is kEvenLoudnessIndex (5), which ReadRenderSettings treats as a loudness
    // target; it turns every other index into a volume factor.
    cbxAmplifyVolume->addItems(
        {tr("原始"), tr("0.5倍"), tr("1.0倍"), tr("1.5倍"), tr("2.0倍"), tr("标准响度")});

    btnSendToPhone = MakeControl<TQelButton>(form, "btnSendToPhone", {197, 447, 108, 16});
    btnSendToPhone->SetCaption(tr("保存并发送到手机"));
    btnSendToPhone->setEnabled(false);
    btnSendToPhone->setCursor(Qt::PointingHandCursor);
    tab = MakeControl<TQelTabControl>(form, "tab", {496, 60, 209, 31});
    pnlSidePage = MakeControl<TQelPanel>(form, "pnlSidePage", {496, 95, 195, 395});
    // Created last, so that it lies over the panels while it shows (hidden until a thumb moves).
    mgSelectSection = MakeControl<TQelMagnifier>(form, "mgSelectSection", {});
    mgSelectSection->SetTrackBar(tbSelectSection);

    // Parented to the form, like the dialogs and the menu below, so the form deletes them with
    // itself.
    tmrPlay = new QTimer(form);
    tmrPlay->setInterval(kPlayInterval);
    odOpen = new TQelOpenDialog(form);
    odOpen->FilterIndex = 1;
    sdOutFile = new TQelSaveDialog(form);
    sdOutFile->FilterIndex = 1;
    menuSaveRingTo = new TQelPopupMenu(form);
    menuSaveRingTo->setObjectName(QStringLiteral("menuSaveRingTo"));
    QAction* local = menuSaveRingTo->addAction(tr("保存到本地"));
    local->setObjectName(QStringLiteral("btnSaveRingToLocal"));
    QAction* space = menuSaveRingTo->addAction(tr("保存到个人空间"));
    space->setObjectName(QStringLiteral("btnSaveRingToFreeSpace"));
    // Only this action carries data (1); the local action's data stays empty, which tells the two
    // apart.
    space->setData(1);
}

// Runs after CreateControls, since it reads every control that CreateControls made.
void TRingMainControls::SetUpAccessibility() {
    // Shortcuts are shown where the mouse finds the command; the window binds them.
    const auto tip = [](QWidget* w, const QString& text) { w->setToolTip(text); };
    tip(btnOpen, tr("添加歌曲 (Ctrl+O)"));
    tip(btnAddSong, tr("添加歌曲 (Ctrl+O)"));
    tip(btnChangeAnother, tr("换一首歌曲 (Ctrl+O)"));
    tip(btnPlayPause, tr("播放/暂停 (空格)"));
    tip(btnPopSaveRingToMenu, tr("保存铃声 (Ctrl+S 保存到本地)"));
    tip(edtSearch, tr("输入歌曲名或歌手 (Ctrl+F)"));
    tip(btnSearch, tr("搜索铃声 (Ctrl+F 到搜索框)"));
    tip(btnHelp, tr("帮助 (F1)"));
    tip(btnCutStart, tr("在播放位置设置起点 (I)"));
    tip(btnCutEnd, tr("在播放位置设置终点 (O)"));
    tip(btnListenRing, tr("试听铃声 (P)"));
    tip(btnSendToPhone, tr("保存并发送到手机 (Ctrl+Shift+S)"));
    tip(tbSelectSection,
        tr("Tab 在起点、终点、播放位置之间切换；←/→ 移动 0.1 秒，Shift+←/→ 移动 1 秒，Home/End 到两端"));

    // Controls without a caption of their own are named for what they hold.
    edtSearch->setAccessibleName(tr("搜索歌曲名或歌手"));
    tbSelectSection->setAccessibleName(tr("铃声片段"));
    edtCutStartMin->setAccessibleName(tr("起点分钟"));
    edtCutStartSec->setAccessibleName(tr("起点秒"));
    edtCutEndMin->setAccessibleName(tr("终点分钟"));
    edtCutEndSec->setAccessibleName(tr("终点秒"));
    ldPlayTime->setAccessibleName(tr("播放时间"));
    edtHeadFade->setAccessibleName(tr("淡入毫秒数"));
    edtTailFade->setAccessibleName(tr("淡出毫秒数"));
    cbxRingFormat->setAccessibleName(tr("铃声格式"));
    // The quality box has its caption beside it.
    cbxRingQuality->setAccessibleName(AccessibleCaption(lbRingQuality->Caption()).remove(QChar(0xFF1A)));
    cbxChannel->setAccessibleName(tr("声道"));
    cbxAmplifyVolume->setAccessibleName(tr("音量"));
    tab->setAccessibleName(tr("侧栏"));

    // The play button shows its state (a toggle); the save button opens a menu.
    SetAccessibleRole(btnPlayPause, QAccessible::PushButton);
    SetAccessibleRole(btnPopSaveRingToMenu, QAccessible::ButtonMenu);
    // The link is reached by Tab like the buttons.
    lbTryOthers->setFocusPolicy(Qt::TabFocus);
    // Taken by Tab as well as by a click: the hint goes when it has the focus, as before.
    edtSearch->setFocusPolicy(Qt::StrongFocus);
}

// The side frames and the skin's close button are added only when they exist, so before
// CreateSidePages the chain ends at tab.
QList<QWidget*> TRingMainControls::TabOrder() const {
    QList<QWidget*> order{btnOpen, btnPlayPause, btnPopSaveRingToMenu, edtSearch, btnSearch, btnHelp,
                          // the song: one panel or the other shows
                          btnAddSong, btnChangeAnother, lbTryOthers,
                          // the section: the suggestion stands on the length line, above the bar
                          btnSuggestSection, tbSelectSection, edtCutStartMin, edtCutStartSec, edtCutEndMin,
                          edtCutEndSec, btnCutStart, btnCutEnd, btnListenRing,
                          // the settings, row by row
                          cbHeadFade, edtHeadFade, cbxRingFormat, cbxChannel, cbTailFade, edtTailFade,
                          cbxRingQuality, cbxAmplifyVolume, cbSnapToBeat, cbLoop, btnSendToPhone, tab};
    if (RingFrame) order << RingFrame->lbRing;
    if (WebFrame) order << WebFrame;
    if (Skin && Skin->CloseButton()) order << Skin->CloseButton();
    return order;
}

void TRingMainControls::SetUpTabOrder() {
    const QList<QWidget*> order = TabOrder();
    // Each widget is linked to the one before it; a list of one widget or none sets nothing.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

// Turns "mm:ss" into words: "01:05" gives "1 分 5 秒" and "00:30" gives "30 秒". Text without exactly
// one colon, such as "1:02:03", comes back unchanged, and a part that is not a number counts as 0.
QString SpokenLength(const QString& mmss) {
    const QStringList parts = mmss.split(QLatin1Char(':'));
    if (parts.size() != 2) return mmss;
    const int minutes = parts[0].toInt(), seconds = parts[1].toInt();
    if (minutes == 0) return QCoreApplication::translate("TRingMainControls", "%1 秒").arg(seconds);
    return QCoreApplication::translate("TRingMainControls", "%1 分 %2 秒").arg(minutes).arg(seconds);
}

// Truncates to tenths rather than rounding. For example, 65432 ms gives 654 tenths; that is 1
// minute with 54 tenths left, so the result is "1 分 5.4 秒". A negative time reads as "0.0 秒".
QString SpokenTime(int64_t ms) {
    if (ms < 0) ms = 0;
    const int64_t tenths = ms / 100;
    const int64_t minutes = tenths / 600;
    const QString seconds =
        QString::asprintf("%d.%d", static_cast<int>(tenths % 600 / 10), static_cast<int>(tenths % 10));
    if (minutes == 0) return QCoreApplication::translate("TRingMainControls", "%1 秒").arg(seconds);
    return QCoreApplication::translate("TRingMainControls", "%1 分 %2 秒").arg(minutes).arg(seconds);
}

// Resets everything to the state with no song open: a section from 150 to 850, stereo, the first
// format, quality and volume items, and the search hint as the box's text.
void TRingMainControls::ShowNoSong() {
    lbRingInfo->SetCaption(tr("未截取"));
    lbRingSize->SetCaption(QString());
    lbFileName->SetCaption(tr("未读取"));
    lbSongInfo->SetCaption(QString());
    lbSongBitrate->SetCaption(QString());
    cbxRingFormat->setCurrentIndex(0);
    lbRingQuality->show();
    cbxRingQuality->show();
    cbxRingQuality->addItems({tr("默认"), tr("一般"), tr("标准"), tr("很好")});
    cbxRingQuality->setCurrentIndex(0);
    cbxAmplifyVolume->setCurrentIndex(0);
    tbSelectSection->SetStartPos(150);
    tbSelectSection->SetEndPos(850);
    cbxChannel->setCurrentIndex(1);
    edtSearch->setText(SearchHint());
}

// The hint is the search box's actual text, set there by ShowNoSong, not a placeholder.
QString SearchHint() {
    return TRingMainControls::tr("输入歌曲名或歌手");
}

// For each of the two face names, gives the families that are tried in the listed order when that
// face is missing; 宋体 is the face the time boxes ask for.
void RegisterFontSubstitutes() {
    QFont::insertSubstitutions(QStringLiteral(u"宋体"),
                               {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Serif CJK SC")});
    QFont::insertSubstitutions(QStringLiteral("Times New Roman"),
                               {QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif"),
                                QStringLiteral("Noto Serif CJK SC")});
}

// A checked fade is at least 200 ms: "50", or text that is not a number (toInt gives 0), becomes
// 200, while "3000" stays 3000. An unchecked fade is 0.
TRingRenderSettings TRingMainControls::ReadRenderSettings(const TRingSection& section) const {
    const auto fade = [](TQelCheckButton* check, TQelEdit* edit) {
        return check->Checked() ? std::max(200, edit->text().toInt()) : 0;
    };
    TRingRenderSettings s;
    switch (cbxRingFormat->currentIndex()) {
    case TRingSection::kFormatWaveIndex:
        s.Format = kFormatWave;
        break;
    case TRingSection::kFormatM4rIndex:
        s.Format = kFormatM4r;
        break;
    case TRingSection::kFormatOggIndex:
        s.Format = kFormatOgg;
        break;
    default:
        s.Format = kFormatMp3;
        break;
    }
    s.RingBitrate = section.RingBitrate();
    s.Loop = cbLoop->Checked();
    // The loop's cross-fade takes the place of the fades.
    s.FadeInMs = s.Loop ? 0 : fade(cbHeadFade, edtHeadFade);
    s.FadeOutMs = s.Loop ? 0 : fade(cbTailFade, edtTailFade);
    // This item keeps the volume unchanged and asks for an integrated loudness of
    // kEvenLoudnessLufs instead of a factor.
    if (cbxAmplifyVolume->currentIndex() == kEvenLoudnessIndex) {
        s.Volume = kUnchangedVolume;
        s.LoudnessLufs = kEvenLoudnessLufs;
    } else {
        // Index i gives (i × 0.5 + 1) times kUnchangedVolume, so index 0 gives 1.0×, 2 gives 2.0×
        // and 4 gives 3.0×. The max keeps the result from falling below unchanged, which also
        // covers index -1.
        s.Volume =
            std::max(kUnchangedVolume,
                     static_cast<int>((cbxAmplifyVolume->currentIndex() * 0.5 + 1.0) * kUnchangedVolume));
    }
    // An empty box (index -1) falls back to stereo.
    s.Channels = cbxChannel->currentIndex() < 0 ? 2 : cbxChannel->currentIndex() + 1;
    // The start and end come from the section's render bounds, not from the spin boxes.
    s.StartMs = section.RenderStart();
    s.EndMs = section.RenderEnd();
    return s;
}

// Mirrors ReadRenderSettings, which drops the fades when the loop is on: the fade controls are
// disabled and given the reason as a tooltip, and the note is shown.
void TRingMainControls::ShowLoopChoice() {
    const bool fades = !cbLoop->Checked();
    for (QWidget* w : std::initializer_list<QWidget*>{cbHeadFade, edtHeadFade, cbTailFade, edtTailFade}) {
        w->setEnabled(fades);
        w->setToolTip(fades ? QString() : FadesGiveWay());
    }
    // Beside the check, wherever the skin put it, in the muted colour of the settings' captions.
    lbLoopNote->SetFontColor(lbRingQuality->FontColor());
    // With cbLoop 19 px high, the 14 px note sits (19 − 14) / 2 = 2 px lower than it and 6 px to
    // its right.
    lbLoopNote->setGeometry(cbLoop->x() + cbLoop->width() + 6, cbLoop->y() + (cbLoop->height() - 14) / 2, 180,
                            14);
    lbLoopNote->setVisible(!fades);
}

// The target keeps its own width but takes the source's top and height, placed right after the
// source, so the two read as one line.
void TRingMainControls::CatLabelViaSrcCaption(TQelLabel* source, TQelLabel* target, const QString& text) {
    target->SetCaption(text);
    target->setGeometry(source->x() + source->width(), source->y(), target->width(), source->height());
}

// The colour is reset first so that a size back at 1024 KB or less loses its red. A size above
// 1024 KB, such as 1025, is too big; together with overIPhoneLimit_, this picks one of three
// warning texts.
void TRingMainControls::ShowSizeWarning(int32_t kb) {
    lbRingSize->SetFontColor(lbRingInfo->FontColor());
    if (kb > 1024) lbRingSize->SetFontColor(kOpaqueRed);
    // The iPhone's limit is a warning like the size's: in the same place and colour after the size.
    const bool tooBig = kb > 1024;
    if (tooBig || overIPhoneLimit_) {
        const QString text = !overIPhoneLimit_ ? tr("（铃声大小不得超过1M）")
                             : tooBig          ? tr("（iPhone 须短于30秒，大小不得超过1M）")
                                               : tr("（iPhone 须短于30秒）");
        lbSizeWarnInfo->SetCaption(text);
        // The warning widens to fit its text plus 2 px but never narrows, and it starts 5 px after
        // the size label.
        const int needed = QFontMetrics(lbSizeWarnInfo->font()).horizontalAdvance(text) + 2;
        lbSizeWarnInfo->setGeometry(lbRingInfo->x() + lbRingInfo->width() + lbRingSize->width() + 5,
                                    lbSizeWarnInfo->y(), std::max(lbSizeWarnInfo->width(), needed),
                                    lbSizeWarnInfo->height());
    }
    lbSizeWarnInfo->setVisible(tooBig || overIPhoneLimit_);
}

void TRingMainControls::ShowRingInfo(const TRingInfo& info, bool overIPhoneLimit) {
    switch (info.Kind) {
    // Leaves every control as it is.
    case TRingInfo::TKind::Unchanged:
        return;
    case TRingInfo::TKind::Void:
        btnPopSaveRingToMenu->setEnabled(false);
        btnSendToPhone->setEnabled(false);
        spokenLength_.clear();
        lbRingInfo->setAccessibleName(QString());
        lbRingInfo->SetCaption(tr("未截取"));
        lbRingSize->SetCaption(QString());
        // No section, no size: nothing to warn of, no stretch on the track shown as marked.
        overIPhoneLimit_ = false;
        lbSizeWarnInfo->hide();
        tbSelectSection->SetSectionShown(false);
        btnListenRing->setEnabled(false);
        return;
    case TRingInfo::TKind::Length:
        tbSelectSection->SetSectionShown(true);
        ShowLengthLine(info.LengthText, info.SizeKB, overIPhoneLimit);
        // Save, send and listen follow Usable, while the section stays marked on the bar either
        // way.
        btnPopSaveRingToMenu->setEnabled(info.Usable);
        btnSendToPhone->setEnabled(info.Usable);
        btnListenRing->setEnabled(info.Usable);
        return;
    }
}

void TRingMainControls::ShowLengthLine(const QString& text, int32_t kb, bool overIPhoneLimit) {
    // An iPhone hides a ring of 30 s or more: the warning after the size says so.
    overIPhoneLimit_ = overIPhoneLimit;
    lbRingInfo->SetCaption(tr("时长 %1，大小").arg(text));
    CatLabelViaSrcCaption(lbRingInfo, lbRingSize, QStringLiteral("%1KB").arg(kb));
    ShowSizeWarning(kb);
    spokenLength_ = SpokenLength(text);
    SpeakLengthLine();
}

void TRingMainControls::SpeakLengthLine() {
    if (spokenLength_.isEmpty()) return;
    // The whole line in one, as it is read aloud: "时长 30 秒，大小 469KB" and the warning after it.
    QString spoken = tr("时长 %1，大小 %2").arg(spokenLength_, lbRingSize->Caption());
    // isVisibleTo the parent asks only whether the warning itself is shown, whether or not the
    // window is on screen.
    if (lbSizeWarnInfo->isVisibleTo(lbSizeWarnInfo->parentWidget()))
        spoken += AccessibleCaption(lbSizeWarnInfo->Caption());
    lbRingInfo->setAccessibleName(spoken);
    // Screen readers learn of the new name only through this event, which is sent only while
    // accessibility is active.
    if (QAccessible::isActive()) {
        QAccessibleEvent ev(lbRingInfo, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&ev);
    }
}

void TRingMainControls::ShowSongFacts(int seconds, int channels, int sampleRate, int32_t sourceBitrate) {
    const QString channelWord = channels == 2 ? tr("双") : tr("单");
    // The source bitrate is kept on the quality box as its "Tag" property.
    cbxRingQuality->setProperty("Tag", sourceBitrate);
    lbSongInfo->SetCaption(
        tr("%1，%2声道，%3Hz，").arg(FormatDuration(seconds), channelWord).arg(sampleRate));
    CatLabelViaSrcCaption(lbSongInfo, lbSongBitrate, QStringLiteral("%1kbps").arg(sourceBitrate));
    // A low source rate makes a poor ring: say so and offer another song.
    if (sourceBitrate >= 80) {
        lbSongBitrate->SetFontColor(lbRingInfo->FontColor());
        btnChangeAnother->hide();
    } else {
        lbSongBitrate->SetFontColor(kOpaqueRed);
        btnChangeAnother->show();
    }
}

void TRingMainControls::ShowOpenFailed() {
    // Clears the play time and the ring line, and puts the error text in the song line.
    ldPlayTime->SetTime(0);
    lbSongInfo->SetCaption(tr("打开文件失败！"));
    lbSongBitrate->SetCaption(QString());
    lbRingSize->SetCaption(QString());
    lbRingInfo->SetCaption(tr("未截取"));
}

void TRingMainControls::CreateSidePages(const QString& programFolder,
                                        const std::function<void(const QString&)>& showWebPage,
                                        bool browserNow) {
    const QRect bounds(QPoint(0, 0), pnlSidePage->size());
    // Both frames fill pnlSidePage. The hot ring list comes from the "Recommand" setting, and the
    // web page's address comes from "Pinda", converted from GBK.
    RingFrame = new TfmRing(pnlSidePage, programFolder);
    RingFrame->setGeometry(bounds);
    RingFrame->ShowWebPage = showWebPage;
    RingFrame->show();
    RingFrame->LoadHotRings(platform::ReadSetting(programFolder, "Recommand"));
    WebFrame =
        new TfmWeb(pnlSidePage, browserNow ? TfmWeb::TBrowserStart::Now : TfmWeb::TBrowserStart::Later);
    WebFrame->setGeometry(bounds);
    WebFrame->hide();
    WebFrame->SetAutoNavigate(true);
    WebFrame->SetUrl(platform::FromGbk(platform::ReadSetting(programFolder, "Pinda")));
    tab->AddTab(tr("精品推荐"), RingFrame);
    tab->AddTab(tr("铃声淘不尽"), WebFrame);
    // The list is read by the name of its tab.
    RingFrame->lbRing->setAccessibleName(AccessibleCaption(tab->Tab(0).Caption));
    // Index 1 makes the web page the first tab shown.
    tab->SetTabIndex(1);
    // No tab was chosen when the list was shown: it would stay under the page, reached by Tab and
    // read by a screen reader though nobody sees it.
    RingFrame->hide();
}

void TRingMainControls::HideSidePage() {
    // When the current tab has no frame, or its frame is not a QWidget, there is nothing to hide.
    if (auto* frame = qobject_cast<QWidget*>(tab->TabFrame(tab->TabIndex()))) frame->hide();
}

void TRingMainControls::ShowSidePage(const QString& programFolder) {
    auto* frame = qobject_cast<QWidget*>(tab->TabFrame(tab->TabIndex()));
    if (!frame) return;
    frame->show();
    if (frame == RingFrame)
        RingFrame->LoadHotRings(platform::ReadSetting(programFolder, "Recommand")); // a fresh list each time
    else
        frame->update();
}

// Re-chains each value label after its caption label only when the value label holds text. It
// reapplies the same 80 kbps colour rule as ShowSongFacts, and the same size warning.
void TRingMainControls::RelayLabelLines(int32_t sourceBitrate, int32_t kb) {
    if (!lbSongBitrate->Caption().isEmpty()) {
        CatLabelViaSrcCaption(lbSongInfo, lbSongBitrate, lbSongBitrate->Caption());
        lbSongBitrate->SetFontColor(sourceBitrate >= 80 ? lbRingInfo->FontColor() : kOpaqueRed);
    }
    if (!lbRingSize->Caption().isEmpty()) {
        CatLabelViaSrcCaption(lbRingInfo, lbRingSize, lbRingSize->Caption());
        ShowSizeWarning(kb);
    }
}

void TRingMainControls::ShowSizeAndLoudness(int32_t kb, double lufs) {
    // For example, 469 KB at -14.04 LUFS reads "469KB，-14.0 LUFS", with one decimal. The spoken
    // line then takes this caption together with the length last passed to ShowLengthLine.
    CatLabelViaSrcCaption(lbRingInfo, lbRingSize, tr("%1KB，%2 LUFS").arg(kb).arg(lufs, 0, 'f', 1));
    ShowSizeWarning(kb);
    SpeakLengthLine();
}
