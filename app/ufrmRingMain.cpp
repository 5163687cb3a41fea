#include "app/ufrmRingMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMimeData>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/UUserActionsAnalyser.h"
#include "app/UUserActionsAnalysingDefines.h"
#include "app/ZTCmdStream.h"
#include "app/uExeInterface.h"
#include "audio/uDiskManager.h"
#include "audio/uMP3Encoder.h"
#include "audio/uRingMaker.h"
#include "audio/uZEZadede.h"
#include "audio/ufrmExportProgress.h"
#include "controls/uQelButton.h"
#include "controls/uQelComboBox.h"
#include "controls/uQelDialogs.h"
#include "controls/uQelEdit.h"
#include "controls/uQelLabel.h"
#include "controls/uQelLedTimer.h"
#include "controls/uQelPanel.h"
#include "controls/uQelPopupMenu.h"
#include "controls/uQelSpinEdit.h"
#include "controls/uQelTab.h"
#include "platform/CodePage.h"
#include "platform/DebugLog.h"
#include "platform/Dialogs.h"
#include "platform/Numeric.h"
#include "platform/WindowChannel.h"
#include "skin/uQelForm.h"

namespace {

constexpr QRgb kOpaqueRed = 0xFFFF0000;
constexpr int kPlayInterval = 200;
constexpr int kListenInterval = 50;
const QString kAudioPatterns = QStringLiteral(
    "*.ZTM;*.MP1;*.MP2;*.MP3;*.WMA;*.WAV;*.OGG;*.MP4;*.M4A;*.AAC;*.AA;*.APE;*.M3U;*.FLAC;*.FLA;*.CUE;*.CDA;"
    "*.ZTL;*.MPC;*.MP+;*.AIF;*.AIFC;*.AIFF;*.MID;*.MIDI;*.RMI;*.SND;*.AU;*.AC3;*.A52;*.DTS;*.DTSWAV;");

QString OpenFilter() {
    return QStringLiteral(u"所有音频文件|") + kAudioPatterns +
           QStringLiteral(
               u"|所有文件|*.*|AAC音乐文件(*.aac;*.aa)|*.aac;*.aa|AC3音乐文件(*.ac3;*.a52)|*.ac3;*.a52|"
               u"AIFF音乐文件(*.aif;*.aifc;*.aiff)|*.aif;*.aifc;*.aiff|APE无损音频文件(*.ape)|*.ape|"
               u"AU音乐文件(*.au;*.snd)|*.au;*.snd|CUE音频索引文件(*.cue)|*.cue|CD音轨文件(*.cda)|*.cda|"
               u"DTS音乐文件(*.dts;*.dtswav)|*.dts;*.dtswav|FLAC无损音频文件(*.flac;*.fla)|*.flac;*.fla|"
               u"ZTM音乐文件(*.ztm)|*.ztm|ZTL动感歌词文件(*.ztl)|*.ztl|MIDI文件(*.mid;*.midi;*.rmi)|*.mid;*."
               u"midi;*"
               u".rmi|MP3音乐文件(*.mp3)|*.mp3|MP4音乐文件(*.m4a;*.mp4)|*.m4a;*.mp4|Musepack音乐文件(*.mpc;*."
               u"mp+)|"
               u"*.mpc;*.mp+|OGG音乐文件(*.ogg)|*.ogg|Wave音乐文件(*.wav)|*.wav|Window "
               u"Media音乐文件(*.wma)|*.wma|");
}

const QString kHint = QStringLiteral(u"提示");
const QString kProgramTitle = QStringLiteral("VornTone");

template <typename T> T* Make(QWidget* parent, const char* name, QRect bounds) {
    auto* w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(bounds);
    return w;
}

platform::MsgResult Notice(QWidget* owner, const QString& text) {
    return platform::MessageBoxes().Show(owner, text, kHint, platform::MsgIcon::Information,
                                         platform::MsgButtons::Ok);
}

} // namespace

std::function<void(int)> TfrmRingMain::FatalExit = [](int code) { std::_Exit(code); };

void RegisterFontSubstitutes() {
    QFont::insertSubstitutions(QStringLiteral(u"宋体"),
                               {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Serif CJK SC")});
    QFont::insertSubstitutions(QStringLiteral("Times New Roman"),
                               {QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif"),
                                QStringLiteral("Noto Serif CJK SC")});
}

// ============================================================================================
// Creation and shutdown
// ============================================================================================

TfrmRingMain::TfrmRingMain(const TRingMainPaths& paths, QWidget* parent,
                           const std::function<void()>& librariesReady)
    : QWidget(parent), paths_(paths), save_(this, paths) {
    setObjectName(QStringLiteral("frmRingMain"));
    setWindowTitle(kProgramTitle);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    QFont f(QStringLiteral(u"宋体"));
    f.setPixelSize(12);
    setFont(f);
    resize(703, 493);
    setAcceptDrops(true);

    // 1. Program-wide objects; the window channel is what the host and a second start talk to. The
    // player and the ring maker come last (below): nothing before needs them, and the libraries
    // behind them load on another thread while the controls and the skin are built.
    usage_ = std::make_unique<TUserActionsAnalyser>(paths_.ProgramFolder);
    endpoint_ = new platform::TWindowEndpoint(this);
    endpoint_->OnMessage = [this](uint32_t msg, uintptr_t, intptr_t) { AppEvtMessage(msg); };
    endpoint_->OnCopyData = [this](uintptr_t dwData, const QByteArray& data) {
        HostOpenCommand(dwData, data);
    };
    TExeInterfaceBlock block{};
    ReadExeInterface(block);
    block.RingMakerWindow = endpoint_->Handle();
    WriteExeInterface(block, EIS_WINDOW);

    // 2. Song and ring controls.
    CreateControls();
    SetUpSongControls();
    BindEvents();
    // 3, 4. Side tabs (their pages come with the service frames).
    SetUpSideTabs();
    // 5. From here on a second start finds this window.
    mapping_.Publish(endpoint_->Handle());
    // 6. Skin.
    Skin = new TQelForm(this);
    Skin->SetCommonName(QStringLiteral("TQelForm"));
    Skin->SetCanSize(false);
    Skin->OnChangSkinPos = [this](QObject*, QRect& r) { SkinChangSkinPos(r); };
    Skin->OnSkinChanged = [this](QObject*, const TSkinItem*, bool) { ShowFileName(); };
    Skin->SetAttached(this);
    SkinManager()->Register(this, true);
    LoadHostSkin();

    if (librariesReady) librariesReady();
    player_ = std::make_unique<TZEZadede>();
    ringMaker_ = std::make_unique<TRingMaker>();
    save_.Maker = ringMaker_.get();
    save_.Dialog = sdOutFile;
    save_.Settings = [this] { return RenderSettings(); };
    save_.OnBeforeRender = [this] {
        player_->Pause();
        tmrPlay->stop();
        tbSelectSection->SetPos(0);
    };
    player_->SetOption(1, 0);
    player_->OnStateChange = [this](TZEZadede*, uint8_t state) { PlayerStateChanged(state); };
    player_->SetVolume(100);

    // Centred on the desktop at start.
    if (QScreen* s = screen()) move(s->geometry().center() - QPoint(width() / 2, height() / 2));
}

TfrmRingMain::~TfrmRingMain() {
    FormDestroy();
}

void TfrmRingMain::FormDestroy() {
    if (destroyed_) return;
    destroyed_ = true;
    SkinManager()->Unregister(this);
    tmrPlay->stop();
    // Player and ring maker go first, so no notice reaches a half-destroyed window.
    if (player_) player_->OnStateChange = nullptr;
    player_.reset();
    ringMaker_.reset();
    // The counts are written even when that fails; the remaining steps must run regardless.
    if (!usage_->SaveToFile(false)) platform::DebugOutput(QStringLiteral("klingmo.dat could not be written"));
    usage_.reset();
    QFile::remove(TempRingFile());
    mapping_.Close();
}

uint32_t TfrmRingMain::WindowHandle() const {
    return endpoint_ ? endpoint_->Handle() : 0;
}

void TfrmRingMain::CreateControls() {
    tpControlPanel = Make<TQelPanel>(this, "tpControlPanel", {8, 8, 695, 37});
    btnOpen = Make<TQelButton>(tpControlPanel, "btnOpen", {0, 3, 99, 16});
    btnOpen->SetCaption(QStringLiteral(u"添加歌曲"));
    btnOpen->setCursor(Qt::PointingHandCursor);
    btnPlayPause = Make<TQelCheckButton>(tpControlPanel, "btnPlayPause", {105, 3, 68, 19});
    btnPlayPause->SetCaption(QStringLiteral(u"播放歌曲"));
    btnPlayPause->setEnabled(false);
    btnPopSaveRingToMenu = Make<TQelButton>(tpControlPanel, "btnPopSaveRingToMenu", {236, 3, 66, 16});
    btnPopSaveRingToMenu->SetCaption(QStringLiteral(u"保存铃声"));
    btnPopSaveRingToMenu->setEnabled(false);
    btnPopSaveRingToMenu->setCursor(Qt::PointingHandCursor);
    edtSearch = Make<TQelEdit>(tpControlPanel, "edtSearch", {369, 3, 169, 20});
    // Taken only by a click, so the hint is not wiped by the window's first focus.
    edtSearch->setFocusPolicy(Qt::ClickFocus);
    btnSearch = Make<TQelButton>(tpControlPanel, "btnSearch", {552, 3, 68, 16});
    btnSearch->SetCaption(QStringLiteral(u"搜索铃声"));
    btnSearch->setCursor(Qt::PointingHandCursor);
    btnHelp = Make<TQelButton>(tpControlPanel, "btnHelp", {668, 3, 24, 16});
    btnHelp->SetCaption(QStringLiteral(u"帮助"));
    btnHelp->SetFontColor(0xFF4C618F);

    tpNotAddedSong = Make<TQelPanel>(this, "tpNotAddedSong", {8, 51, 482, 63});
    btnAddSong = Make<TQelButton>(tpNotAddedSong, "btnAddSong", {189, 4, 72, 16});
    btnAddSong->SetCaption(QStringLiteral(u"添加歌曲"));

    tpAddedSong = Make<TQelPanel>(this, "tpAddedSong", {7, 51, 483, 63});
    lbFileName = Make<TQelLabel>(tpAddedSong, "lbFileName", {3, 9, 105, 14});
    lbFileName->SetAutoSize(false);
    lbSongInfo = Make<TQelLabel>(tpAddedSong, "lbSongInfo", {218, 9, 135, 14});
    lbSongBitrate = Make<TQelLabel>(tpAddedSong, "lbSongBitrate", {359, 9, 45, 14});
    btnChangeAnother = Make<TQelButton>(tpAddedSong, "btnChangeAnother", {424, 9, 59, 16});
    btnChangeAnother->SetCaption(QStringLiteral(u"换一首"));
    lbTryOthers = Make<TQelLabel>(tpAddedSong, "lbTryOthers", {3, 46, 123, 14});
    lbTryOthers->SetCaption(QStringLiteral(u"试听其他人制作的铃声"));
    QFont underlined = lbTryOthers->font();
    underlined.setUnderline(true);
    lbTryOthers->setFont(underlined);
    lbTryOthers->setCursor(Qt::PointingHandCursor);

    tpKlingmo = Make<TQelPanel>(this, "tpKlingmo", {8, 132, 482, 148});
    lbRingInfo = Make<TQelLabel>(tpKlingmo, "lbRingInfo", {32, 23, 99, 14});
    lbRingSize = Make<TQelLabel>(tpKlingmo, "lbRingSize", {135, 23, 21, 14});
    lbSizeWarnInfo = Make<TQelLabel>(tpKlingmo, "lbSizeWarnInfo", {162, 23, 135, 14});
    lbSizeWarnInfo->SetCaption(QStringLiteral(u"（铃声大小不得超过1M）"));
    lbSizeWarnInfo->SetFontColor(kOpaqueRed);
    lbSizeWarnInfo->hide();
    tbSelectSection = Make<TQelSectionTrackBar>(tpKlingmo, "tbSelectSection", {3, 43, 475, 44});
    tbSelectSection->SetMax(1000);
    tbSelectSection->SetLeftMargin(8);
    tbSelectSection->SetRightMargin(8);
    const auto spin = [this](const char* name, QRect r, bool seconds) {
        auto* e = Make<TQelSpinEdit>(tpKlingmo, name, r);
        QFont ef(QStringLiteral(u"宋体"));
        ef.setPixelSize(12);
        e->setFont(ef);
        if (seconds) {
            e->SetIncrement(100);
            e->SetMinValue(-100);
            e->SetMaxValue(60000);
        }
        e->SetOnTextFormat([seconds](QObject*, int value, QString& text) {
            // Minutes; or seconds and tenths of the milliseconds within the minute.
            text = seconds ? QString::asprintf("%.2d.%.1d", value / 1000, (value % 1000) / 100)
                           : QString::asprintf("%.2d", std::max(0, value));
        });
        e->setReadOnly(true);
        e->SetValueQuietly(0);
        return e;
    };
    edtCutStartMin = spin("edtCutStartMin", {32, 102, 34, 21}, false);
    edtCutStartSec = spin("edtCutStartSec", {105, 102, 47, 21}, true);
    edtCutEndMin = spin("edtCutEndMin", {218, 102, 34, 21}, false);
    edtCutEndSec = spin("edtCutEndSec", {290, 102, 47, 21}, true);
    ldPlayTime = Make<TQelLedTimer>(tpKlingmo, "ldPlayTime", {368, 102, 78, 21});
    btnCutStart = Make<TQelButton>(tpKlingmo, "btnCutStart", {17, 129, 110, 16});
    btnCutStart->SetCaption(QStringLiteral(u"设置起点"));
    btnCutEnd = Make<TQelButton>(tpKlingmo, "btnCutEnd", {142, 129, 110, 16});
    btnCutEnd->SetCaption(QStringLiteral(u"设置终点"));
    btnListenRing = Make<TQelButton>(tpKlingmo, "btnListenRing", {266, 129, 110, 16});
    btnListenRing->SetCaption(QStringLiteral(u"试听铃声"));
    for (TQelButton* b : {btnCutStart, btnCutEnd, btnListenRing}) {
        b->setEnabled(false);
        b->setCursor(Qt::PointingHandCursor);
    }

    tpRingSaveConfig = Make<TQelPanel>(this, "tpRingSaveConfig", {8, 306, 482, 135});
    cbHeadFade = Make<TQelCheckButton>(tpRingSaveConfig, "cbHeadFade", {3, 25, 74, 19});
    cbHeadFade->SetCaption(QStringLiteral(u" 曲首淡入"));
    edtHeadFade = Make<TQelEdit>(tpRingSaveConfig, "edtHeadFade", {72, 25, 53, 20});
    cbTailFade = Make<TQelCheckButton>(tpRingSaveConfig, "cbTailFade", {3, 68, 74, 19});
    cbTailFade->SetCaption(QStringLiteral(u" 曲尾淡出"));
    edtTailFade = Make<TQelEdit>(tpRingSaveConfig, "edtTailFade", {72, 68, 53, 20});
    for (TQelCheckButton* c : {cbHeadFade, cbTailFade}) {
        c->SetGroupIndex(2);
        c->setCursor(Qt::PointingHandCursor);
    }
    for (TQelEdit* e : {edtHeadFade, edtTailFade}) {
        e->setText(QStringLiteral("2000"));
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    cbxRingFormat = Make<TQelComboBox>(tpRingSaveConfig, "cbxRingFormat", {205, 27, 56, 20});
    cbxRingFormat->addItems({QStringLiteral("MP3"), QStringLiteral("WAV")});
    cbxRingFormat->setCursor(Qt::PointingHandCursor);
    lbRingQuality = Make<TQelLabel>(tpRingSaveConfig, "lbRingQuality", {142, 69, 63, 14});
    lbRingQuality->SetCaption(QStringLiteral(u"铃声质量："));
    cbxRingQuality = Make<TQelComboBox>(tpRingSaveConfig, "cbxRingQuality", {205, 61, 70, 20});
    cbxChannel = Make<TQelComboBox>(tpRingSaveConfig, "cbxChannel", {368, 28, 78, 20});
    cbxChannel->addItems({QStringLiteral(u"单声道"), QStringLiteral(u"双声道")});
    cbxAmplifyVolume = Make<TQelComboBox>(tpRingSaveConfig, "cbxAmplifyVolume", {367, 64, 74, 20});
    cbxAmplifyVolume->addItems({QStringLiteral(u"原始"), QStringLiteral(u"0.5倍"), QStringLiteral(u"1.0倍"),
                                QStringLiteral(u"1.5倍"), QStringLiteral(u"2.0倍")});

    btnSendToPhone = Make<TQelButton>(this, "btnSendToPhone", {197, 447, 108, 16});
    btnSendToPhone->SetCaption(QStringLiteral(u"保存并发送到手机"));
    btnSendToPhone->setEnabled(false);
    btnSendToPhone->setCursor(Qt::PointingHandCursor);
    tab = Make<TQelTabControl>(this, "tab", {496, 60, 209, 31});
    pnlSidePage = Make<TQelPanel>(this, "pnlSidePage", {496, 95, 195, 395});

    tmrPlay = new QTimer(this);
    tmrPlay->setInterval(kPlayInterval);
    odOpen = new TQelOpenDialog(this);
    odOpen->FilterIndex = 1;
    sdOutFile = new TQelSaveDialog(this);
    sdOutFile->FilterIndex = 1;
    menuSaveRingTo = new TQelPopupMenu(this);
    menuSaveRingTo->setObjectName(QStringLiteral("menuSaveRingTo"));
    QAction* local = menuSaveRingTo->addAction(QStringLiteral(u"保存到本地"));
    local->setObjectName(QStringLiteral("btnSaveRingToLocal"));
    connect(local, &QAction::triggered, this, [this] { btnSaveRingClick(); });
    QAction* space = menuSaveRingTo->addAction(QStringLiteral(u"保存到个人空间"));
    space->setObjectName(QStringLiteral("btnSaveRingToFreeSpace"));
    space->setData(1);
}

void TfrmRingMain::SetUpSongControls() {
    NewSongPending = true;
    tpNotAddedSong->show();
    tpAddedSong->hide();
    save_.ShortcutChecked = false;
    odOpen->Filter = OpenFilter();
    section_.Forget();
    lbRingInfo->SetCaption(QStringLiteral(u"未截取"));
    lbRingSize->SetCaption(QString());
    lbFileName->SetCaption(QStringLiteral(u"未读取"));
    lbSongInfo->SetCaption(QString());
    lbSongBitrate->SetCaption(QString());
    cbxRingFormat->setCurrentIndex(0);
    lbRingQuality->show();
    cbxRingQuality->show();
    cbxRingQuality->addItems(
        {QStringLiteral(u"默认"), QStringLiteral(u"一般"), QStringLiteral(u"标准"), QStringLiteral(u"很好")});
    cbxRingQuality->setCurrentIndex(0);
    cbxAmplifyVolume->setCurrentIndex(0);
    // The thumbs' events are bound below, so only the positions change here; with no song their
    // handlers would only clear LastRingFile, which is empty.
    tbSelectSection->SetStartPos(150);
    tbSelectSection->SetEndPos(850);
    cbxChannel->setCurrentIndex(1);
    edtSearch->setText(QStringLiteral(u"输入歌曲名或歌手"));
}

void TfrmRingMain::SetUpSideTabs() {
    tab->AddTab(QStringLiteral(u"精品推荐"), nullptr);
    tab->AddTab(QStringLiteral(u"铃声淘不尽"), nullptr);
    tab->SetTabIndex(1);
}

void TfrmRingMain::BindEvents() {
    const auto click = [](TQelButtonControl* b, std::function<void()> fn) {
        b->OnClick = [fn = std::move(fn)](QObject*) { fn(); };
    };
    click(btnOpen, [this] { btnOpenClick(); });
    click(btnAddSong, [this] { btnOpenClick(); });
    click(btnChangeAnother, [this] { btnOpenClick(); });
    click(btnPlayPause, [this] { btnPlayPauseClick(); });
    click(btnPopSaveRingToMenu, [this] { btnPopSaveRingToMenuClick(); });
    click(btnCutStart, [this] { btnCutStartClick(); });
    click(btnCutEnd, [this] { btnCutEndClick(); });
    click(btnListenRing, [this] { btnListenRingClick(); });
    connect(tmrPlay, &QTimer::timeout, this, [this] { tmrPlayTimer(); });

    tbSelectSection->OnPosChanging = [this](QObject*) { tbPlayPosChanging(); };
    tbSelectSection->OnPosChanged = [this](QObject*) { tbPlayPosChanged(); };
    tbSelectSection->OnStartChanging = [this](QObject*) { tbCutPosChanging(); };
    tbSelectSection->OnEndChanging = [this](QObject*) { tbCutPosChanging(); };
    tbSelectSection->OnStartChanged = [this](QObject*) { tbStartCutPosChanged(); };
    tbSelectSection->OnEndChanged = [this](QObject*) { tbEndCutPosChanged(); };
    tbSelectSection->OnSwapEvent = [this](QObject*, TSwapType t) { tbSwapedCutPos(t); };

    // The boxes never see a value beyond the limits the section keeps for them.
    for (TCutPoint p : {TCutPoint::Start, TCutPoint::End}) {
        const TTimeBox& seconds = section_.Box(p, TTimeField::Second);
        TimeBox(p, TTimeField::Second)->SetMinValue(seconds.MinValue);
        TimeBox(p, TTimeField::Second)->SetMaxValue(seconds.MaxValue);
    }
    edtCutStartMin->OnChanging = [this](QObject*, int v, bool& allow) { edtCutStartMinChanging(v, allow); };
    edtCutStartSec->OnChanging = [this](QObject*, int v, bool& allow) { edtCutStartSecChanging(v, allow); };
    edtCutEndMin->OnChanging = [this](QObject*, int v, bool& allow) { edtCutEndMinChanging(v, allow); };
    edtCutEndSec->OnChanging = [this](QObject*, int v, bool& allow) { edtCutEndSecChanging(v, allow); };
    edtCutStartMin->OnChange = [this](QObject*) { btnCutStartMinClick(); };
    edtCutStartSec->OnChange = [this](QObject*) { btnCutStartSecClick(); };
    edtCutEndMin->OnChange = [this](QObject*) { btnCutEndMinClick(); };
    edtCutEndSec->OnChange = [this](QObject*) { btnCutEndSecClick(); };

    // Only the user's choices count as changes: setting an index in code stays quiet.
    connect(cbxRingFormat, &QComboBox::activated, this, [this] { cbxFormatChange(); });
    connect(cbxRingQuality, &QComboBox::activated, this, [this] { cbxRingQualityChange(); });
    connect(cbxChannel, &QComboBox::activated, this, [this] { cbxChannelChange(); });
    connect(cbxAmplifyVolume, &QComboBox::activated, this, [this] { SettingChanged(); });
    connect(edtHeadFade, &QLineEdit::textChanged, this, [this] { SettingChanged(); });
    connect(edtTailFade, &QLineEdit::textChanged, this, [this] { SettingChanged(); });
    // Which fade is applied is part of the ring too.
    cbHeadFade->OnClick = [this](QObject*) { SettingChanged(); };
    cbTailFade->OnClick = [this](QObject*) { SettingChanged(); };

    edtSearch->installEventFilter(this);
}

bool TfrmRingMain::eventFilter(QObject* watched, QEvent* e) {
    // The search box shows its hint while it does not have the focus.
    if (watched == edtSearch) {
        if (e->type() == QEvent::FocusIn) edtSearch->clear();
        if (e->type() == QEvent::FocusOut) edtSearch->setText(QStringLiteral(u"输入歌曲名或歌手"));
    }
    return QWidget::eventFilter(watched, e);
}

// ============================================================================================
// Loading a song: dialog, dropped files, the host's command
// ============================================================================================

void TfrmRingMain::btnOpenClick() {
    section_.Forget();
    if (odOpen->Execute()) OpenSong(odOpen->FileName);
}

void TfrmRingMain::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void TfrmRingMain::dropEvent(QDropEvent* e) {
    QStringList paths;
    for (const QUrl& url : e->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    e->acceptProposedAction();
    DropFiles(paths);
}

void TfrmRingMain::DropFiles(const QStringList& paths) {
    // A file counts when its extension occurs anywhere in the pattern list.
    const QString patterns = kAudioPatterns.toUpper();
    QStringList kept;
    for (const QString& p : paths) {
        const QString name = QFileInfo(p).fileName();
        const int dot = static_cast<int>(name.lastIndexOf(QLatin1Char('.')));
        if (dot < 0) continue;
        const QString ext = name.mid(dot).toUpper();
        if (ext.size() > 1 && patterns.contains(ext)) kept << p;
        if (kept.size() > 1) break;
    }
    if (kept.size() == 1)
        OpenSong(kept.first());
    else if (kept.size() > 1)
        Notice(this, QStringLiteral(u"每次只能打开一个文件，请重新操作！"));
}

void TfrmRingMain::HostOpenCommand(uintptr_t dwData, const QByteArray& data) {
    const QList<QByteArray> strings = ParseHostOpenCommand(dwData, data);
    if (!strings.isEmpty()) OpenSong(platform::FromGbk(strings.first()));
}

void TfrmRingMain::OpenSong(const QString& path) {
    usage_->AddAction(UA_OPEN_SONG);
    tbSelectSection->SetPos(0);
    player_->Open(path, 0, 0);
    player_->Play();
    save_.SongOpened(path);
    cbxRingQuality->setCurrentIndex(0);
    tbSelectSection->SetStartPos(0);
    tbSelectSection->SetEndPos(tbSelectSection->Max());
    Listening = false;
    lbSizeWarnInfo->hide();
    if (NoSong()) return;
    tpAddedSong->show();
    tpNotAddedSong->hide();
    NewSongPending = true;
    cbxRingFormat->setCurrentIndex(0);
    cbxRingQuality->setCurrentIndex(0);
    section_.ResetChoices();
    lbRingQuality->show();
    cbxRingQuality->show();
    lbFileName->setToolTip(QChar(0xFEFF) + player_->FileName);
    ShowFileName();
}

void TfrmRingMain::ShowFileName() {
    // Over-long names end in an ellipsis at a character boundary.
    if (NoSong()) return;
    const QString name = QFileInfo(player_->FileName).fileName();
    lbFileName->SetCaption(
        QFontMetrics(lbFileName->font()).elidedText(name, Qt::ElideRight, lbFileName->width()));
}

// ============================================================================================
// Player states and playback
// ============================================================================================

bool TfrmRingMain::NoSong() const {
    return !player_ || player_->FileName.isEmpty();
}

double TfrmRingMain::Duration() const {
    return player_ ? player_->Format.Duration : 0.0;
}

TRingSection& TfrmRingMain::Section() {
    TSongFacts song;
    song.Loaded = !NoSong();
    if (player_) {
        song.Duration = player_->Format.Duration;
        song.Channels = player_->Format.Channels;
        song.SampleRate = player_->Format.SampleRate;
    }
    section_.SetSong(song);
    return section_;
}

void TfrmRingMain::SeekClamped(double fraction) {
    player_->Seek(std::clamp(fraction, 0.0, 1.0));
}

void TfrmRingMain::StopListening() {
    Listening = false;
    tmrPlay->setInterval(kPlayInterval);
}

void TfrmRingMain::PlayerStateChanged(uint8_t state) {
    switch (state) {
    case ZPS_PLAYING:
        tmrPlay->start();
        btnPlayPause->setEnabled(true);
        break;
    case ZPS_OPENED:
        tmrPlay->stop();
        if (!Listening && NewSongPending)
            SongOpened();
        else if (Listening && !NewSongPending)
            SeekClamped(tbSelectSection->StartPos() / static_cast<double>(tbSelectSection->Max()));
        break;
    case ZPS_END:
        ldPlayTime->SetTime(0);
        tbSelectSection->SetPos(0);
        tmrPlay->stop();
        break;
    case ZPS_OPEN_FAILED:
        ldPlayTime->SetTime(0);
        lbSongInfo->SetCaption(QStringLiteral(u"打开文件失败！"));
        lbSongBitrate->SetCaption(QString());
        lbRingSize->SetCaption(QString());
        lbRingInfo->SetCaption(QStringLiteral(u"未截取"));
        break;
    default:
        break;
    }
    btnPlayPause->SetChecked(state == ZPS_PLAYING);
}

void TfrmRingMain::SongOpened() {
    NewSongPending = false;
    const TStreamFormat& format = player_->Format;
    const QString channelWord = format.Channels == 2 ? QStringLiteral(u"双") : QStringLiteral(u"单");
    const int32_t sourceBitrate = SongBitRateKbps(player_->FileName);
    cbxRingQuality->setProperty("Tag", sourceBitrate);
    lbSongInfo->SetCaption(QStringLiteral(u"%1，%2声道，%3Hz，")
                               .arg(FormatDuration(static_cast<int>(Duration())), channelWord)
                               .arg(format.SampleRate));
    CatLabelViaSrcCaption(lbSongInfo, lbSongBitrate, QStringLiteral("%1kbps").arg(sourceBitrate));
    // A low source rate makes a poor ring: say so and offer another song.
    if (sourceBitrate >= 80) {
        lbSongBitrate->SetFontColor(lbRingInfo->FontColor());
        btnChangeAnother->hide();
    } else {
        lbSongBitrate->SetFontColor(kOpaqueRed);
        btnChangeAnother->show();
    }
    const TSectionChange change = Section().SongOpened(sourceBitrate);
    for (TCutPoint p : {TCutPoint::Start, TCutPoint::End})
        TimeBox(p, TTimeField::Minute)->SetMaxValue(section_.Box(p, TTimeField::Minute).MaxValue);
    btnCutStart->setEnabled(true);
    btnSendToPhone->setEnabled(true);
    btnCutEnd->setEnabled(true);
    Apply(change);
}

void TfrmRingMain::btnPlayPauseClick() {
    if (player_->State == ZPS_PLAYING) {
        player_->Pause();
    } else {
        // After a stop or the end the player needs the file again.
        if (player_->State == ZPS_STOPPED || player_->State == ZPS_END) player_->Open(save_.SongFile, 0, 0);
        player_->Play();
    }
    usage_->AddAction(UA_PLAY_PAUSE);
}

void TfrmRingMain::tmrPlayTimer() {
    if (player_->State != ZPS_PLAYING) return;
    ldPlayTime->SetTime(static_cast<int>(player_->Position()));
    tbSelectSection->SetPosNoEvent(static_cast<int>(player_->PositionFraction() * tbSelectSection->Max()));
    if (Listening) {
        const double endSecond = static_cast<double>(platform::RoundHalfEven(
            tbSelectSection->EndPos() * Duration() / static_cast<double>(tbSelectSection->Max())));
        if (player_->Position() > endSecond) {
            player_->Pause();
            StopListening();
        }
    }
}

void TfrmRingMain::tbPlayPosChanging() {
    tmrPlay->stop();
    ldPlayTime->SetTime(
        static_cast<int>(tbSelectSection->Pos() / static_cast<double>(tbSelectSection->Max()) * Duration()));
}

void TfrmRingMain::tbPlayPosChanged() {
    const double max = tbSelectSection->Max();
    const double f = tbSelectSection->Pos() / max;
    if (Listening && f > tbSelectSection->EndPos() / max) StopListening();
    const double back = (f >= 1 && Duration() > 1) ? 1 / Duration() : 0;
    tmrPlay->start();
    SeekClamped(f - back);
}

void TfrmRingMain::btnListenRingClick() {
    usage_->AddAction(UA_LISTEN_RING);
    if (NoSong()) return;
    Listening = true;
    tmrPlay->setInterval(kListenInterval);
    if (player_->State == ZPS_PLAYING) {
        SeekClamped(tbSelectSection->StartPos() / static_cast<double>(tbSelectSection->Max()));
    } else {
        player_->Open(save_.SongFile, 0, 0);
        player_->Play();
    }
}

void TfrmRingMain::CatLabelViaSrcCaption(TQelLabel* source, TQelLabel* target, const QString& text) {
    target->SetCaption(text);
    target->setGeometry(source->x() + source->width(), source->y(), target->width(), source->height());
}

// ============================================================================================
// Marking the section: buttons, thumbs, spin edits
// ============================================================================================

TQelSpinEdit* TfrmRingMain::TimeBox(TCutPoint point, TTimeField field) const {
    if (point == TCutPoint::Start) return field == TTimeField::Minute ? edtCutStartMin : edtCutStartSec;
    return field == TTimeField::Minute ? edtCutEndMin : edtCutEndSec;
}

void TfrmRingMain::Apply(const TSectionChange& change) {
    for (TCutPoint p : {TCutPoint::Start, TCutPoint::End})
        for (TTimeField f : {TTimeField::Minute, TTimeField::Second})
            TimeBox(p, f)->SetValueQuietly(section_.Box(p, f).Value);
    if (change.Thumbs.End) tbSelectSection->SetEndPosNoEvent(*change.Thumbs.End);
    if (change.Thumbs.Start) tbSelectSection->SetStartPosNoEvent(*change.Thumbs.Start);
    ShowRingInfo(change.Info);
}

void TfrmRingMain::ShowRingInfo(const TRingInfo& info) {
    switch (info.Kind) {
    case TRingInfo::TKind::Unchanged:
        return;
    case TRingInfo::TKind::Void:
        btnPopSaveRingToMenu->setEnabled(false);
        btnSendToPhone->setEnabled(false);
        lbRingInfo->SetCaption(QStringLiteral(u"未截取"));
        lbRingSize->SetCaption(QString());
        btnListenRing->setEnabled(false);
        return;
    case TRingInfo::TKind::Length:
        ShowRingLengthAndSize(info.LengthText, info.SizeKB);
        btnPopSaveRingToMenu->setEnabled(info.Usable);
        btnSendToPhone->setEnabled(info.Usable);
        btnListenRing->setEnabled(info.Usable);
        return;
    }
}

void TfrmRingMain::btnCutStartClick() {
    usage_->AddAction(UA_SET_START);
    save_.LastRingFile.clear();
    Apply(Section().SetStartAt(player_->Position()));
}

void TfrmRingMain::btnCutEndClick() {
    usage_->AddAction(UA_SET_END);
    if (Listening) StopListening();
    save_.LastRingFile.clear();
    Apply(Section().SetEndAt(player_->Position()));
}

void TfrmRingMain::tbCutPosChanging() {
    Apply(Section().ThumbsDragged(tbSelectSection->StartPos(), tbSelectSection->EndPos()));
    if (Listening) StopListening();
}

void TfrmRingMain::tbStartCutPosChanged() {
    save_.LastRingFile.clear();
    const double f = tbSelectSection->StartPos() / static_cast<double>(tbSelectSection->Max());
    const double back = (f >= 1 && Duration() > 1) ? 1 / Duration() : 0;
    SeekClamped(f - back);
}

void TfrmRingMain::tbEndCutPosChanged() {
    save_.LastRingFile.clear();
    // Playback jumps to three seconds before the new end.
    const double back = Duration() > 0 ? 3 / Duration() : 0;
    SeekClamped(tbSelectSection->EndPos() / static_cast<double>(tbSelectSection->Max()) - back);
}

void TfrmRingMain::tbSwapedCutPos(TSwapType swapType) {
    if (swapType == stStartToEnd)
        tbEndCutPosChanged();
    else
        tbStartCutPosChanged();
}

void TfrmRingMain::ReadBoxes(TCutPoint point) {
    section_.SetBoxes(point, TimeBox(point, TTimeField::Minute)->Value(),
                      TimeBox(point, TTimeField::Second)->Value());
}

bool TfrmRingMain::BoxChanging(TCutPoint point, TTimeField field, int value) {
    TSectionChange change;
    ReadBoxes(point);
    const bool allow = Section().AllowBoxChange(point, field, value, change);
    if (change.SectionMoved) save_.LastRingFile.clear();
    Apply(change);
    return allow;
}

void TfrmRingMain::BoxChanged(TCutPoint point, TTimeField field) {
    if (NoSong()) return;
    save_.LastRingFile.clear();
    ReadBoxes(point);
    Apply(Section().BoxChanged(point, field));
}

void TfrmRingMain::edtCutStartMinChanging(int value, bool& allow) {
    allow = BoxChanging(TCutPoint::Start, TTimeField::Minute, value);
}
void TfrmRingMain::edtCutStartSecChanging(int value, bool& allow) {
    allow = BoxChanging(TCutPoint::Start, TTimeField::Second, value);
}
void TfrmRingMain::edtCutEndMinChanging(int value, bool& allow) {
    allow = BoxChanging(TCutPoint::End, TTimeField::Minute, value);
}
void TfrmRingMain::edtCutEndSecChanging(int value, bool& allow) {
    allow = BoxChanging(TCutPoint::End, TTimeField::Second, value);
}
void TfrmRingMain::btnCutStartMinClick() {
    BoxChanged(TCutPoint::Start, TTimeField::Minute);
}
void TfrmRingMain::btnCutStartSecClick() {
    BoxChanged(TCutPoint::Start, TTimeField::Second);
}
void TfrmRingMain::btnCutEndMinClick() {
    BoxChanged(TCutPoint::End, TTimeField::Minute);
}
void TfrmRingMain::btnCutEndSecClick() {
    BoxChanged(TCutPoint::End, TTimeField::Second);
}

// ============================================================================================
// Ring settings and the length and size line
// ============================================================================================

void TfrmRingMain::cbxFormatChange() {
    save_.LastRingFile.clear();
    const bool mp3 = cbxRingFormat->currentIndex() == TRingSection::kFormatMp3Index;
    lbRingQuality->setVisible(mp3);
    cbxRingQuality->setVisible(mp3);
    Apply(Section().SetFormat(cbxRingFormat->currentIndex()));
}

void TfrmRingMain::cbxRingQualityChange() {
    if (cbxRingFormat->currentIndex() != TRingSection::kFormatMp3Index) return;
    save_.LastRingFile.clear();
    Apply(Section().SetQuality(cbxRingQuality->currentIndex()));
}

void TfrmRingMain::cbxChannelChange() {
    Section().SetChannelChoice(cbxChannel->currentIndex());
    if (!NoSong()) {
        const TRingInfo info = section_.LengthInfo();
        ShowRingLengthAndSize(info.LengthText, info.SizeKB);
    }
    save_.LastRingFile.clear();
}

void TfrmRingMain::SettingChanged() {
    save_.LastRingFile.clear();
}

void TfrmRingMain::ShowRingLengthAndSize(const QString& text, int32_t kb) {
    lbRingInfo->SetCaption(QStringLiteral(u"时长 %1，大小").arg(text));
    CatLabelViaSrcCaption(lbRingInfo, lbRingSize, QStringLiteral("%1KB").arg(kb));
    ShowSizeWarning(kb);
}

void TfrmRingMain::ShowSizeWarning(int32_t kb) {
    lbRingSize->SetFontColor(lbRingInfo->FontColor());
    if (kb > 1024) {
        lbSizeWarnInfo->move(lbRingInfo->x() + lbRingInfo->width() + lbRingSize->width() + 5,
                             lbSizeWarnInfo->y());
        lbRingSize->SetFontColor(kOpaqueRed);
    }
    lbSizeWarnInfo->setVisible(kb > 1024);
}

// ============================================================================================
// Saving the ring
// ============================================================================================

void TfrmRingMain::btnPopSaveRingToMenuClick() {
    const QPoint p = btnPopSaveRingToMenu->mapToGlobal(QPoint(0, btnPopSaveRingToMenu->height()));
    menuSaveRingTo->Popup(p.x(), p.y());
}

void TfrmRingMain::btnSaveRingClick() {
    usage_->AddAction(UA_SAVE_LOCAL);
    save_.SongLoaded = !NoSong();
    save_.SaveLocally();
}

TRingRenderSettings TfrmRingMain::RenderSettings() const {
    const auto fade = [](TQelCheckButton* check, TQelEdit* edit) {
        return check->Checked() ? std::max(200, edit->text().toInt()) : 0;
    };
    TRingRenderSettings s;
    s.Wave = cbxRingFormat->currentIndex() == TRingSection::kFormatWaveIndex;
    s.RingBitrate = section_.RingBitrate();
    s.FadeInMs = fade(cbHeadFade, edtHeadFade);
    s.FadeOutMs = fade(cbTailFade, edtTailFade);
    s.Volume = std::max(kUnchangedVolume,
                        static_cast<int>((cbxAmplifyVolume->currentIndex() * 0.5 + 1.0) * kUnchangedVolume));
    s.Channels = cbxChannel->currentIndex() < 0 ? 2 : cbxChannel->currentIndex() + 1;
    s.StartMs = section_.RenderStart();
    s.EndMs = section_.RenderEnd();
    return s;
}

// ============================================================================================
// Host link and skins
// ============================================================================================

void TfrmRingMain::AppEvtMessage(uint32_t msg) {
    if (msg == QM_SKINCHANGED)
        LoadHostSkin();
    else if (msg == QM_SKINSCHEMA)
        SkinManager()->SaveSkinTemplate(SkinTemplateFile());
    else if (msg == platform::kMsgBringToFront)
        BringToFront();
}

QString TfrmRingMain::SkinTemplateFile() const {
    return ChangeFileExt(paths_.ExecutablePath, QStringLiteral("_Skin.xml"));
}

void TfrmRingMain::LoadHostSkin() {
    TExeInterfaceBlock block{};
    ReadExeInterface(block);
    const int index = FindOrAddSkin(SkinFileOf(block));
    if (index < 0) {
        platform::MessageBoxes().Show(nullptr, QStringLiteral(u"加载皮肤失败!"), QStringLiteral(u"出错啦"),
                                      platform::MsgIcon::Error, platform::MsgButtons::Ok);
        FatalExit(0);
        return;
    }
    try {
        SkinManager()->SelectSkin(index, 0, false, block.SkinTintOn != 0, block.SkinTint);
    } catch (const std::exception& e) {
        // A damaged package: the error reaches the user instead of ending the program.
        platform::MessageBoxes().Show(this, QString::fromLocal8Bit(e.what()), QStringLiteral(u"出错啦"),
                                      platform::MsgIcon::Error, platform::MsgButtons::Ok);
    }
}

int TfrmRingMain::FindOrAddSkin(const QString& path) {
    TSkinManager* skins = SkinManager();
    const auto loaded = [skins](const QString& p) {
        for (int i = 0; i < skins->SkinCount(); ++i)
            if (!p.isEmpty() && skins->Skins(i)->Path.compare(p, Qt::CaseInsensitive) == 0) return i;
        return -1;
    };
    // The host's package, then SkinRes.skn, then the archives in Skins/; one already loaded is
    // selected again, never added twice.
    QStringList candidates{path, paths_.ProgramFolder + QStringLiteral("SkinRes.skn")};
    const QDir skinDir(paths_.ProgramFolder + QStringLiteral("Skins"));
    for (const QString& zip : skinDir.entryList({QStringLiteral("*.zip")},
                                                QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted))
        candidates << skinDir.filePath(zip);
    for (const QString& c : candidates) {
        if (const int i = loaded(c); i >= 0) return i;
        if (!c.isEmpty() && skins->AddSkin(c)) return skins->SkinCount() - 1;
    }
    return skins->SkinCount() - 1;
}

void TfrmRingMain::SkinChangSkinPos(QRect& r) {
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s) return;
    const QRect m = s->geometry();
    r.moveTo((m.width() - r.width()) / 2 + m.left(), (m.height() - r.height()) / 2 + m.top());
}

void TfrmRingMain::BringToFront() {
    // To the foreground, not restored when minimised.
    platform::DebugOutput(QStringLiteral("brought to front by a second start"));
    raise();
    activateWindow();
}
