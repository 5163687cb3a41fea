#include "app/ufrmRingMain.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QUrl>
#include <cstdlib>

#include "app/HostSkin.h"
#include "app/SongKinds.h"
#include "app/SongOverview.h"
#include "app/UUserActionsAnalyser.h"
#include "app/UUserActionsAnalysingDefines.h"
#include "app/ZTCmdStream.h"
#include "app/uExeInterface.h"
#include "app/uGlobalDef.h"
#include "audio/uChorusFinder.h"
#include "audio/uDiskManager.h"
#include "audio/uMP3Encoder.h"
#include "audio/uRingMaker.h"
#include "audio/uZEZadede.h"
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
#include "controls/uQelSpinEdit.h"
#include "controls/uQelTab.h"
#include "online/ufmRing.h"
#include "online/ufmWeb.h"
#include "online/ufrmMobileRing.h"
#include "online/ufrmSendToMobile.h"
#include "platform/CodePage.h"
#include "platform/DebugLog.h"
#include "platform/Dialogs.h"
#include "platform/EmbeddedBrowser.h"
#include "platform/Launch.h"
#include "platform/Numeric.h"
#include "platform/Places.h"
#include "platform/WindowChannel.h"
#include "skin/uQelForm.h"

namespace {

const QString kProgramTitle = QStringLiteral("VornTone");

platform::MsgResult Notice(QWidget* owner, const QString& text) {
    return platform::MessageBoxes().Show(owner, text, TfrmRingMain::tr("提示"),
                                         platform::MsgIcon::Information, platform::MsgButtons::Ok);
}

} // namespace

std::function<void(int)> TfrmRingMain::FatalExit = [](int code) { std::_Exit(code); };

// ============================================================================================
// Creation and shutdown
// ============================================================================================

TfrmRingMain::TfrmRingMain(const TRingMainPaths& paths, QWidget* parent,
                           const std::function<void()>& librariesReady, TStartOrder order)
    : QWidget(parent), paths_(paths), save_(this, paths), send_(this, paths, save_),
      librariesReady_(librariesReady), order_(order) {
    // Before any control is asked what it is.
    InstallQelAccessibility();
    PrepareSkinnedWindow(this, "frmRingMain", kProgramTitle, QSize(703, 493));
    setAcceptDrops(true);

    // 1. Program-wide objects; the window channel is what the host and a second start talk to. The
    // player and the ring maker come last (FinishStartUp): nothing before needs them, and the
    // libraries behind them load on another thread while the controls and the skin are built.
    usage_ = std::make_unique<TUserActionsAnalyser>(platform::PlacesOf(paths_.ProgramFolder).Settings);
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
    CreateControls(this);
    SetUpAccessibility();
    SetUpSongControls();
    BindEvents();
    // 3, 4. The machine's address for the service, then the side tabs. Their pages follow the
    // skin's light or dark look, which the browser takes once, before its first page.
    LocalIP = GetLocalIP();
    platform::PreferDarkWebPages(HostSkinIsDark(paths_.ProgramFolder));
    SetUpSideTabs();
    // 5. From here on a second start finds this window.
    mapping_.Publish(endpoint_->Handle());
    // 6. Skin.
    Skin = new TQelForm(this);
    Skin->SetCommonName(QStringLiteral("TQelForm"));
    Skin->SetCanSize(false);
    Skin->OnChangSkinPos = [this](QObject*, QRect& r) { SkinChangSkinPos(r); };
    Skin->OnSkinChanged = [this](QObject*, const TSkinItem*, bool) {
        ShowFileName();
        // The form hears of the skin before its labels take their new fonts and colours.
        QMetaObject::invokeMethod(
            this, [this] { RelayInfoLabels(); }, Qt::QueuedConnection);
    };
    Skin->SetAttached(this);
    SkinManager()->Register(this, true);
    LoadHostSkin();
    SetUpTabOrder();
    BindShortcuts();

    ShowWebPage = [](const QString& address) { ::ShowWebPage(address); };
    send_.LocalIP = LocalIP;
    send_.EstimateRingSizeKB = [this] { return EstimateRingSizeKB(); };
    send_.CutStart = [this] { return CutStart(); };
    send_.CutEnd = [this] { return CutEnd(); };
    send_.RingBitrate = [this] { return RingBitrate(); };
    send_.ShowWebPage = [this](const QString& address) {
        if (ShowWebPage) ShowWebPage(address);
    };
    save_.Dialog = sdOutFile;
    save_.Settings = [this] { return ReadRenderSettings(section_); };
    save_.OnSongGone = [this] { ForgetSong(); };
    save_.OnBeforeRender = [this] {
        player_->Pause();
        tmrPlay->stop();
        tbSelectSection->SetPos(0);
        // The play time goes back with the thumb.
        ldPlayTime->SetTime(0);
    };

    // Centred on the desktop at start.
    if (QScreen* s = screen()) move(s->geometry().center() - QPoint(width() / 2, height() / 2));
    // The window itself holds the focus at first (a click on it still takes none): the first Tab
    // reaches the first command, and Space plays rather than pressing a button not yet chosen.
    setFocus(Qt::OtherFocusReason);
    if (order_ == TStartOrder::AllAtOnce) FinishStartUp();
}

void TfrmRingMain::FinishStartUp() {
    if (startedUp_) return;
    startedUp_ = true;
    if (librariesReady_) librariesReady_();
    player_ = std::make_unique<TZEZadede>();
    playback_ = {player_.get(), tbSelectSection, ldPlayTime, tmrPlay};
    ringMaker_ = std::make_unique<TRingMaker>();
    overview_ = std::make_unique<TSongOverview>(tbSelectSection);
    overview_->OnReady = [this] { btnSuggestSection->setEnabled(true); };
    save_.Maker = ringMaker_.get();
    player_->SetOption(1, 0);
    player_->OnStateChange = [this](TZEZadede*, uint8_t state) { PlayerStateChanged(state); };
    player_->SetVolume(100);
    // The side page: the web engine starts here, under the web frame's loading cover.
    WebFrame->CreateBrowser();
    if (OnStartUpFinished) OnStartUpFinished();
}

bool TfrmRingMain::event(QEvent* e) {
    // Shown first, then loaded: the rest of the start-up follows the first painted frame.
    if (e->type() == QEvent::Paint && !startedUp_ && !startUpQueued_) {
        startUpQueued_ = true;
        QTimer::singleShot(0, this, [this] { FinishStartUp(); });
    }
    return QWidget::event(e);
}

TfrmRingMain::~TfrmRingMain() {
    FormDestroy();
}

void TfrmRingMain::FormDestroy() {
    if (destroyed_) return;
    destroyed_ = true;
    SkinManager()->Unregister(this);
    tmrPlay->stop();
    // Player and ring maker go first, so no notice reaches a half-destroyed window; the kept upload
    // window before the maker it may have followed.
    if (player_) player_->OnStateChange = nullptr;
    player_.reset();
    send_.ReleaseUploadWindow();
    ringMaker_.reset();
    overview_.reset();
    // The counts are written even when that fails; the remaining steps must run regardless.
    if (!usage_->SaveToFile(false)) platform::DebugOutput(QStringLiteral("klingmo.dat could not be written"));
    usage_.reset();
    save_.RemoveTempRingFiles();
    mapping_.Close();
}

uint32_t TfrmRingMain::WindowHandle() const {
    return endpoint_ ? endpoint_->Handle() : 0;
}

void TfrmRingMain::SetUpSongControls() {
    NewSongPending = true;
    tpNotAddedSong->show();
    tpAddedSong->hide();
    save_.ShortcutChecked = false;
    odOpen->Filter = OpenDialogFilter();
    section_.Forget();
    // The thumbs' events are bound later, so only the positions change here; with no song their
    // handlers would only clear LastRingFile, which is empty.
    ShowNoSong();
}

void TfrmRingMain::SetUpSideTabs() {
    // Bound first: choosing the starting tab shows its frame.
    tab->OnTabChanging = [this](QObject*, int, bool&) { tabTabChanging(); };
    tab->OnTabChanged = [this](QObject*) { tabTabChanged(); };
    CreateSidePages(
        paths_.ProgramFolder,
        [this](const QString& address) {
            if (ShowWebPage) ShowWebPage(address);
        },
        order_ == TStartOrder::AllAtOnce);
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
    click(btnSuggestSection, [this] { btnSuggestSectionClick(); });
    click(btnSendToPhone, [this] { btnSendToPhoneClick(); });
    click(btnSearch, [this] { btnSearchClick(); });
    click(btnHelp, [this] { btnHelpClick(); });
    lbTryOthers->OnClick = [this](QObject*) { OnLookExistedRing(); };
    connect(tmrPlay, &QTimer::timeout, this, [this] { tmrPlayTimer(); });
    connect(menuSaveRingTo->findChild<QAction*>(QStringLiteral("btnSaveRingToLocal")), &QAction::triggered,
            this, [this] { btnSaveRingClick(); });
    connect(menuSaveRingTo->findChild<QAction*>(QStringLiteral("btnSaveRingToFreeSpace")),
            &QAction::triggered, this, [this] { OnSaveRingToFreeSpace(); });

    tbSelectSection->OnPosChanging = [this](QObject*) { tbPlayPosChanging(); };
    tbSelectSection->OnPosChanged = [this](QObject*) { tbPlayPosChanged(); };
    tbSelectSection->OnStartChanging = [this](QObject*) { tbCutPosChanging(); };
    tbSelectSection->OnEndChanging = [this](QObject*) { tbCutPosChanging(); };
    tbSelectSection->OnStartChanged = [this](QObject*) { tbStartCutPosChanged(); };
    tbSelectSection->OnEndChanged = [this](QObject*) { tbEndCutPosChanged(); };
    tbSelectSection->OnSwapEvent = [this](QObject*, TSwapType t) { tbSwapedCutPos(t); };
    tbSelectSection->OnThumbKey = [this](QObject*, int part, TThumbStep step) { tbThumbKey(part, step); };
    tbSelectSection->OnThumbText = [this](QObject*, int part, int) { return ThumbText(part); };
    tbSelectSection->OnThumbTrack = [this](QObject*, int part, bool held) { tbThumbTrack(part, held); };
    mgSelectSection->OnPeaks = [this](QObject*, double from, double to, std::vector<TWaveColumn>& columns) {
        return overview_ ? overview_->Detail(from, to, columns) : true;
    };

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
    // Typed seconds of a minute or more carry into the minutes (75 s is 1 min 15 s more), as the
    // arrows carry; the box alone could only hold the highest value it takes.
    for (TCutPoint p : {TCutPoint::Start, TCutPoint::End})
        TimeBox(p, TTimeField::Second)
            ->SetTypedEntry(true, [this, p](QObject*, const QString& text, int& value) {
                if (!ParseTimeBoxText(TTimeField::Second, text, value)) return false;
                if (value < TRingSection::kMsPerMinute) return true;
                if (NoSong()) return false;
                save_.LastRingFile.clear();
                ReadBoxes(p);
                Apply(Section().SecondsTyped(p, value));
                return false; // placed here: the box has nothing more to take
            });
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
    cbSnapToBeat->OnClick = [this](QObject*) { cbSnapToBeatClick(); };
    cbLoop->OnClick = [this](QObject*) {
        ShowLoopChoice();
        SettingChanged();
    };

    edtSearch->installEventFilter(this);
    // Ahead of every window's own handling, where the close button takes Escape: the main window
    // would close at a stray key and lose the marked section.
    qApp->installEventFilter(this);
}

bool TfrmRingMain::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape &&
        watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this) {
        // Dialogs, menus and drop-downs are windows of their own and still close on Escape.
        e->accept();
        return true;
    }
    // The search box shows its hint while it does not have the focus.
    if (watched == edtSearch) {
        if (e->type() == QEvent::FocusIn) edtSearch->clear();
        if (e->type() == QEvent::FocusOut) edtSearch->setText(SearchHint());
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                btnSearchClick();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, e);
}

// ============================================================================================
// Loading a song: dialog, dropped files, the host's command
// ============================================================================================

void TfrmRingMain::btnOpenClick() {
    // A cancelled dialog leaves the song and its marked section as they are.
    if (!odOpen->Execute()) return;
    section_.Forget();
    OpenSong(odOpen->FileName);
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
    const QStringList kept = SongsAmong(paths, 2);
    if (kept.size() == 1)
        OpenSong(kept.first());
    else if (kept.size() > 1)
        Notice(this, tr("每次只能打开一个文件，请重新操作！"));
}

void TfrmRingMain::HostOpenCommand(uintptr_t dwData, const QByteArray& data) {
    if (dwData == kOpenSongUtf8) {
        // A second start's song whose name the host's strings cannot carry.
        if (!data.isEmpty()) OpenSong(QString::fromUtf8(data));
        return;
    }
    const QList<QByteArray> strings = ParseHostOpenCommand(dwData, data);
    if (!strings.isEmpty()) OpenSong(platform::FromGbk(strings.first()));
}

void TfrmRingMain::OpenSong(const QString& path) {
    // A song that arrives before the first frame was painted (the host's command) needs the player.
    FinishStartUp();
    usage_->AddAction(UA_OPEN_SONG);
    overview_->Cancel();
    btnSuggestSection->setEnabled(false);
    tbSelectSection->SetPos(0);
    player_->Open(path, 0, 0);
    player_->Play();
    save_.SongOpened(path);
    cbxRingQuality->setCurrentIndex(0);
    tbSelectSection->SetStartPos(0);
    tbSelectSection->SetEndPos(tbSelectSection->Max());
    playback_.Listening = false;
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
    const QString name = QFileInfo(player_->SongFile()).fileName();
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
    return playback_.Duration();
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

void TfrmRingMain::PlayerStateChanged(uint8_t state) {
    switch (state) {
    case ZPS_PLAYING:
        tmrPlay->start();
        btnPlayPause->setEnabled(true);
        break;
    case ZPS_OPENED:
        tmrPlay->stop();
        if (!playback_.Listening && NewSongPending)
            SongOpened();
        else if (playback_.Listening && !NewSongPending)
            playback_.ToSectionStart();
        break;
    case ZPS_END:
        ldPlayTime->SetTime(0);
        tbSelectSection->SetPos(0);
        tmrPlay->stop();
        break;
    case ZPS_OPEN_FAILED:
    case ZPS_FILE_DROPPED:
        if (!NewSongPending && !save_.SongFile.isEmpty()) {
            // Opened again to play or listen: the song that was there can no longer be read.
            Notice(this, SongGoneText(save_.SongFile, false));
            ForgetSong();
        } else if (state == ZPS_OPEN_FAILED) {
            ShowOpenFailed();
        }
        break;
    default:
        break;
    }
    btnPlayPause->SetChecked(state == ZPS_PLAYING);
}

void TfrmRingMain::SongOpened() {
    NewSongPending = false;
    // A playlist or a sheet is shown, and its rings named, by the song it led to.
    save_.SourceSong = player_->SongFile();
    lbFileName->setToolTip(QChar(0xFEFF) + player_->SongFile());
    ShowFileName();
    const int32_t sourceBitrate = SongBitRateKbps(player_->FileName);
    ShowSongFacts(static_cast<int>(Duration()), player_->Format.Channels, player_->Format.SampleRate,
                  sourceBitrate);
    const TSectionChange change = Section().SongOpened(sourceBitrate);
    for (TCutPoint p : {TCutPoint::Start, TCutPoint::End})
        TimeBox(p, TTimeField::Minute)->SetMaxValue(section_.Box(p, TTimeField::Minute).MaxValue);
    btnCutStart->setEnabled(true);
    btnSendToPhone->setEnabled(true);
    btnCutEnd->setEnabled(true);
    Apply(change);
    overview_->Start(player_->SongFile());
}

void TfrmRingMain::ForgetSong() {
    overview_->Cancel();
    tmrPlay->stop();
    playback_.StopListening();
    // The player lets go of the file as it does when it drops one: every command finds no song.
    player_->Pause();
    player_->FileName.clear();
    save_.SongFile.clear();
    save_.SourceSong.clear();
    save_.LastRingFile.clear();
    section_.Forget();
    Section();
    NewSongPending = true;
    tpAddedSong->hide();
    tpNotAddedSong->show();
    lbFileName->SetCaption(TRingMainControls::tr("未读取"));
    lbFileName->setToolTip(QString());
    lbSongInfo->SetCaption(QString());
    lbSongBitrate->SetCaption(QString());
    lbRingInfo->SetCaption(TRingMainControls::tr("未截取"));
    lbRingSize->SetCaption(QString());
    lbSizeWarnInfo->hide();
    ldPlayTime->SetTime(0);
    tbSelectSection->SetPosNoEvent(0);
    tbSelectSection->SetSectionShown(true);
    for (TCutPoint p : {TCutPoint::Start, TCutPoint::End}) {
        TimeBox(p, TTimeField::Minute)->SetMaxValue(0);
        TimeBox(p, TTimeField::Minute)->SetValueQuietly(0);
        TimeBox(p, TTimeField::Second)->SetValueQuietly(0);
    }
    for (QWidget* w :
         std::initializer_list<QWidget*>{btnPlayPause, btnPopSaveRingToMenu, btnCutStart, btnCutEnd,
                                         btnListenRing, btnSuggestSection, btnSendToPhone})
        w->setEnabled(false);
    btnPlayPause->SetChecked(false);
}

void TfrmRingMain::btnPlayPauseClick() {
    playback_.PlayPause(save_.SongFile);
    usage_->AddAction(UA_PLAY_PAUSE);
}

void TfrmRingMain::tmrPlayTimer() {
    playback_.Tick();
}

void TfrmRingMain::tbPlayPosChanging() {
    playback_.PositionChanging();
}

void TfrmRingMain::tbPlayPosChanged() {
    playback_.PositionChanged();
}

void TfrmRingMain::btnListenRingClick() {
    usage_->AddAction(UA_LISTEN_RING);
    if (!NoSong()) playback_.Listen(save_.SongFile);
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
    ShowRingInfo(change.Info, section_.OverIPhoneLimit());
}

void TfrmRingMain::btnCutStartClick() {
    usage_->AddAction(UA_SET_START);
    save_.LastRingFile.clear();
    Apply(Section().SetStartAt(player_->Position()));
}

void TfrmRingMain::btnSuggestSectionClick() {
    if (!overview_) return;
    const TChorusSuggestion s = overview_->Suggest(RingLengthForFormat(ReadRenderSettings(section_).Format));
    if (NoSong() || !s.Found()) return;
    if (playback_.Listening) playback_.StopListening();
    save_.LastRingFile.clear();
    Apply(Section().MarkSection(s.StartMs, s.EndMs));
}

void TfrmRingMain::btnCutEndClick() {
    usage_->AddAction(UA_SET_END);
    if (playback_.Listening) playback_.StopListening();
    save_.LastRingFile.clear();
    Apply(Section().SetEndAt(player_->Position()));
}

void TfrmRingMain::tbCutPosChanging() {
    Apply(Section().ThumbsDragged(tbSelectSection->StartPos(), tbSelectSection->EndPos()));
    if (playback_.Listening) playback_.StopListening();
}

void TfrmRingMain::tbStartCutPosChanged() {
    save_.LastRingFile.clear();
    const double f = tbSelectSection->StartPos() / static_cast<double>(tbSelectSection->Max());
    const double back = (f >= 1 && Duration() > 1) ? 1 / Duration() : 0;
    playback_.Seek(f - back);
}

void TfrmRingMain::tbEndCutPosChanged() {
    save_.LastRingFile.clear();
    // Playback jumps to three seconds before the new end.
    const double back = Duration() > 0 ? 3 / Duration() : 0;
    playback_.Seek(tbSelectSection->EndPos() / static_cast<double>(tbSelectSection->Max()) - back);
}

void TfrmRingMain::tbThumbKey(int part, TThumbStep step) {
    if (NoSong() || Duration() <= 0) return;
    const auto songMs = static_cast<int32_t>(platform::RoundHalfEven(Duration() * 1000));
    // Within lowest..highest: a section thumb never passes the other one under the keyboard.
    const auto moved = [step](int32_t now, int32_t lowest, int32_t highest) {
        return static_cast<int32_t>(
            SteppedThumbValue(step, now, kThumbSmallStepMs, kThumbLargeStepMs, lowest, highest));
    };
    if (part == TQelSectionTrackBar::kPlayThumb) {
        const auto now = static_cast<int32_t>(platform::RoundHalfEven(player_->Position() * 1000));
        // At the very end the song would end at once: a second short of it, as a drag does.
        const int32_t to = std::min(moved(now, 0, songMs), std::max(0, songMs - 1000));
        if (playback_.Listening && to > CutEnd()) playback_.StopListening();
        playback_.Seek(to / (Duration() * 1000));
        ldPlayTime->SetTime(to / 1000);
        tbSelectSection->SetPosNoEvent(Section().ThumbOfMs(to));
        return;
    }
    if (playback_.Listening) playback_.StopListening();
    save_.LastRingFile.clear();
    int32_t start = std::max(0, CutStart()), end = CutEnd();
    if (part == TQelSectionTrackBar::kStartThumb)
        start = moved(start, 0, end);
    else
        end = moved(end, start, songMs);
    Apply(Section().MarkSection(start, end));
    // Playback follows the moved point, as after a drag: the new start, or three seconds before the end.
    if (part == TQelSectionTrackBar::kStartThumb)
        playback_.Seek(CutStart() / (Duration() * 1000));
    else
        playback_.Seek((CutEnd() - 3000) / (Duration() * 1000));
}

QString TfrmRingMain::ThumbText(int part) const {
    if (NoSong()) return QString();
    if (part == TQelSectionTrackBar::kStartThumb) return SpokenTime(std::max(0, CutStart()));
    if (part == TQelSectionTrackBar::kEndThumb) return SpokenTime(CutEnd());
    return SpokenTime(static_cast<int64_t>(platform::RoundHalfEven(player_->Position() * 1000)));
}

void TfrmRingMain::BindShortcuts() {
    const auto bind = [this](const QKeySequence& keys, std::function<void()> fn) {
        auto* s = new QShortcut(keys, this);
        s->setObjectName(keys.toString(QKeySequence::PortableText));
        connect(s, &QShortcut::activated, this, std::move(fn));
    };
    // Letters and Space: a text box takes them first (it claims them as typing), and a focused
    // button takes Space as its press; the commands act as their buttons would.
    const auto whenEnabled = [](QWidget* button, std::function<void()> fn) {
        return [button, fn = std::move(fn)] {
            if (button->isEnabled() && button->isVisible()) fn();
        };
    };
    bind(QKeySequence(Qt::CTRL | Qt::Key_O), [this] { btnOpenClick(); });
    bind(QKeySequence(Qt::Key_Space), whenEnabled(btnPlayPause, [this] { btnPlayPauseClick(); }));
    bind(QKeySequence(Qt::Key_I), whenEnabled(btnCutStart, [this] { btnCutStartClick(); }));
    bind(QKeySequence(Qt::Key_O), whenEnabled(btnCutEnd, [this] { btnCutEndClick(); }));
    bind(QKeySequence(Qt::Key_P), whenEnabled(btnListenRing, [this] { btnListenRingClick(); }));
    // Saving says itself why it cannot go on (no song, a void section).
    bind(QKeySequence(Qt::CTRL | Qt::Key_S), [this] { btnSaveRingClick(); });
    bind(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), [this] { btnSendToPhoneClick(); });
    bind(QKeySequence(Qt::Key_F1), [this] { btnHelpClick(); });
    bind(QKeySequence(Qt::CTRL | Qt::Key_F), [this] { edtSearch->setFocus(Qt::ShortcutFocusReason); });
}

void TfrmRingMain::tbThumbTrack(int part, bool held) {
    if (part == TQelSectionTrackBar::kNone || NoSong() || Duration() <= 0) {
        mgSelectSection->Release();
        return;
    }
    double seconds = 0;
    if (held) {
        // The point the thumb under the mouse stands for, as the section takes it from the thumb.
        const int value = part == TQelSectionTrackBar::kStartThumb ? tbSelectSection->StartPos()
                          : part == TQelSectionTrackBar::kEndThumb ? tbSelectSection->EndPos()
                                                                   : tbSelectSection->Pos();
        seconds = value / static_cast<double>(tbSelectSection->Max()) * Duration();
    } else {
        // A key moves the point itself, finer than a thumb step.
        seconds = part == TQelSectionTrackBar::kStartThumb ? std::max(0, CutStart()) / 1000.0
                  : part == TQelSectionTrackBar::kEndThumb ? CutEnd() / 1000.0
                                                           : player_->Position();
    }
    mgSelectSection->SetSongSeconds(Duration());
    if (held)
        mgSelectSection->Follow(seconds);
    else
        mgSelectSection->Glance(seconds);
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

// Points set from now on land on the nearest note the scan has found; those already set stay.
void TfrmRingMain::cbSnapToBeatClick() {
    if (cbSnapToBeat->Checked())
        section_.SetSnap([this](int32_t ms) { return overview_->NearestOnsetMs(ms); });
    else
        section_.SetSnap({});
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
    ShowLengthLine(text, kb, section_.OverIPhoneLimit());
}

void TfrmRingMain::RelayInfoLabels() {
    if (!NoSong() && !NewSongPending) RelayLabelLines(section_.SourceBitrate(), section_.LengthInfo().SizeKB);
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
    ShowRingLoudness();
}

void TfrmRingMain::ShowRingLoudness() {
    // Only a ring just made at even loudness has a measured level worth showing.
    if (!ringMaker_) return;
    const TLoudness& measured = ringMaker_->RingLoudness;
    // Valid only after a job that completed: Make clears it, the worker sets it on success. (Cancelled
    // is no witness: the progress window cancels again when it closes.)
    if (!ReadRenderSettings(section_).LoudnessLufs || !measured.Valid || save_.LastRingFile.isEmpty() ||
        !QFileInfo::exists(save_.LastRingFile) || lbRingSize->Caption().isEmpty())
        return;
    ShowSizeAndLoudness(section_.LengthInfo().SizeKB, measured.Lufs);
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
    const QString beside = ChangeFileExt(paths_.ExecutablePath, QStringLiteral("_Skin.xml"));
    const platform::TPlaces& places = platform::PlacesOf(paths_.ProgramFolder);
    return places.ReadOnlyProgram ? places.UserData + QFileInfo(beside).fileName() : beside;
}

void TfrmRingMain::LoadHostSkin() {
    if (!SelectHostSkin(this, paths_.ProgramFolder)) FatalExit(0);
}

int TfrmRingMain::FindOrAddSkin(const QString& path) {
    return FindOrAddSkinPackage(path, paths_.ProgramFolder);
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

// ============================================================================================
// Sending, search and side pages
// ============================================================================================

void TfrmRingMain::tabTabChanging() {
    HideSidePage();
}

void TfrmRingMain::tabTabChanged() {
    ShowSidePage(paths_.ProgramFolder);
}

void TfrmRingMain::btnSendToPhoneClick() {
    usage_->AddAction(UA_SEND_TO_PHONE);
    save_.SongLoaded = !NoSong();
    send_.SendToPhone(0);
}

void TfrmRingMain::OnSaveRingToFreeSpace() {
    usage_->AddAction(UA_SAVE_TO_SPACE);
    save_.SongLoaded = !NoSong();
    send_.SendToPhone(1);
}

void TfrmRingMain::btnSearchClick() {
    usage_->AddAction(UA_SEARCH_RING);
    QString text = edtSearch->text();
    if (text.isEmpty() || text == SearchHint()) text = QStringLiteral(u"铃声");
    LaunchRingSearch(text);
}

void TfrmRingMain::LaunchRingSearch(const QString& text) {
    StartRingSearch(paths_.ProgramFolder, text);
}

void TfrmRingMain::btnHelpClick() {
    // The answer may come after the window has gone.
    OpenHelpPage(paths_.ProgramFolder, [self = QPointer<TfrmRingMain>(this)](const QString& address) {
        if (self && self->ShowWebPage) self->ShowWebPage(address);
    });
}

void TfrmRingMain::OnLookExistedRing() {
    usage_->AddAction(UA_OTHERS_RINGS);
    if (ShowWebPage)
        ShowWebPage(OtherRingsAddress(paths_.ProgramFolder, player_ ? player_->SongFile() : QString()));
}
