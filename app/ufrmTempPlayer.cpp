#include "ufrmTempPlayer.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include "DebugLog.h"
#include "Dialogs.h"
#include "uZEZadede.h"

namespace {
// Truncates to whole seconds and never wraps minutes into hours: 125.9 gives "02:05", and 3725
// gives "62:05".
QString FormatSeconds(double seconds) {
    const int total = static_cast<int>(seconds);
    return QStringLiteral("%1:%2")
        .arg(total / 60, 2, 10, QLatin1Char('0'))
        .arg(total % 60, 2, 10, QLatin1Char('0'));
}
// Slider value 250 seeks to 0.25 of the song; a finer slider needs only this number changed.
constexpr int kSliderSteps = 1000;
} // namespace

TfrmTempPlayer::TfrmTempPlayer(QWidget* parent) : QWidget(parent), player_(std::make_unique<TZEZadede>()) {
    setWindowTitle(QStringLiteral("VornTone"));
    setAcceptDrops(true);
    resize(480, 160);

    lbSong_ = new QLabel(tr("Open a song, or drop one here."), this);
    lbInfo_ = new QLabel(this);
    lbTime_ = new QLabel(QStringLiteral("00:00 / 00:00"), this);
    btnOpen_ = new QPushButton(tr("Open..."), this);
    btnPlay_ = new QPushButton(tr("Play"), this);
    btnPlay_->setEnabled(false);
    tbPosition_ = new QSlider(Qt::Horizontal, this);
    tbPosition_->setRange(0, kSliderSteps);
    tbPosition_->setEnabled(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnOpen_);
    buttons->addWidget(btnPlay_);
    buttons->addStretch();
    buttons->addWidget(lbTime_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbSong_);
    layout->addWidget(lbInfo_);
    layout->addWidget(tbPosition_);
    layout->addLayout(buttons);

    connect(btnOpen_, &QPushButton::clicked, this, [this] {
        platform::FileDialogRequest request;
        request.parent = this;
        request.title = tr("Open a song");
        request.filters = {tr("Songs (*.mp3 *.wav *.wma *.ogg *.flac *.aac *.m4a *.ape *.mp2 *.ac3)"),
                           tr("All files (*)")};
        if (platform::FileDialogs().GetOpenFileName(request)) OpenSong(request.fileName);
    });
    connect(btnPlay_, &QPushButton::clicked, this, [this] {
        // The button's text and this branch both go by the player's own State, not by a flag of
        // this window.
        if (player_->State == 1) {
            player_->Pause();
            btnPlay_->setText(tr("Play"));
            return;
        }
        // After a stop or the end the player needs the file again.
        if (player_->State == 2 || player_->State == 5) player_->Open(song_, 0, 0);
        player_->Play();
    });
    // While held, UpdatePosition leaves the slider alone, so the thumb stays where the user puts
    // it.
    connect(tbPosition_, &QSlider::sliderPressed, this, [this] { dragging_ = true; });
    connect(tbPosition_, &QSlider::sliderReleased, this, [this] {
        dragging_ = false;
        // Seeking waits for the release, so a drag costs one seek and not one per step.
        player_->Seek(static_cast<double>(tbPosition_->value()) / kSliderSteps);
    });

    timer_ = new QTimer(this);
    timer_->setInterval(100);
    connect(timer_, &QTimer::timeout, this, &TfrmTempPlayer::UpdatePosition);

    // Every control change after construction goes through StateChanged, so the window and the
    // player cannot disagree about the state.
    player_->OnStateChange = [this](TZEZadede*, uint8_t state) { StateChanged(state); };
    player_->SetVolume(100);
    player_->SetOption(1, 0);
}

TfrmTempPlayer::~TfrmTempPlayer() {
    // player_ is destroyed only after this body runs, so the callback into the half-destroyed
    // window is cleared first.
    player_->OnStateChange = nullptr;
}

void TfrmTempPlayer::OpenSong(const QString& fileName) {
    song_ = fileName;
    lbSong_->setText(QFileInfo(fileName).fileName());
    lbInfo_->clear();
    // The controls stay off until the player reports state 4 for this file.
    btnPlay_->setEnabled(false);
    tbPosition_->setEnabled(false);
    player_->Open(fileName, 0, 0);
    // An empty FileName right after Open is read as the library being absent, not as a bad file.
    if (player_->FileName.isEmpty()) lbInfo_->setText(tr("The player library is not available."));
}

void TfrmTempPlayer::BringToFront() {
    // Brought forward but not restored when minimised, as a second start asks.
    platform::DebugOutput(QStringLiteral("brought to front by a second start"));
    raise();
    activateWindow();
}

void TfrmTempPlayer::StateChanged(uint8_t state) {
    switch (state) {
    // Opening a song plays it at once; the info is read only now that Format is filled.
    case 4:
        ShowSongInfo();
        btnPlay_->setEnabled(true);
        tbPosition_->setEnabled(true);
        player_->Play();
        break;
    case 1:
        btnPlay_->setText(tr("Pause"));
        timer_->start();
        break;
    case 2:
    case 5:
        btnPlay_->setText(tr("Play"));
        timer_->stop();
        // One last refresh, so the label and thumb show where playback stopped after the timer no
        // longer runs.
        UpdatePosition();
        break;
    case 6:
    case 9:
        timer_->stop();
        btnPlay_->setEnabled(false);
        tbPosition_->setEnabled(false);
        // Both states leave song_ unchanged; only a new OpenSong enables the controls again.
        lbInfo_->setText(state == 6 ? tr("This file cannot be opened.") : tr("The file is gone."));
        break;
    default:
        break;
    }
}

void TfrmTempPlayer::ShowSongInfo() {
    const TStreamFormat& f = player_->Format;
    lbInfo_->setText(tr("Length %1, %2 channel(s), %3 Hz, %4 kbit/s")
                         .arg(FormatSeconds(f.Duration))
                         .arg(f.Channels)
                         .arg(f.SampleRate)
                         .arg(SongBitRateKbps(player_->FileName)));
    UpdatePosition();
}

void TfrmTempPlayer::UpdatePosition() {
    lbTime_->setText(FormatSeconds(player_->Position()) + QStringLiteral(" / ") +
                     FormatSeconds(player_->Format.Duration));
    if (!dragging_) tbPosition_->setValue(static_cast<int>(player_->PositionFraction() * kSliderSteps));
}

void TfrmTempPlayer::dragEnterEvent(QDragEnterEvent* e) {
    // Any URL is accepted here; dropEvent then ignores ones that are not local files.
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void TfrmTempPlayer::dropEvent(QDropEvent* e) {
    // Only the first local file opens; the rest of a multi-file drop is ignored.
    for (const QUrl& url : e->mimeData()->urls()) {
        if (url.isLocalFile()) {
            OpenSong(url.toLocalFile());
            break;
        }
    }
}
