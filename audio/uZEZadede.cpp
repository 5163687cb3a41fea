#include "audio/uZEZadede.h"

#include "audio/uDecoderEx.h"
#include "audio/uZEZadedeDllExport.h"
#include "platform/NotifyWindow.h"
#include "platform/Numeric.h"

TZEZadede::TZEZadede() : window_(std::make_unique<platform::TNotifyWindow>()) {
    window_->OnMessage = [this](uint32_t msg, uintptr_t wParam, intptr_t lParam) {
        WndProc(msg, wParam, lParam);
    };
    // The library keeps the target for the player's lifetime: it lives here, beside the player.
    target_ = {window_->Target().context, window_->Target().post};
    player_ = CreatePlayer(&target_);
}

TZEZadede::~TZEZadede() {
    // The player goes first: once its Release returns it posts nothing more, so the window never
    // receives a message after it is gone (messages still queued die with it).
    if (player_) player_->ops->Release(player_);
    player_ = nullptr;
    window_.reset();
}

void TZEZadede::Open(const QString& fileName, uint32_t startMs, uint32_t endMs) {
    Format = TStreamFormat{};
    FileName.clear();
    if (!player_) return;
    FileName = fileName;
    opening_ = true;
    const std::u16string name = fileName.toStdU16String();
    player_->ops->Open(player_, reinterpret_cast<const uint16_t*>(name.c_str()), startMs / 1000.0,
                       endMs / 1000.0);
}

QString TZEZadede::SongFile() const {
    if (!player_ || !player_->ops->GetSongFile || FileName.isEmpty()) return FileName;
    std::u16string name(1024, u'\0');
    const int32_t length = player_->ops->GetSongFile(player_, reinterpret_cast<uint16_t*>(name.data()),
                                                     static_cast<int32_t>(name.size()));
    if (length <= 0) return FileName;
    if (length > static_cast<int32_t>(name.size())) {
        name.resize(size_t(length));
        player_->ops->GetSongFile(player_, reinterpret_cast<uint16_t*>(name.data()), length);
    }
    name.resize(size_t(length));
    return QString::fromStdU16String(name);
}

void TZEZadede::Play() {
    if (player_) player_->ops->Play(player_);
}

void TZEZadede::Pause() {
    if (player_) player_->ops->Pause(player_);
}

void TZEZadede::Seek(double fraction) {
    if (player_ && Format.Duration > 0) player_->ops->Seek(player_, Format.Duration * fraction);
}

double TZEZadede::Position() const {
    return player_ ? player_->ops->GetPosition(player_) : 0.0;
}

double TZEZadede::PositionFraction() const {
    return player_ && Format.Duration > 0 ? Position() / Format.Duration : 0.0;
}

void TZEZadede::SetVolume(int level) {
    if (player_) player_->ops->SetVolume(player_, level);
}

void TZEZadede::SetOption(int a, int b) {
    if (player_) player_->ops->SetOption(player_, a, b);
}

void TZEZadede::WndProc(uint32_t msg, uintptr_t wParam, intptr_t) {
    // Everything else, the visualisation messages included, is dropped.
    if (msg != WM_PLAYERSTATE) return;
    const auto state = uint8_t(wParam & 0xFF);
    // The library reports in order: a drop that comes before the outcome of the last Open is the
    // earlier file's (gone while this one was being chosen) and must not take this one's name.
    if (opening_ && state == ZPS_FILE_DROPPED) return;
    if (state == ZPS_OPENED || state == ZPS_OPEN_FAILED) opening_ = false;
    State = state;
    if (State == ZPS_OPENED && player_) {
        // The duration is taken once per Open (which zeroed it); later "opened" notices keep it.
        const double kept = Format.Duration;
        player_->ops->GetFormat(player_, &Format);
        if (kept > 0) Format.Duration = kept;
    }
    if (State == ZPS_OPEN_FAILED || State == ZPS_FILE_DROPPED) FileName.clear();
    if (OnStateChange) OnStateChange(this, State);
}

int SongBitRateKbps(const QString& fileName) {
    TDecoderEx decoder;
    decoder.Open(fileName);
    const TStreamFormat& f = decoder.Format;
    if (f.BitRate >= 0) return f.BitRate;
    return int(platform::RoundHalfEven(double(f.SampleRate) * f.BitsPerSample * f.Channels / 1000.0));
}
