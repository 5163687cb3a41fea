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
constexpr uint64_t kMinSaveDriveBytes = 5u * 1024u * 1024u;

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

const QString kNoSongText = QStringLiteral(u"没有打开文件或者音频文件不能被识别！");
const QString kBadSectionText = QStringLiteral(u"截取段错误，请在播放的过程中重新标记结束点。");
const QString kSongInUseText =
    QStringLiteral(u"铃声源文件正在编辑使用中，无法替换！\r\n如需保存铃声，请重新选择保存路径和文件名。");
const QString kHint = QStringLiteral(u"提示");
const QString kTempRingName = QStringLiteral("$Mirelo_Temp_Ring.mp3");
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

bool Ask(QWidget* owner, const QString& text) {
    return platform::MessageBoxes().Show(owner, text, kHint, platform::MsgIcon::Question,
                                         platform::MsgButtons::YesNo) != platform::MsgResult::No;
}

// Delphi's ChangeFileExt: the last extension of the file-name part is replaced.
QString ChangeFileExt(const QString& path, const QString& ext) {
    const int slash = static_cast<int>(path.lastIndexOf(QLatin1Char('/')));
    const int dot = static_cast<int>(path.lastIndexOf(QLatin1Char('.')));
    return (dot > slash ? path.left(dot) : path) + ext;
}

// A path as the comparison of two file names sees it: absolute, links resolved where they exist.
QString ComparablePath(const QString& path) {
    const QFileInfo info(path);
    if (info.exists()) return info.canonicalFilePath();
    const QFileInfo dir(info.absolutePath());
    return (dir.exists() ? dir.canonicalFilePath() : QDir::cleanPath(info.absolutePath())) +
           QLatin1Char('/') + info.fileName();
}

} // namespace

std::function<void(int)> TfrmRingMain::FatalExit = [](int code) { std::_Exit(code); };

QString PickDefaultSaveDrive(const QList<TSaveDriveFacts>& drives) {
    for (const TSaveDriveFacts& d : drives)
        if (d.DriveType == 2 && d.TotalBytes > kMinSaveDriveBytes) return d.Root;
    return QString();
}

QString FormatDuration(int seconds) {
    if (seconds < 0) return QString();
    return QString::asprintf(seconds / 60 >= 100 ? "%.3d:%.2d" : "%.2d:%.2d", seconds / 60, seconds % 60);
}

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
    : QWidget(parent), paths_(paths) {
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

QString TfrmRingMain::TempRingFile() const {
    return paths_.ProgramFolder + kTempRingName;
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
    ShortcutChecked = false;
    odOpen->Filter = OpenFilter();
    CutStart = 0;
    CutEnd = 0;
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
    CutStart = 0;
    CutEnd = 0;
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
    SongFile = path;
    LastRingFile.clear();
    tbSelectSection->SetPos(0);
    player_->Open(path, 0, 0);
    player_->Play();
    DefaultSaveDir = FindDefaultSaveDir();
    if (DefaultSaveDir.isEmpty()) DefaultSaveDir = paths_.ProgramFolder + QStringLiteral("Ring/");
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

int TfrmRingMain::ThumbOfMs(int64_t ms) const {
    return static_cast<int>(
        platform::RoundHalfEven(tbSelectSection->Max() * static_cast<double>(ms) / (Duration() * 1000.0)));
}

int32_t TfrmRingMain::MsOfThumb(int thumb) const {
    return static_cast<int32_t>(
        platform::RoundHalfEven(Duration() * 1000.0 * thumb / static_cast<double>(tbSelectSection->Max())));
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
    const int minutes = static_cast<int>(Duration() / 60);
    edtCutStartMin->SetMaxValue(minutes);
    edtCutEndMin->SetMaxValue(minutes);
    const QString channelWord = format.Channels == 2 ? QStringLiteral(u"双") : QStringLiteral(u"单");
    SourceBitrate = SongBitRateKbps(player_->FileName);
    cbxRingQuality->setProperty("Tag", SourceBitrate);
    lbSongInfo->SetCaption(QStringLiteral(u"%1，%2声道，%3Hz，")
                               .arg(FormatDuration(static_cast<int>(Duration())), channelWord)
                               .arg(format.SampleRate));
    CatLabelViaSrcCaption(lbSongInfo, lbSongBitrate, QStringLiteral("%1kbps").arg(SourceBitrate));
    // A low source rate makes a poor ring: say so and offer another song.
    if (SourceBitrate >= 80) {
        lbSongBitrate->SetFontColor(lbRingInfo->FontColor());
        btnChangeAnother->hide();
    } else {
        lbSongBitrate->SetFontColor(kOpaqueRed);
        btnChangeAnother->show();
    }
    RingBitrate = BitRateOfCode(BitrateToCode(SourceBitrate, 7));
    CutStart = 0;
    SetStartTimeValue(0);
    btnCutStart->setEnabled(true);
    btnSendToPhone->setEnabled(true);
    CutEnd = static_cast<int32_t>(Duration() * 1000);
    SetEndTimeValue(CutEnd);
    btnCutEnd->setEnabled(true);
    UpdateRingInfo();
}

void TfrmRingMain::btnPlayPauseClick() {
    if (player_->State == ZPS_PLAYING) {
        player_->Pause();
    } else {
        // After a stop or the end the player needs the file again.
        if (player_->State == ZPS_STOPPED || player_->State == ZPS_END) player_->Open(SongFile, 0, 0);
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
        player_->Open(SongFile, 0, 0);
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

void TfrmRingMain::SetStartTimeValue(int32_t ms) {
    edtCutStartMin->SetValueQuietly(ms / 60000);
    edtCutStartSec->SetValueQuietly(ms % 60000);
}

void TfrmRingMain::SetEndTimeValue(int32_t ms) {
    edtCutEndMin->SetValueQuietly(ms / 60000);
    edtCutEndSec->SetValueQuietly(ms % 60000);
}

void TfrmRingMain::SyncCutThumbs() {
    if (Duration() <= 0) return;
    tbSelectSection->SetEndPosNoEvent(ThumbOfMs(CutEnd));
    tbSelectSection->SetStartPosNoEvent(ThumbOfMs(CutStart));
}

void TfrmRingMain::btnCutStartClick() {
    usage_->AddAction(UA_SET_START);
    CutStart = static_cast<int32_t>(platform::RoundHalfEven(player_->Position() * 1000));
    SetStartTimeValue(CutStart);
    LastRingFile.clear();
    if (Duration() > 0) {
        if (CutEnd < CutStart && CutEnd != 0) {
            // A start after the end collapses the section onto the new point.
            tbSelectSection->SetEndPosNoEvent(ThumbOfMs(CutStart));
            tbSelectSection->SetStartPosNoEvent(tbSelectSection->EndPos());
            CutEnd = CutStart;
            SetEndTimeValue(CutEnd);
        } else {
            tbSelectSection->SetStartPosNoEvent(ThumbOfMs(CutStart));
        }
    }
    UpdateRingInfo();
}

void TfrmRingMain::btnCutEndClick() {
    usage_->AddAction(UA_SET_END);
    if (Listening) StopListening();
    CutEnd = static_cast<int32_t>(platform::RoundHalfEven(player_->Position() * 1000));
    SetEndTimeValue(CutEnd);
    LastRingFile.clear();
    if (Duration() > 0) tbSelectSection->SetEndPosNoEvent(ThumbOfMs(CutEnd));
    UpdateRingInfo();
}

void TfrmRingMain::tbCutPosChanging() {
    CutStart = MsOfThumb(tbSelectSection->StartPos());
    CutEnd = MsOfThumb(tbSelectSection->EndPos());
    if (CutEnd < CutStart) std::swap(CutStart, CutEnd);
    SetStartTimeValue(CutStart);
    SetEndTimeValue(CutEnd);
    UpdateRingInfo();
    if (Listening) StopListening();
}

void TfrmRingMain::tbStartCutPosChanged() {
    LastRingFile.clear();
    const double f = tbSelectSection->StartPos() / static_cast<double>(tbSelectSection->Max());
    const double back = (f >= 1 && Duration() > 1) ? 1 / Duration() : 0;
    SeekClamped(f - back);
}

void TfrmRingMain::tbEndCutPosChanged() {
    LastRingFile.clear();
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

void TfrmRingMain::CutChanging(bool minute, bool start, int value, bool& allow) {
    TQelSpinEdit* edit =
        start ? (minute ? edtCutStartMin : edtCutStartSec) : (minute ? edtCutEndMin : edtCutEndSec);
    if (NoSong() || value < edit->MinValue()) {
        allow = false;
        return;
    }
    const int64_t total = minute ? int64_t(value) * 60000 + (start ? edtCutStartSec : edtCutEndSec)->Value()
                                 : int64_t((start ? edtCutStartMin : edtCutEndMin)->Value()) * 60000 + value;
    if (Duration() * 1000 < total) {
        // Beyond the song: the point goes to the song's end instead.
        const auto end = static_cast<int32_t>(platform::RoundHalfEven(Duration() * 1000));
        if (start) {
            SetStartTimeValue(end);
            btnCutStartMinClick();
        } else {
            SetEndTimeValue(end);
            btnCutEndMinClick();
        }
        allow = false;
        return;
    }
    allow = true;
}

void TfrmRingMain::edtCutStartMinChanging(int value, bool& allow) {
    CutChanging(true, true, value, allow);
}
void TfrmRingMain::edtCutStartSecChanging(int value, bool& allow) {
    CutChanging(false, true, value, allow);
}
void TfrmRingMain::edtCutEndMinChanging(int value, bool& allow) {
    CutChanging(true, false, value, allow);
}
void TfrmRingMain::edtCutEndSecChanging(int value, bool& allow) {
    CutChanging(false, false, value, allow);
}

void TfrmRingMain::SecondEditChanged(TQelSpinEdit* minEdit, TQelSpinEdit* secEdit, bool start) {
    if (NoSong()) return;
    // The second edit carries over into the minute edit in both directions.
    const int s = secEdit->Value();
    if (s >= 0) {
        minEdit->SetValueQuietly(minEdit->Value() + s / 60000);
        secEdit->SetValueQuietly(s % 60000);
    } else if (minEdit->Value() <= 0) {
        secEdit->SetValueQuietly(0);
    } else {
        minEdit->SetValueQuietly(minEdit->Value() - 1);
        secEdit->SetValueQuietly((s + 60000) % 60000);
    }
    if (start)
        btnCutStartMinClick();
    else
        btnCutEndMinClick();
}

void TfrmRingMain::btnCutStartSecClick() {
    SecondEditChanged(edtCutStartMin, edtCutStartSec, true);
}
void TfrmRingMain::btnCutEndSecClick() {
    SecondEditChanged(edtCutEndMin, edtCutEndSec, false);
}

void TfrmRingMain::btnCutStartMinClick() {
    if (NoSong()) return;
    const int32_t now = edtCutStartMin->Value() * 60000 + edtCutStartSec->Value();
    if (CutEnd < now) {
        CutStart = CutEnd;
        CutEnd = now;
        SetStartTimeValue(CutStart);
        SetEndTimeValue(CutEnd);
    } else {
        CutStart = now;
    }
    LastRingFile.clear();
    UpdateRingInfo();
    SyncCutThumbs();
}

void TfrmRingMain::btnCutEndMinClick() {
    if (NoSong()) return;
    const int32_t now = edtCutEndMin->Value() * 60000 + edtCutEndSec->Value();
    if (now < CutStart) {
        CutEnd = CutStart;
        CutStart = now;
        SetStartTimeValue(CutStart);
        SetEndTimeValue(CutEnd);
    } else {
        CutEnd = now;
    }
    LastRingFile.clear();
    UpdateRingInfo();
    SyncCutThumbs();
}

// ============================================================================================
// Ring settings and the length and size line
// ============================================================================================

void TfrmRingMain::cbxFormatChange() {
    LastRingFile.clear();
    if (cbxRingFormat->currentIndex() == 0) {
        lbRingQuality->show();
        cbxRingQuality->show();
        cbxRingQualityChange();
    } else {
        lbRingQuality->hide();
        cbxRingQuality->hide();
        const TStreamFormat& f = player_->Format;
        RingBitrate =
            static_cast<int32_t>(platform::RoundHalfEven(f.SampleRate * double(f.Channels) * 16 / 1000));
        UpdateRingInfo();
    }
}

void TfrmRingMain::cbxRingQualityChange() {
    if (cbxRingFormat->currentIndex() != 0) return;
    LastRingFile.clear();
    switch (cbxRingQuality->currentIndex()) {
    case 0:
        RingBitrate = BitRateOfCode(BitrateToCode(SourceBitrate, 7));
        break;
    case 1:
        RingBitrate = 64;
        break;
    case 2:
        RingBitrate = 128;
        break;
    case 3:
        RingBitrate = 192;
        break;
    default:
        break;
    }
    UpdateRingInfo();
}

void TfrmRingMain::cbxChannelChange() {
    if (!NoSong()) ShowRingLengthAndSize(FormatDuration((CutEnd - CutStart) / 1000), EstimateRingSizeKB());
    LastRingFile.clear();
}

void TfrmRingMain::SettingChanged() {
    LastRingFile.clear();
}

void TfrmRingMain::UpdateRingInfo() {
    if (NoSong()) return;
    if (CutStart > CutEnd) {
        if (CutEnd <= 0) return;
        // The end was set before the start: no section until the start is set again.
        btnPopSaveRingToMenu->setEnabled(false);
        btnSendToPhone->setEnabled(false);
        CutStart = -1;
        edtCutStartMin->SetValueQuietly(0);
        edtCutStartSec->SetValueQuietly(0);
        lbRingInfo->SetCaption(QStringLiteral(u"未截取"));
        lbRingSize->SetCaption(QString());
        btnListenRing->setEnabled(false);
    } else if (CutStart != -1) {
        ShowRingLengthAndSize(FormatDuration((CutEnd - CutStart) / 1000), EstimateRingSizeKB());
        const bool some = CutEnd != CutStart;
        btnPopSaveRingToMenu->setEnabled(some);
        btnSendToPhone->setEnabled(some);
        btnListenRing->setEnabled(some);
    }
}

int32_t TfrmRingMain::EstimateRingSizeKB() const {
    const double seconds = (CutEnd - CutStart) / 1000.0;
    const bool wavToMono =
        cbxRingFormat->currentIndex() == 1 && player_->Format.Channels > 1 && cbxChannel->currentIndex() == 0;
    const double kbPerSecond = wavToMono ? RingBitrate / 2.0 / 8.0 : RingBitrate / 8.0;
    return static_cast<int32_t>(platform::RoundHalfEven(seconds * kbPerSecond * 0.9765625));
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

bool TfrmRingMain::IsSongPath(const QString& path) const {
    if (SongFile.isEmpty() || path.isEmpty()) return false;
    return IsSameFile(path, SongFile) ||
           ComparablePath(path).compare(ComparablePath(SongFile), Qt::CaseInsensitive) == 0;
}

void TfrmRingMain::btnSaveRingClick() {
    usage_->AddAction(UA_SAVE_LOCAL);
    if (!LastRingFile.isEmpty() && QFileInfo::exists(LastRingFile) && LastRingFile != TempRingFile()) {
        // The ring for these settings exists already: copy it instead of rendering again.
        for (;;) {
            const QString name = ChooseRingFileName(QFileInfo(LastRingFile).absolutePath(), LastRingFile);
            if (name.isEmpty()) return;
            if (IsSongPath(name)) {
                if (Ask(this, kSongInUseText)) continue;
                return;
            }
            if (CopyCachedRing(name)) {
                LastRingFile = name;
                Notice(this, QStringLiteral(u"保存成功，铃声输出的路径为%1。").arg(LastRingFile));
            }
            return;
        }
    }
    if (NoSong()) {
        Notice(this, kNoSongText);
        return;
    }
    SaveRingLocally();
    EnsureDesktopShortcut();
}

bool TfrmRingMain::CopyCachedRing(const QString& target) {
    namespace fs = std::filesystem;
    if (IsSameFile(target, LastRingFile)) return true;
    // Through a temporary file beside the target, so a failed copy never leaves half a ring or
    // destroys the file it was meant to replace.
    const fs::path to(target.toStdString());
    const fs::path part(QString(target + QStringLiteral(".part")).toStdString());
    std::error_code ec;
    fs::copy_file(fs::path(LastRingFile.toStdString()), part, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(part, to, ec);
    if (!ec) return true;
    std::error_code ignored;
    fs::remove(part, ignored);
    Notice(this, QStringLiteral(u"铃声没有保存到%1。\r\n原因：%2")
                     .arg(target, QString::fromLocal8Bit(ec.message().c_str())));
    return false;
}

void TfrmRingMain::SaveRingLocally() {
    const int32_t start = CutStart == -1 ? 0 : CutStart;
    const int32_t end = CutEnd == -1 ? static_cast<int32_t>(Duration() * 1000) : CutEnd;
    if (start >= end) {
        Notice(this, kBadSectionText);
        return;
    }
    for (;;) {
        const QString name = ChooseRingFileName(DefaultSaveDir, QString());
        if (IsSongPath(name)) {
            LastRingFile.clear();
            if (Ask(this, kSongInUseText)) continue;
            return;
        }
        if (!name.isEmpty()) RenderWithProgress(name, start, end);
        return;
    }
}

QString TfrmRingMain::ChooseRingFileName(const QString& folder, const QString& defaultName) {
    const bool wav = cbxRingFormat->currentIndex() == 1;
    sdOutFile->Filter =
        wav ? QStringLiteral(u"波形文件(*.wav)|*.wav") : QStringLiteral(u"MP3音乐文件(*.mp3)|*.mp3");
    const QString ringFolder = paths_.ProgramFolder + QStringLiteral("Ring/");
    const auto sameFolder = [](const QString& a, const QString& b) {
        return QDir::cleanPath(a).compare(QDir::cleanPath(b), Qt::CaseInsensitive) == 0;
    };
    if (sameFolder(folder, ringFolder) && !QFileInfo::exists(folder)) QDir().mkpath(folder);
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) sdOutFile->InitialDir = folder;
    sdOutFile->FileName = QFileInfo(defaultName.isEmpty() ? SongFile : defaultName).completeBaseName();
    for (;;) {
        if (!sdOutFile->Execute()) return QString();
        const QString result =
            ChangeFileExt(sdOutFile->FileName, wav ? QStringLiteral(".wav") : QStringLiteral(".mp3"));
        if (!QFileInfo::exists(result) || IsSongPath(result)) return result;
        if (Ask(this, QStringLiteral(u"%1已存在。要替换它吗？").arg(result))) return result;
    }
}

void TfrmRingMain::RenderWithProgress(const QString& outputFile, int32_t startMs, int32_t endMs) {
    LastRingFile = outputFile;
    player_->Pause();
    tmrPlay->stop();
    tbSelectSection->SetPos(0);
    const auto fade = [](TQelCheckButton* check, TQelEdit* edit) {
        return check->Checked() ? std::max(200, edit->text().toInt()) : 0;
    };
    const int fadeIn = fade(cbHeadFade, edtHeadFade);
    const int fadeOut = fade(cbTailFade, edtTailFade);
    const int volume =
        std::max(10000, static_cast<int>((cbxAmplifyVolume->currentIndex() * 0.5 + 1.0) * 10000));
    const bool mp3 = cbxRingFormat->currentIndex() == 0;
    ringMaker_->Prepare(SongFile, mp3 ? 1 : 0);
    if (auto* encoder = dynamic_cast<TMP3Encoder*>(ringMaker_->Encoder.get()); encoder && mp3)
        encoder->BitRateCode = BitrateToCode(RingBitrate, 7);
    auto progress = std::make_unique<TfrmExportProgress>();
    progress->Bind(ringMaker_.get());
    const int channels = cbxChannel->currentIndex() < 0 ? 2 : cbxChannel->currentIndex() + 1;
    if (ringMaker_->Make(outputFile, startMs, endMs, fadeIn, fadeOut, volume, channels))
        progress->ShowModal(this);
    else
        LastRingFile.clear();
}

QString TfrmRingMain::FindDefaultSaveDir() const {
    TDiskManager& disks = DiskManager();
    disks.Refresh();
    QList<TSaveDriveFacts> drives;
    for (int i = 0; i < disks.Count(); ++i) {
        TDiskSpace space;
        disks.GetSpace(i, space);
        drives.append({disks.Items(i)->Root, disks.Items(i)->DriveType, space.TotalBytes});
    }
    return PickDefaultSaveDrive(drives);
}

QString TfrmRingMain::DesktopShortcutPath() const {
    const QString desktop = paths_.DesktopFolder.isEmpty()
                                ? QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)
                                : paths_.DesktopFolder;
    return desktop.isEmpty() ? QString() : QDir(desktop).filePath(kProgramTitle + QStringLiteral(".desktop"));
}

void TfrmRingMain::EnsureDesktopShortcut() {
    if (ShortcutChecked) return;
    ShortcutChecked = true;
    const QString path = DesktopShortcutPath();
    if (path.isEmpty() || QFileInfo::exists(path) || !QFileInfo(path).dir().exists()) return;
    const QFileInfo exe(paths_.ExecutablePath);
    // Quoted as the desktop entry rules ask, so spaces in the path keep it whole.
    QString quoted = exe.absoluteFilePath();
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('"'), QStringLiteral("\\\""));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return;
    f.write(
        QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=\"%2\"\nPath=%3\nTerminal=false\n")
            .arg(kProgramTitle, quoted, exe.absolutePath())
            .toUtf8());
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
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
    platform::DebugOutput(kBroughtToFrontLine);
    raise();
    activateWindow();
}
